#pragma once
// Image: one source surface in system memory with its drawing attributes, and
// one texture per screen it has been drawn on.
#include <SDL3/SDL_render.h>

#include <cstdint>

#include "core/base.h"
#include "gfx/gfx_codes.h"

namespace Halvex {

// Resource states shared by images and the resources built on them.
enum ResourceState : int {
  RS_UNINITIALIZED = -1,  // no surface yet
  RS_CHILD = 0,           // uses its parent's surface
  RS_STANDALONE = 1,      // owns its surface; n >= 2: parent with n - 1 children
};

class Image final : public ObjectBase {
 public:
  // Made by ImageMgr: uninitialised, owned by the application.
  Image(uint32_t id, const String& name);
  // Releases the textures and, when it owns it, the surface.
  ~Image() override;

  // Prints the image's report (source surface, attributes, textures). True.
  bool info(int id) override;

  // Gives an uninitialised image its surface: adopted when `take` is true, else
  // duplicated. Reads the alpha and colour modulation, blend mode and colour key
  // from it. False when the surface is missing, the image already has one, or
  // the duplicate cannot be made.
  bool attachSurface(SDL_Surface* surface, bool take);

  // Alpha modulation, clamped to 0..255; below 255 it needs alpha blending. True.
  bool setAlphaMod(int alpha);

  // Colour modulation: each channel drawn is multiplied by factor / 255. The
  // tint of sprites, tiles and text, and a tile engine layer's. True.
  bool setColorMod(uint8_t red, uint8_t green, uint8_t blue);
  void getColorMod(uint8_t* red, uint8_t* green, uint8_t* blue);
  uint8_t getAlphaMod();

  // How the image's pixels combine with what they are drawn on, the same on
  // screens and on images: SDL_BLENDMODE_NONE, _BLEND, _BLEND_PREMULTIPLIED,
  // _ADD, _ADD_PREMULTIPLIED, _MOD or _MUL. A mode chosen here is the image's
  // own (blend control bit 1), so it stays when the alpha modulation returns
  // to 255 or the key is removed; SDL_BLENDMODE_NONE clears that bit, and a
  // later alpha modulation or key brings alpha blending back. True, or false
  // (nothing changed) for any other value.
  bool setBlendMode(uint32_t mode);
  uint32_t getBlendMode();

  // Sets the colour key to RGB(red, green, blue), or removes it when a component
  // is negative, and rebuilds the textures. 0, or -246 (no surface), -236 (not
  // stand-alone), -502 (a component above 255).
  int setColorKey(int16_t red, int16_t green, int16_t blue);

  // Hands an application image over to another owner; the cursor, tile, sprite
  // and font owners rename it with their prefix. 0, or -1000 (not owned by the
  // application), -2000 (the prefixed name is taken).
  int setOwner(uint32_t owner);

  // The source surface with the image's modulation and blend mode applied, or
  // null without one.
  SDL_Surface* getSurface();

  uint32_t getOwner();
  // RS_* state, or the number of children plus one for a parent.
  int getState();
  int getWidth();
  int getHeight();

  // Makes the texture for a screen (0: the default screen) unless it exists. 0,
  // or -246 (no surface), -1782 (no such screen), -1772 (screen without window),
  // -226 (texture creation failed, error printed), -216 (record not stored).
  int createTexture(int screenId);

  // Remakes every texture from the surface, keeping each one's pixel format.
  // False when a screen is gone or a texture cannot be made; later textures are
  // then left as they were.
  bool rebuildTextures();

  // renderEx with no rotation and no flip.
  int render(int target, const SDL_FRect* source, const SDL_FRect* destination);

  // Draws the image onto `target`: 0 (the default screen), a screen id or an
  // image id. A null destination takes the source's size (or the image's), a
  // null centre means the destination's centre, `flip` is SDL's flip mode.
  // Onto an image it is a software blit (angle ignored) after which the target's
  // textures are refreshed. 0, or -236 (unknown kind of target), -1782 (no such
  // screen), -246 (no texture could be made), -1772 (no such image), -1771
  // (target image without surface).
  int renderEx(double angle, const SDL_FPoint* center, int flip, int target,
               const SDL_FRect* source, const SDL_FRect* destination);

  // Walks the textures: a counter of 0 starts at the first. 0 with the texture
  // and its screen id (and the counter advanced), or -1 with null and -1 at the
  // end.
  int nextTexture(int& counter, SDL_Texture*& texture, int& screenId);

  // Destroys the textures for one screen (0: all) of an image that owns its
  // surface. 0.
  int releaseTextures(int screenId);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class ImageMgr;
  friend class ScopedImageTint;
};

}  // namespace Halvex
