/*
 * Holds an SDL surface in a PIMPL together with colour and alpha modulation, a blend mode, a
 * colour key and per-screen texture records. The blendControl bits record each reason the image
 * needs blending: an alpha modulation, an explicitly chosen mode, or a colour key. The first
 * reason to appear switches a NONE mode to BLEND, and when the last one goes blending switches
 * off. Attributes live in the PIMPL and reach the surface only when getSurface applies them.
 * ScopedImageTint multiplies a tint into them temporarily and restores the raw fields afterwards.
 * The info method writes a readable report through kitMsg.
 */
#include "gfx/image.h"

#include <new>

#include "core/main.h"
#include "core/report.h"
#include "gfx/image_mgr.h"
#include "gfx/image_pimpl.h"
#include "gfx/image_tint.h"
#include "gfx/surface_copy.h"
#include "log/log.h"

namespace Halvex {

// ---- private state -------------------------------------------------------

void Image::PIMPL::setBlendBit(uint8_t bit) {
  // A mode already on, such as ADD chosen earlier, is kept as it is.
  blendControl |= bit;
  if (blendMode == SDL_BLENDMODE_NONE) blendMode = SDL_BLENDMODE_BLEND;
}

void Image::PIMPL::clearBlendBit(uint8_t bit) {
  blendControl &= static_cast<uint8_t>(~bit);
  // Once no reason remains, the mode returns to NONE whatever it was.
  if (blendControl == 0) blendMode = SDL_BLENDMODE_NONE;
}

// Pushes the stored attributes onto a surface. getSurface calls this so the surface reflects the
// PIMPL.
void Image::PIMPL::applyAttributes(SDL_Surface* target) const {
  SDL_SetSurfaceColorMod(target, colorMod[0], colorMod[1], colorMod[2]);
  SDL_SetSurfaceAlphaMod(target, alphaMod);
  SDL_SetSurfaceBlendMode(target, blendMode);
}

// Linear search; null when the screen has no record.
TextureRecord* Image::PIMPL::findTexture(uint32_t screenId) {
  for (TextureRecord& record : textures) {
    if (record.screenId == screenId) return &record;
  }
  return nullptr;
}

// ---- life ----------------------------------------------------------------

Image::Image(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

// An image that owns its surface drops its textures before destroying the surface. A child
// destroys only its view surface.
Image::~Image() {
  PIMPL* p = impl();
  if (!p) return;
  if (p->ownsSurface()) {
    // A parent goes before its children only when the manager goes with all
    // of them, so their caches need no care (nor can the registry be walked).
    p->dropTextures(0);
    SDL_DestroySurface(p->surface);
  } else if (p->state == RS_CHILD) {
    // A child's surface is only a view: the pixels stay with the parent.
    SDL_DestroySurface(p->surface);
  }
  p->surface = nullptr;
}

Image::PIMPL* Image::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

// ---- surface and attributes ----------------------------------------------

bool Image::attachSurface(SDL_Surface* surface, bool take) {
  // Fails on a null surface or when one is already attached. With take the surface is adopted;
  // otherwise a copy is attached. The surface's own alpha mod, blend mode, colour mod and colour
  // key are read into the PIMPL, each setting its blend bit when it needs blending.
  PIMPL& p = *impl();
  if (!surface || p.surface) return false;
  SDL_Surface* own = take ? surface : copySurface(surface);
  if (!own) return false;
  p.surface = own;
  p.state = RS_STANDALONE;

  Uint8 alpha = 255;
  SDL_GetSurfaceAlphaMod(own, &alpha);
  p.alphaMod = alpha;
  if (alpha != 255) p.setBlendBit(BC_ALPHA_MOD);
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(own, &mode);
  if (mode != SDL_BLENDMODE_NONE) {
    p.blendMode = static_cast<uint8_t>(mode);
    p.setBlendBit(BC_SURFACE_BLEND);
  }
  SDL_GetSurfaceColorMod(own, &p.colorMod[0], &p.colorMod[1], &p.colorMod[2]);
  Uint32 key = 0;
  if (SDL_SurfaceHasColorKey(own) && SDL_GetSurfaceColorKey(own, &key)) {
    p.colorKey = static_cast<int32_t>(key);
    p.setBlendBit(BC_COLOR_KEY);
  }
  p.width = own->w;
  p.height = own->h;
  return true;
}

// Clamps to 0..255. For example, 300 becomes 255 and clears the alpha reason, while -5 becomes 0
// and sets it.
bool Image::setAlphaMod(int alpha) {
  PIMPL& p = *impl();
  alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  if (alpha < 255) {
    p.setBlendBit(BC_ALPHA_MOD);
  } else {
    p.clearBlendBit(BC_ALPHA_MOD);
  }
  p.alphaMod = static_cast<uint8_t>(alpha);
  return true;
}

// Colour modulation alone never changes the blend bits.
bool Image::setColorMod(uint8_t red, uint8_t green, uint8_t blue) {
  PIMPL& p = *impl();
  p.colorMod[0] = red;
  p.colorMod[1] = green;
  p.colorMod[2] = blue;
  return true;
}

void Image::getColorMod(uint8_t* red, uint8_t* green, uint8_t* blue) {
  const PIMPL& p = *impl();
  if (red) *red = p.colorMod[0];
  if (green) *green = p.colorMod[1];
  if (blue) *blue = p.colorMod[2];
}

uint8_t Image::getAlphaMod() {
  return impl()->alphaMod;
}

// NONE clears only the chosen-mode bit but forces the mode off even while alpha or key bits
// remain. The next setBlendBit turns it back to BLEND. Unlisted modes return false and change
// nothing.
bool Image::setBlendMode(uint32_t mode) {
  PIMPL& p = *impl();
  switch (mode) {
    case SDL_BLENDMODE_NONE:
      // Chosen outright: nothing blends until a modulation or a key needs it.
      p.blendControl &= static_cast<uint8_t>(~BC_SURFACE_BLEND);
      p.blendMode = SDL_BLENDMODE_NONE;
      return true;
    case SDL_BLENDMODE_BLEND:
    case SDL_BLENDMODE_BLEND_PREMULTIPLIED:
    case SDL_BLENDMODE_ADD:
    case SDL_BLENDMODE_ADD_PREMULTIPLIED:
    case SDL_BLENDMODE_MOD:
    case SDL_BLENDMODE_MUL:
      p.blendControl |= BC_SURFACE_BLEND;
      p.blendMode = static_cast<uint8_t>(mode);
      return true;
    default:
      return false;
  }
}

uint32_t Image::getBlendMode() {
  return impl()->blendMode;
}

// Needs a stand-alone image with a surface. Any channel above 255 is rejected, and any negative
// channel removes the key, which does nothing when there is none. A key equal to the stored one
// returns early, so textures are rebuilt only on a real change.
int Image::setColorKey(int16_t red, int16_t green, int16_t blue) {
  PIMPL& p = *impl();
  if (!p.surface) return IR_NO_SURFACE;
  if (p.state != RS_STANDALONE) return IR_NOT_STANDALONE;
  if (red > 255 || green > 255 || blue > 255) return IR_BAD_COLOR;
  if (red < 0 || green < 0 || blue < 0) {
    if (!(p.blendControl & BC_COLOR_KEY)) return 0;
    p.clearBlendBit(BC_COLOR_KEY);
    p.colorKey = -1;
    SDL_SetSurfaceColorKey(p.surface, false, 0);
    rebuildTextures();
    return 0;
  }
  // Packed as 0xRRGGBB. For example, 255, 0, 128 gives 0xFF0080. The surface itself gets the value
  // mapped for its format.
  const int32_t key = red << 16 | green << 8 | blue;
  if (key == p.colorKey) return 0;
  p.setBlendBit(BC_COLOR_KEY);
  p.colorKey = key;
  SDL_SetSurfaceColorKey(p.surface, true,
                         SDL_MapSurfaceRGB(p.surface, static_cast<Uint8>(red),
                                           static_cast<Uint8>(green), static_cast<Uint8>(blue)));
  rebuildTextures();
  return 0;
}

// Only an image owned by IO_APPLICATION can change owner; asking for the current owner succeeds at
// once. When the rename fails, the owner reverts to IO_APPLICATION.
int Image::setOwner(uint32_t owner) {
  PIMPL& p = *impl();
  if (owner == p.owner) return 0;
  if (p.owner != IO_APPLICATION) return IR_FOREIGN_OWNER;
  switch (owner) {
    case IO_CURSOR:
    case IO_TILE:
    case IO_SPRITE:
    case IO_FONT: {
      // The manager's rename puts the new owner's prefix before the name.
      p.owner = owner;
      Main* main = Main::Current();
      ImageMgr* images = main ? main->getImageMgr() : nullptr;
      const String current = p.name;
      if (!images || images->renameByOwner(p.id, current, owner) != 0) {
        p.owner = IO_APPLICATION;
        return IR_PREFIXED_NAME_IN_USE;
      }
      return 0;
    }
    default:
      p.owner = owner;
      return 0;
  }
}

// Each call reapplies the stored attributes, so the returned surface carries the current
// modulation and blend mode.
SDL_Surface* Image::getSurface() {
  PIMPL& p = *impl();
  if (!p.surface) return nullptr;
  p.applyAttributes(p.surface);
  return p.surface;
}

uint32_t Image::getOwner() {
  return impl()->owner;
}
int Image::getState() {
  return impl()->state;
}
int Image::getWidth() {
  return impl()->width;
}
int Image::getHeight() {
  return impl()->height;
}

// ---- scoped tint ---------------------------------------------------------

namespace {
// Scales a by b/255 with integer division after promotion to int. For example, 128 and 128 give
// 16384 / 255 = 64, and 255 and 255 give 255.
uint8_t product(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(a * b / 255);
}
}  // namespace

// Saves the raw fields, then multiplies the tint into the current modulation. Alpha changes only
// when it is not 255, and may switch blending on. The blend mode changes only when it is not
// kKeepBlendMode.
ScopedImageTint::ScopedImageTint(Image* image, uint8_t red, uint8_t green, uint8_t blue,
                                 uint8_t alpha, uint32_t blendMode)
    : image_(image) {
  if (!image_) return;
  Image::PIMPL& p = *image_->impl();
  for (int i = 0; i < 3; ++i) colorMod_[i] = p.colorMod[i];
  alphaMod_ = p.alphaMod;
  blendMode_ = p.blendMode;
  blendControl_ = p.blendControl;
  image_->setColorMod(product(colorMod_[0], red), product(colorMod_[1], green),
                      product(colorMod_[2], blue));
  if (alpha != 255) image_->setAlphaMod(product(alphaMod_, alpha));
  if (blendMode != kKeepBlendMode) image_->setBlendMode(blendMode);
}

// Writes the saved fields back directly, bypassing the setters, so the bits and mode return
// exactly as they were. The surface picks them up at the next getSurface.
ScopedImageTint::~ScopedImageTint() {
  if (!image_) return;
  Image::PIMPL& p = *image_->impl();
  for (int i = 0; i < 3; ++i) p.colorMod[i] = colorMod_[i];
  p.alphaMod = alphaMod_;
  p.blendMode = blendMode_;
  p.blendControl = blendControl_;
}

// ---- report --------------------------------------------------------------

namespace {

// Two states return fixed text; the others are formatted into the caller's buffer. Any state past
// RS_CHILD is reported as a parent with state - 1 children.
const char* stateText(const Image::PIMPL& p, char* buffer, std::size_t size) {
  if (p.state == RS_UNINITIALIZED) return "Uninitialized";
  if (p.state == RS_STANDALONE) return "Stand-alone";
  if (p.state == RS_CHILD) {
    SDL_snprintf(buffer, size, "Child(parent id %#6x)", p.parent);
  } else {
    SDL_snprintf(buffer, size, "Parent(%d children)", p.state - 1);
  }
  return buffer;
}

// NONE and any unknown value read as "no".
const char* blendWord(uint8_t mode) {
  switch (mode) {
    case SDL_BLENDMODE_BLEND:
      return "alpha blending";
    case SDL_BLENDMODE_ADD:
      return "additive blending";
    case SDL_BLENDMODE_MOD:
      return "color modulate";
    case SDL_BLENDMODE_MUL:
      return "color multiply";
    case SDL_BLENDMODE_BLEND_PREMULTIPLIED:
      return "premultiplied alpha blending";
    case SDL_BLENDMODE_ADD_PREMULTIPLIED:
      return "premultiplied additive blending";
    default:
      return "no";
  }
}

// What the surface's key actually is: a palette index with its colour, or a colour.
const char* colorKeyText(SDL_Surface* surface, char* buffer, std::size_t size) {
  // A palette index outside the palette prints as RGB(0,0,0).
  Uint32 key = 0;
  if (!SDL_SurfaceHasColorKey(surface) || !SDL_GetSurfaceColorKey(surface, &key)) return "'no'";
  Uint8 r = 0, g = 0, b = 0;
  SDL_Palette* palette = SDL_GetSurfacePalette(surface);
  if (SDL_ISPIXELFORMAT_INDEXED(surface->format)) {
    if (palette && static_cast<int>(key) < palette->ncolors) {
      r = palette->colors[key].r;
      g = palette->colors[key].g;
      b = palette->colors[key].b;
    }
    SDL_snprintf(buffer, size, "%d (palette index) with RGB(%d,%d,%d)", static_cast<int>(key), r, g,
                 b);
  } else {
    SDL_GetRGB(key, SDL_GetPixelFormatDetails(surface->format), palette, &r, &g, &b);
    SDL_snprintf(buffer, size, "RGB(%d,%d,%d)", r, g, b);
  }
  return buffer;
}

}  // namespace

// The version prints in tenths, so 12 shows as '1.2'. Without a surface the report stops after the
// header. Textures are listed only for an image that owns its surface, and a record without a
// texture prints as an error.
bool Image::info(int) {
  PIMPL& p = *impl();
  char state[48];
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- Image id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent;
  kitMsg(LL_INFO, "Version '%.1f' - Owner '%#6x' - %s\n", p.version / 10.0, p.owner,
         stateText(p, state, sizeof state));
  if (!p.surface) {
    kitMsg(LL_INFO, "No source surface loaded yet.\n");
    return true;
  }
  kitMsg(LL_INFO, "Source:\n");
  {
    IndentScope source;
    char key[64];
    kitMsg(LL_INFO, "Size %dx%d - '%s'\n", p.surface->w, p.surface->h,
           SDL_GetPixelFormatName(p.surface->format));
    kitMsg(LL_INFO, "Blend mode '%s' - Alpha modulation %d - Colorkey %s\n", blendWord(p.blendMode),
           p.alphaMod, colorKeyText(p.surface, key, sizeof key));
    kitMsg(LL_INFO, "Color modulation RGB(%d,%d,%d) - BCtrl %d\n", p.colorMod[0], p.colorMod[1],
           p.colorMod[2], p.blendControl);
  }
  if (!p.ownsSurface()) return true;
  for (const TextureRecord& record : p.textures) {
    if (!record.texture) {
      kitMsg(LL_INFO, "Texture error!\n");
      continue;
    }
    kitMsg(LL_INFO, "Texture for Screen id %#6x - '%s' - Opt(offline/online) %d/%d\n",
           record.screenId, SDL_GetPixelFormatName(record.texture->format), record.offline,
           record.online);
  }
  return true;
}

}  // namespace Halvex
