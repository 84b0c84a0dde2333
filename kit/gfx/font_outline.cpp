// Outline fonts: loading a TrueType/OpenType face from a file, memory or an
// archive block, the fallback chain, metrics, the shaped glyphs and wrapping.
#include <cstring>
#include <new>
#include <string>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"
#include "core/main.h"
#include "core/memory.h"
#include "core/report.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/font_pimpl.h"
#include "gfx/image_file.h"
#include "gfx/outline_font.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "tool/utf8.h"

namespace Halvex {

namespace {

// The CDC format's longest block name.
constexpr std::size_t kMaxBlockName = 63;
// How deep a chain of fallbacks goes, the font itself included.
constexpr int kMostChainFonts = FaceChain::kMostFaces;

// Null when there is no current Main, no font manager, the id is -1 (no fallback), or no font has
// that id.
Font* fontWithId(int id) {
  Main* main = Main::Current();
  FontMgr* fonts = main ? main->getFontMgr() : nullptr;
  return fonts && id != -1 ? fonts->get(id) : nullptr;
}

// Where a font's bytes came from, for its messages.
struct FontSource {
  const char* kind;  // "file", "buffer" or "archive"
  // Null for bytes from memory; the message then names no source.
  const String* name;
};

// Prints one error and quotes the name only when the source has one.
void warnUnusable(const FontSource& from, const char* why) {
  if (from.name) {
    kitMsg(LL_ERROR, "\n[FontMgr] Error: font %s '%s' format is not supported (%s).\n", from.kind,
           from.name->c_str(), why);
  } else {
    kitMsg(LL_ERROR, "\n[FontMgr] Error: font %s format is not supported (%s).\n", from.kind, why);
  }
}

// The checks every source of font bytes passes: 0, or the code with its
// message printed.
int checkFontSize(const FontSource& from, uint64_t size) {
  // The lower bound is exclusive: a size equal to kSmallestFontBytes is refused, while a size
  // equal to kLargestFontBytes passes.
  if (size <= kSmallestFontBytes) {
    warnUnusable(from, "too short to hold a font");
    return FNR_OUTLINE_TOO_SHORT;
  }
  if (size > kLargestFontBytes) {
    warnUnusable(from, "larger than any font the loader takes");
    return FNR_OUTLINE_UNUSABLE;
  }
  return 0;
}

// Prints the warning itself, so callers only need to return the code.
bool badPixels(int pixels) {
  if (pixels >= kMinOutlinePixels && pixels <= kMaxOutlinePixels) return false;
  kitMsg(LL_WARNING, "\n[FontMgr] Warning: font size %d is outside %d to %d pixels.\n", pixels,
         kMinOutlinePixels, kMaxOutlinePixels);
  return true;
}

// The file's bytes into `out`: 0, or the code with its message printed. The
// size is checked before anything is read.
int readFontFile(const String& path, String& out) {
  // readWholeFile is given the size cap, so an oversized file fails here as unreadable. The
  // too-short check then runs on the bytes that were read.
  std::string why;
  if (!platform::readWholeFile(std::string(path.data(), path.size()), kLargestFontBytes, out, &why)) {
    kitMsg(LL_WARNING, "\n[FontMgr] Warning: couldn't read font file '%s' (%s).\n", path.c_str(),
           why.c_str());
    return FNR_OUTLINE_UNREADABLE;
  }
  return checkFontSize({"file", &path}, out.size());
}

}  // namespace

// The PIMPL owns its outline font; for a strip font the pointer is null.
Font::PIMPL::~PIMPL() {
  delete outline;
}

// Lists the faces to search: the font's own first, then each fallback in turn. The walk stops at a
// font that is not an outline font, at an id no font has, or at the cap, so a longer chain is cut
// off. count is reset first, so a chain object can be reused.
void Font::PIMPL::faceChain(FaceChain& chain) const {
  chain.count = 0;
  const PIMPL* font = this;
  while (font && font->outline && chain.count < kMostChainFonts) {
    chain.faces[chain.count++] = font->outline->face;
    Font* next = fontWithId(font->outline->fallback);
    font = next ? next->impl() : nullptr;
  }
}

namespace {

// Opens the face and makes it the font's: 0, or the code with its message.
int takeFace(Font::PIMPL& p, String&& bytes, int pixels, const FontSource& from) {
  // The new face and OutlineFont are made before anything of the old font is touched, so every
  // failure return leaves the font as it was. A fallback set on the old face carries over. Then
  // any strip image is released, the strip metrics are cleared, and the font is marked standalone.
  const char* why = "";
  OutlineFace* face = OutlineFace::open(std::move(bytes), pixels, why);
  if (!face) {
    warnUnusable(from, why);
    return FNR_OUTLINE_UNUSABLE;
  }
  auto* outline = new (std::nothrow) OutlineFont(face);
  if (!outline) {
    delete face;
    warnUnusable(from, "out of memory");
    return FNR_OUTLINE_NO_MEMORY;
  }
  // The old strip or face goes only now that the new face is open.
  if (p.outline) {
    outline->fallback = p.outline->fallback;
    outline->shapes.clear();
    delete p.outline;
  }
  releaseImage(p, IO_FONT);
  p.clearMetrics();
  p.outline = outline;
  p.state = RS_STANDALONE;
  return 0;
}

}  // namespace

int Font::loadOutlineFromFile(const String& path, int pixels) {
  PIMPL& p = *impl();
  // Child fonts and states after RS_STANDALONE are refused before anything else. The pixel size is
  // checked before the file is read, so a bad size costs no read.
  if (p.state == RS_CHILD || p.state > RS_STANDALONE) return FNR_OUTLINE_CHILD_OR_PARENT;
  if (badPixels(pixels)) return FNR_OUTLINE_BAD_PIXELS;
  String bytes;
  if (int code = readFontFile(path, bytes); code != 0) return code;
  return takeFace(p, std::move(bytes), pixels, {"file", &path});
}

int Font::loadOutlineFromMemory(const void* data, std::size_t size, int pixels) {
  PIMPL& p = *impl();
  if (p.state == RS_CHILD || p.state > RS_STANDALONE) return FNR_OUTLINE_CHILD_OR_PARENT;
  if (badPixels(pixels)) return FNR_OUTLINE_BAD_PIXELS;
  const FontSource from{"buffer", nullptr};
  // Null data is reported with the too-short code, as if it held zero bytes.
  if (!data) {
    warnUnusable(from, "no data");
    return FNR_OUTLINE_TOO_SHORT;
  }
  if (int code = checkFontSize(from, size); code != 0) return code;
  String bytes;
  // The copy lets the caller free its buffer after the call. An allocation failure is caught and
  // reported instead of thrown.
  try {
    bytes.assign(static_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    warnUnusable(from, "out of memory");
    return FNR_OUTLINE_NO_MEMORY;
  }
  return takeFace(p, std::move(bytes), pixels, from);
}

int Font::loadOutlineFromArchive(uint32_t archiveId, const String& path, int pixels) {
  PIMPL& p = *impl();
  if (p.state == RS_CHILD || p.state > RS_STANDALONE) return FNR_OUTLINE_CHILD_OR_PARENT;
  if (badPixels(pixels)) return FNR_OUTLINE_BAD_PIXELS;
  Main* main = Main::Current();
  ArchiveMgr* archives = main ? main->getArchiveMgr() : nullptr;
  Archive* archive = archives ? archives->get(archiveId) : nullptr;
  ArchiveCDC* container = archive ? archive->getContainer() : nullptr;
  // A missing link anywhere from Main to the container is reported as no archive open.
  if (!container) {
    kitMsg(LL_WARNING,
           "\n[FontMgr] Warning: couldn't load font '%s' as no archive is open with id %#x.\n",
           path.c_str(), archiveId);
    return FNR_OUTLINE_NO_ARCHIVE;
  }
  // The block is filled only when the name fits. Otherwise the next test fails before find, so an
  // unfilled block is never searched for.
  CDCBlock block;
  if (!path.empty() && path.size() <= kMaxBlockName) {
    std::memcpy(block.name, path.data(), path.size());
    std::memcpy(block.kind, kImageBlockKind, std::strlen(kImageBlockKind));
  }
  if (path.empty() || path.size() > kMaxBlockName || container->find(block) < 0) {
    kitMsg(LL_WARNING, "\n[FontMgr] Warning: couldn't find font '%s' in archive '%s'.\n",
           path.c_str(), archive->getName().c_str());
    return FNR_OUTLINE_NO_BLOCK;
  }
  const FontSource from{"archive block", &path};
  // The stored length is checked before the block is loaded, so an oversized block is never read.
  if (int code = checkFontSize(from, block.length); code != 0) return code;
  // A successful load leaves block.data allocated; both paths below free it with memFree, after
  // the copy or after its failure.
  if (const int code = container->load(block); code != 0) {
    kitMsg(LL_WARNING, "\n[FontMgr] Warning: couldn't read font '%s' from archive '%s' (code %d).\n",
           path.c_str(), archive->getName().c_str(), code);
    return FNR_OUTLINE_UNREADABLE;
  }
  String bytes;
  try {
    bytes.assign(reinterpret_cast<const char*>(block.data), block.length);
  } catch (const std::bad_alloc&) {
    memFree(block.data);
    warnUnusable(from, "out of memory");
    return FNR_OUTLINE_NO_MEMORY;
  }
  memFree(block.data);
  return takeFace(p, std::move(bytes), pixels, from);
}

bool Font::isOutline() {
  return impl()->outline != nullptr;
}

// Clearing with -1 needs no check. For another id, the chain is walked starting from that font,
// and reaching this font or going deeper than the cap is refused as a loop. For example, if A
// falls back to B, B.setFallback(A) walks A, then B, and returns FNR_FALLBACK_LOOP.
int Font::setFallback(int fontId) {
  PIMPL& p = *impl();
  if (!p.outline) return FNR_NOT_OUTLINE;
  if (fontId == -1) {
    p.outline->fallback = -1;
    return 0;
  }
  Font* other = fontWithId(fontId);
  if (!other || !other->impl()->outline) return FNR_NO_SUCH_FALLBACK;
  // A chain that comes back to this font would never end.
  const PIMPL* walk = other->impl();
  for (int depth = 0; walk && walk->outline; ++depth) {
    if (walk == &p || depth > kMostChainFonts) return FNR_FALLBACK_LOOP;
    Font* next = fontWithId(walk->outline->fallback);
    walk = next ? next->impl() : nullptr;
  }
  p.outline->fallback = fontId;
  return 0;
}

int Font::getFallback() {
  const PIMPL& p = *impl();
  // Gives -1 both for a strip font and for an outline font without a fallback.
  return p.outline ? p.outline->fallback : -1;
}

GlyphAtlasStats Font::getAtlasStats() {
  GlyphAtlasStats stats;
  if (const OutlineFont* outline = impl()->outline) {
    stats.glyphs = static_cast<int>(outline->atlas.glyphCount());
    stats.width = outline->atlas.width();
    stats.height = outline->atlas.height();
    stats.wholeUploads = outline->atlas.wholeUploads();
    stats.rectUploads = outline->atlas.rectUploads();
  }
  return stats;
}

// For a strip font, height, line height and ascent are all the glyph height, and descent stays 0.
FontMetrics Font::getMetrics() {
  const PIMPL& p = *impl();
  FontMetrics m;
  if (p.outline) {
    const OutlineFace& face = *p.outline->face;
    m.ascent = face.ascent();
    m.descent = face.descent();
    m.height = m.ascent + m.descent;
    m.lineHeight = face.lineHeight();
  } else if (p.image != -1) {
    m.height = m.lineHeight = m.ascent = p.glyphHeight;
  }
  return m;
}

// out is cleared first, so it is empty on every failure. Shaping goes through the font's shape
// store with the whole fallback chain, and each glyph's position and advance are rounded to whole
// pixels separately.
int Font::getGlyphs(std::string_view text, Vector<PlacedGlyph>& out) {
  PIMPL& p = *impl();
  out.clear();
  if (!p.outline) return FNR_NOT_OUTLINE;
  FaceChain chain;
  p.faceChain(chain);
  const ShapedText* shaped = p.outline->shapes.get(p.outline->shaper, chain, text);
  if (!shaped) return FNR_OUTLINE_NO_MEMORY;
  try {
    out.reserve(shaped->glyphs.size());
    for (const ShapedGlyph& g : shaped->glyphs) {
      out.push_back(PlacedGlyph{g.glyph, g.cluster, roundPixels(g.x), roundPixels(g.y),
                                roundPixels(g.advance), g.face, g.rightToLeft});
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return FNR_OUTLINE_NO_MEMORY;
  }
  return static_cast<int>(out.size());
}

// All widths come from one prefix table, so the width of any byte range takes two lookups. Only '
// ' separates words; a tab counts as part of a word.
int Font::wrapText(std::string_view text, int width, Vector<TextRow>& rows) {
  rows.clear();
  PIMPL& p = *impl();
  if (!p.outline && p.image == -1) return FNR_NOT_OUTLINE;
  // advanceUpTo[i]: the width of the bytes before i, each character counted
  // with what it adds to the line as a whole (for an outline font, its
  // glyphs' advances as shaped with the whole text, kerning and ligatures in).
  Vector<int32_t> advanceUpTo;
  try {
    advanceUpTo.assign(text.size() + 1, 0);
    if (p.outline) {
      FaceChain chain;
      p.faceChain(chain);
      const ShapedText* shaped = p.outline->shapes.get(p.outline->shaper, chain, text);
      if (!shaped) return FNR_OUTLINE_NO_MEMORY;
      // Each glyph's advance is added at the byte after its cluster start, and the table is then
      // summed up. So widthOf(a, b) counts every glyph whose cluster starts in [a, b), and a
      // ligature's whole advance falls on its first byte. Rounding comes after summing, so
      // rounding errors do not add up along a row.
      for (const ShapedGlyph& g : shaped->glyphs) advanceUpTo[g.cluster + 1] += g.advance;
      for (std::size_t i = 1; i <= text.size(); ++i) advanceUpTo[i] += advanceUpTo[i - 1];
      for (int32_t& a : advanceUpTo) a = roundPixels(a);
    } else {
      for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = 0;
        const int advance = getCharWidth(text, pos, length);
        // Bytes inside a multi-byte character share the prefix of its first byte, and its whole
        // advance lands after its last byte. Kerning follows every glyph here, so a row's width
        // includes the kerning after its last glyph.
        for (std::size_t k = 1; k <= length; ++k) advanceUpTo[pos + k] = advanceUpTo[pos];
        advanceUpTo[pos + length] += advance;
        pos += length;
      }
    }
  } catch (const std::bad_alloc&) {
    return FNR_OUTLINE_NO_MEMORY;
  }
  auto widthOf = [&](std::size_t start, std::size_t end) {
    return advanceUpTo[end] - advanceUpTo[start];
  };
  try {
    std::size_t lineStart = 0;
    // Using <= lets a line start at the very end of the text. Empty text gives one empty row, and
    // text ending in a newline gives a final empty row: "a\n" gives {0,1} and {2,2}.
    while (lineStart <= text.size()) {
      std::size_t lineEnd = text.find('\n', lineStart);
      if (lineEnd == std::string_view::npos) lineEnd = text.size();
      std::size_t start = lineStart;
      if (start == lineEnd) rows.push_back(TextRow{start, start});
      while (start < lineEnd) {
        // The longest run of whole words from `start` that fits.
        std::size_t end = start;
        std::size_t pos = start;
        // Each step takes the blanks before a word plus the word, measured from `start` with those
        // blanks included. Example with width 10 and every character 2 pixels wide: "aa bb cc"
        // takes "aa" (4) and " bb" (10), then stops at " cc" (16), giving rows {0,5} and {6,8}.
        while (pos < lineEnd) {
          std::size_t wordEnd = pos;
          while (wordEnd < lineEnd && text[wordEnd] == ' ') ++wordEnd;
          while (wordEnd < lineEnd && text[wordEnd] != ' ') wordEnd += utf8Step(text, wordEnd);
          if (widthOf(start, wordEnd) > width) break;
          end = pos = wordEnd;
        }
        // The first character is taken even when it alone is wider than the row, so each pass
        // moves start forward.
        if (end == start) {
          // A word wider than the row: as many whole characters as fit, at least one.
          end = start + utf8Step(text, start);
          while (end < lineEnd && text[end] != ' ') {
            const std::size_t next = end + utf8Step(text, end);
            if (widthOf(start, next) > width) break;
            end = next;
          }
        }
        // Trailing blanks are left out of the row, but a row made only of blanks keeps them: a
        // line "   " gives {0,3}.
        std::size_t shownEnd = end;
        while (shownEnd > start && text[shownEnd - 1] == ' ') --shownEnd;
        rows.push_back(TextRow{start, shownEnd == start ? end : shownEnd});
        // The blanks after a break begin no row.
        start = end;
        while (start < lineEnd && text[start] == ' ') ++start;
      }
      // Steps past the newline, whose byte belongs to no row.
      lineStart = lineEnd + 1;
    }
  } catch (const std::bad_alloc&) {
    rows.clear();
    return FNR_OUTLINE_NO_MEMORY;
  }
  return static_cast<int>(rows.size());
}

}  // namespace Halvex
