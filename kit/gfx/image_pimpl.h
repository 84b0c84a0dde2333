#pragma once
// Image's private state: the source surface, its drawing attributes, the
// textures made from it per screen and the cache of the last screen drawn to.
#include <SDL3/SDL_render.h>

#include "core/base.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"

namespace Halvex {

// Bits of the blend control: why the image needs blending.
enum BlendControl : uint8_t {
  BC_SURFACE_BLEND = 1,  // the surface brought a blend mode of its own
  BC_ALPHA_MOD = 2,      // alpha modulation below 255
  BC_COLOR_KEY = 4,      // a colour key is set
};

// One texture per screen. `offline` counts builds made while drawing plus
// rebuilds, `online` builds made by an explicit createTexture.
struct TextureRecord {
  uint32_t screenId;
  SDL_Texture* texture;
  int offline;
  int online;
};

// The last target drawn to, as it was passed, with what that draw used and the
// modulation and blend mode last put on that texture, so that a run of draws
// with unchanged attributes costs one comparison each.
struct DrawCache {
  int target = -1;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool attributesSet = false;
  uint8_t alphaMod = 255;
  uint8_t blendMode = 0;
  uint8_t colorMod[3] = {255, 255, 255};
};

class Image::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t id, const String& name) : PIMPL_O(id, name) {}

  bool ownsSurface() const { return state >= RS_STANDALONE; }
  // Whether another image draws with the same textures (a child, or a parent
  // with children), so the texture's modulation cannot be assumed to be ours.
  bool sharesTextures() const { return state != RS_STANDALONE; }
  // The image whose surface and textures this one uses: itself, or the
  // parent of a child (null when the parent is gone).
  PIMPL* surfaceOwner();
  // Sets a blend-control bit; blending starts if the blend mode was none.
  void setBlendBit(uint8_t bit);
  // Clears a blend-control bit; with no bit left the blend mode becomes none.
  void clearBlendBit(uint8_t bit);
  // Puts the modulation and blend mode on a surface.
  void applyAttributes(SDL_Surface* target) const;
  void forgetDrawCache() { cache = DrawCache{}; }
  // The colour key value, modulation, blend mode and blend control of another
  // image (a clone's source, a child's parent).
  void takeAttributes(const PIMPL& from) {
    colorKey = from.colorKey;
    alphaMod = from.alphaMod;
    blendMode = from.blendMode;
    blendControl = from.blendControl;
    for (int i = 0; i < 3; ++i) colorMod[i] = from.colorMod[i];
  }
  TextureRecord* findTexture(uint32_t screenId);
  // Destroys the textures for one screen (0: all) and forgets the draw cache.
  void dropTextures(int screenId);
  // Uploads the surface into every texture after it was drawn into.
  void refreshTextures();

  int version = 10;
  uint32_t owner = IO_APPLICATION;
  int state = RS_UNINITIALIZED;
  uint32_t parent = 0;
  SDL_Surface* surface = nullptr;
  int width = 0;
  int height = 0;
  // A child's place in its parent's surface; its surface is a view of those
  // pixels, and it draws with the parent's textures.
  int offsetX = 0;
  int offsetY = 0;
  int32_t colorKey = -1;
  uint8_t alphaMod = 255;
  uint8_t blendMode = SDL_BLENDMODE_NONE;
  uint8_t colorMod[3] = {255, 255, 255};
  uint8_t blendControl = 0;
  Vector<TextureRecord> textures;
  DrawCache cache;
};

}  // namespace Halvex
