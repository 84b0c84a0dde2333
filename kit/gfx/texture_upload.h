#pragma once
// Helpers shared by everything that draws: target kinds, screen lookup and
// texture uploads.
#include <SDL3/SDL_render.h>

namespace Halvex {

class Screen;

namespace detail {

// Drawing targets: 0 (the default screen) or a screen id, and image ids.
inline bool isScreenTarget(int target) {
  return target == 0 || (target >= 0x04000000 && target <= 0x04FFFFFF);
}
inline bool isImageTarget(int target) {
  return target >= 0x10000000 && target <= 0x10FFFFFF;
}

// The screen with that id (0: the default screen), or null.
Screen* findScreen(int id);

// A render-target texture of `format` on `renderer` holding the surface's
// pixels, with alpha blending; null on failure (SDL's error text tells why).
SDL_Texture* makeTexture(SDL_Renderer* renderer, SDL_Surface* surface, SDL_PixelFormat format);

// Uploads the surface into the texture, through a converted copy when their
// formats differ.
bool uploadSurface(SDL_Texture* texture, SDL_Surface* surface);

}  // namespace detail
}  // namespace Halvex
