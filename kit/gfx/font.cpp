// A font's life, its glyph strip with the measuring of the glyphs, its
// settings and its report.
#include "gfx/font.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/report.h"
#include "gfx/font_pimpl.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/outline_font.h"
#include "log/log.h"

namespace Halvex {

namespace {

// A valid strip: a gap, then 94 glyphs each followed by a gap.
constexpr int kStripChanges = 2 * kGlyphCount + 1;
// Written into the top row of each transparent column; measureGlyphs reads only that row back.
constexpr Uint32 kGapMarker = 0xFFFF00FF;  // opaque magenta in ARGB8888
// A relative path, so the marked strip is saved in the working directory for checking its gaps.
constexpr const char* kErrorStripFile = "FontWithErrors.bmp";

// Rows are addressed through pitch, which may exceed w * 4; the surface must hold 32-bit pixels,
// as the ARGB8888 copy does.
Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                   static_cast<size_t>(y) * s->pitch);
}

// Marks every fully transparent column with a magenta top pixel and counts the
// changes between transparent and opaque columns, starting as if an opaque
// column came first.
int markGaps(SDL_Surface* strip) {
  int changes = 0;
  bool previousTransparent = false;
  for (int x = 0; x < strip->w; ++x) {
    bool transparent = true;
    // In ARGB8888 the alpha is the top byte; one pixel with nonzero alpha makes the column opaque
    // and ends the scan.
    for (int y = 0; y < strip->h && transparent; ++y) transparent = (row(strip, y)[x] >> 24) == 0;
    if (transparent) row(strip, 0)[x] = kGapMarker;
    if (transparent != previousTransparent) ++changes;
    previousTransparent = transparent;
  }
  return changes;
}

// Gap j lies between glyph j - 1 and glyph j: its middle is cell edge j, and
// its start closes glyph j - 1.
void measureGlyphs(SDL_Surface* strip, Font::PIMPL& p) {
  // Runs only on a strip whose change count matched, so it meets exactly one more gap than glyphs.
  const Uint32* top = row(strip, 0);
  int gap = 0;
  int glyphStart = 0;
  for (int x = 0; x < strip->w && gap <= kGlyphCount;) {
    if (top[x] != kGapMarker) {
      ++x;
      continue;
    }
    const int gapStart = x;
    while (x < strip->w && top[x] == kGapMarker) ++x;
    p.cellEdge[gap] = (gapStart + x) / 2;
    // The width includes one gap column: a glyph starting at 3 with its next gap at 10 is 8 wide,
    // and that gap (10 to 12) puts cell edge 1 at (10 + 13) / 2 = 11.
    if (gap >= 1) p.glyphWidth[gap - 1] = gapStart - glyphStart + 1;
    glyphStart = x;
    ++gap;
  }
  // blankWidth takes the measured width of the 'R' glyph.
  p.blankWidth = p.glyphWidth['R' - kFirstGlyph];
  p.glyphHeight = strip->h;
}

const char* positionText(const PositionSpec& spec, bool horizontal, char* buffer, size_t size) {
  if (spec.mode == POS_ABSOLUTE) {
    std::snprintf(buffer, size, "%.0f", spec.value);
    return buffer;
  }
  const char* word = "UNKNOWN";
  if (spec.mode == POS_CENTER) word = "CENTER";
  if (horizontal && spec.mode == POS_LEFT) word = "LEFT";
  if (horizontal && spec.mode == POS_RIGHT) word = "RIGHT";
  if (!horizontal && spec.mode == POS_TOP) word = "TOP";
  if (!horizontal && spec.mode == POS_BOTTOM) word = "BOTTOM";
  // Relative modes print the word and a signed offset: POS_RIGHT with -4 gives "RIGHT-4",
  // POS_CENTER with 0 gives "CENTER+0"; a mode foreign to the axis prints "UNKNOWN".
  std::snprintf(buffer, size, "%s%+.0f", word, spec.value);
  return buffer;
}

const char* fallbackText(int fallback, char* buffer, size_t size) {
  if (fallback == -1) return "none";
  std::snprintf(buffer, size, "id %#6x", static_cast<unsigned>(fallback));
  return buffer;
}

}  // namespace

// Drops the image link and every measurement, so widths from a replaced strip cannot linger.
void Font::PIMPL::clearMetrics() {
  image = -1;
  blankWidth = 0;
  std::memset(glyphWidth, 0, sizeof glyphWidth);
  std::memset(cellEdge, 0, sizeof cellEdge);
  glyphHeight = 0;
}

Font::Font(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

Font::~Font() {
  if (PIMPL* p = impl()) releaseImage(*p, IO_FONT);
}

Font::PIMPL* Font::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

int Font::loadFromImage(int imageId, int take) {
  PIMPL& p = *impl();
  // Only fonts in the states this check lets through may load a strip.
  if (p.state == RS_CHILD || p.state > RS_STANDALONE) return -255;
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(imageId) : nullptr;
  if (!image) return -1791;
  if (!image->getSurface()) return -254;
  // take == 1 adopts the image itself, which must be the application's; any other value clones it,
  // whatever its owner.
  if (take == 1 && image->getOwner() != IO_APPLICATION) return -253;
  if (p.outline) {
    // A strip replaces the face an outline font was made from.
    delete p.outline;
    p.outline = nullptr;
  }
  if (p.image != -1) {
    // Loading the image the font already holds is a no-op returning 0.
    if (p.image == imageId) return 0;
    // The old image is closed and the metrics cleared before the new strip is checked, so a later
    // failure leaves the font with no image.
    images->closeByOwner(p.image, IO_FONT);
    p.clearMetrics();
  }

  // A colour-keyed strip turns transparent where the key was.
  SDL_Surface* strip = SDL_ConvertSurface(image->getSurface(), SDL_PIXELFORMAT_ARGB8888);
  if (!strip) return -249;
  // The checks run on a converted copy; the source image is never marked.
  const int changes = markGaps(strip);
  // A valid strip counts 1 change for the first gap and 2 for each glyph with its gap: 1 + 2 * 94
  // = 189.
  if (changes != kStripChanges) {
    SDL_SaveBMP(strip, kErrorStripFile);
    SDL_DestroySurface(strip);
    // An all-opaque strip, or one with no columns, has 0 changes and gives -999; any other count
    // comes back negated, e.g. 187 gives -187.
    return changes == 0 ? -999 : -changes;
  }
  measureGlyphs(strip, p);
  SDL_DestroySurface(strip);

  int owned = imageId;
  if (take == 1) {
    // The adopted image gets the font's name under its application owner before its owner becomes
    // IO_FONT.
    if (images->renameByOwner(static_cast<uint32_t>(imageId), p.name, IO_APPLICATION) != 0) {
      return -252;
    }
    if (image->setOwner(IO_FONT) != 0) return -251;
  } else {
    owned = images->clone(imageId, p.name);
    if (owned <= 0) return -250;
    if (images->get(owned)->setOwner(IO_FONT) != 0) {
      // The clone is closed if it cannot be handed to the font, so no orphan image is left.
      images->close(owned);
      return -251;
    }
  }
  p.image = owned;
  p.state = RS_STANDALONE;
  return 0;
}

int Font::loadFromFile(const String& path) {
  // take is 1, so the image loaded from the file becomes the font's own.
  return takeImageFromFile(path, impl()->name, [this](int id) { return loadFromImage(id, 1); });
}

bool Font::setColorMod(uint8_t red, uint8_t green, uint8_t blue) {
  // Outline fonts keep their modulation themselves; strip fonts pass it on to their image.
  if (OutlineFont* outline = impl()->outline) {
    outline->colorMod[0] = red;
    outline->colorMod[1] = green;
    outline->colorMod[2] = blue;
    return true;
  }
  return setImageColorMod(*impl(), red, green, blue);
}

bool Font::setAlphaMod(int alpha) {
  if (OutlineFont* outline = impl()->outline) {
    // Clamped rather than refused: 300 gives 255 and -5 gives 0.
    outline->alphaMod = static_cast<uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
    return true;
  }
  return setImageAlphaMod(*impl(), alpha);
}

bool Font::setBlendMode(uint32_t mode) {
  if (OutlineFont* outline = impl()->outline) {
    switch (mode) {
      case SDL_BLENDMODE_NONE:
      case SDL_BLENDMODE_BLEND:
      case SDL_BLENDMODE_BLEND_PREMULTIPLIED:
      case SDL_BLENDMODE_ADD:
      case SDL_BLENDMODE_ADD_PREMULTIPLIED:
      case SDL_BLENDMODE_MOD:
      case SDL_BLENDMODE_MUL:
        outline->blendMode = static_cast<SDL_BlendMode>(mode);
        return true;
      // Any other value, including blend modes built with SDL_ComposeCustomBlendMode, is refused
      // and the mode stays as it was.
      default:
        return false;
    }
  }
  return setImageBlendMode(*impl(), mode);
}

bool Font::setCursorChar(int character) {
  // Only characters within the glyph range the strip holds are accepted.
  if (character < kFirstGlyph || character > kLastGlyph) return false;
  impl()->cursorChar = static_cast<char>(character);
  return true;
}

bool Font::setPlaceholderChar(int character) {
  if (character < kFirstGlyph || character > kLastGlyph) return false;
  impl()->placeholderChar = static_cast<char>(character);
  return true;
}

bool Font::setPosition(PositionSpec x, PositionSpec y) {
  // A mode meant for the other axis becomes absolute and keeps its value: x given as POS_TOP with
  // 10 becomes absolute 10.
  if (x.mode == POS_TOP || x.mode == POS_BOTTOM) x.mode = POS_ABSOLUTE;
  if (y.mode == POS_LEFT || y.mode == POS_RIGHT) y.mode = POS_ABSOLUTE;
  impl()->x = x;
  impl()->y = y;
  return true;
}

void Font::setKerning(int pixels) {
  impl()->kerning = pixels;
}

int Font::getHeight() {
  const PIMPL& p = *impl();
  // Outline fonts give the sum of the face's ascent and descent; strip fonts give the strip's
  // height, 0 before any load.
  if (p.outline) return p.outline->face->ascent() + p.outline->face->descent();
  return p.glyphHeight;
}

int Font::getImage() {
  return impl()->image;
}

bool Font::info(int) {
  const PIMPL& p = *impl();
  char state[48], x[48], y[48], image[32];
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- Font id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent;
  kitMsg(LL_INFO, "Version '%.1f' - %s\n", p.version / 10.0, stateText(p, state, sizeof state));
  kitMsg(LL_INFO, "Cursor '%c' - Kerning %d - Position (%s, %s) - %s\n", p.cursorChar, p.kerning,
         positionText(p.x, true, x, sizeof x), positionText(p.y, false, y, sizeof y),
         imageText(p, image, sizeof image));
  if (p.outline) {
    const OutlineFace& face = *p.outline->face;
    const GlyphAtlas& atlas = p.outline->atlas;
    kitMsg(LL_INFO, "Outline '%s' at %dpx - %zu glyphs in a %dx%d atlas - Fallback %s\n",
           face.familyName(), face.pixels(), atlas.glyphCount(), atlas.width(), atlas.height(),
           fallbackText(p.outline->fallback, image, sizeof image));
  }
  return true;
}

}  // namespace Halvex
