/*
 * Copies a surface piece by piece rather than through a conversion. It makes a new surface of the
 * same size and format, copies the source palette's colours and each pixel row, then reads the
 * colour key, colour and alpha modulation and blend mode from the source and sets them on the
 * copy.
 */
#include "gfx/surface_copy.h"

#include <cstring>

namespace Halvex {

SDL_Surface* copySurface(SDL_Surface* surface) {
  SDL_Surface* copy = SDL_CreateSurface(surface->w, surface->h, surface->format);
  if (!copy) return nullptr;
  if (SDL_Palette* palette = SDL_GetSurfacePalette(surface)) {
    SDL_Palette* own = SDL_CreateSurfacePalette(copy);
    if (own) SDL_SetPaletteColors(own, palette->colors, 0, SDL_min(palette->ncolors, own->ncolors));
  }
  // Locks only when SDL requires it for pixel access, and unlocks only if that lock succeeded.
  const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface);
  // Each row copies the smaller of the two pitches, so neither surface is read or written past its
  // row.
  const size_t rowBytes =
      SDL_min(static_cast<size_t>(surface->pitch), static_cast<size_t>(copy->pitch));
  for (int row = 0; row < surface->h; ++row) {
    std::memcpy(
        static_cast<Uint8*>(copy->pixels) + static_cast<size_t>(row) * copy->pitch,
        static_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch,
        rowBytes);
  }
  if (locked) SDL_UnlockSurface(surface);
  Uint32 key = 0;
  if (SDL_GetSurfaceColorKey(surface, &key)) SDL_SetSurfaceColorKey(copy, true, key);
  Uint8 r = 255, g = 255, b = 255, a = 255;
  SDL_GetSurfaceColorMod(surface, &r, &g, &b);
  SDL_SetSurfaceColorMod(copy, r, g, b);
  SDL_GetSurfaceAlphaMod(surface, &a);
  SDL_SetSurfaceAlphaMod(copy, a);
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(surface, &mode);
  SDL_SetSurfaceBlendMode(copy, mode);
  return copy;
}

}  // namespace Halvex
