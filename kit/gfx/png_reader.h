#pragma once
// The kit's PNG reader, on libpng with its memory in the kit allocator.
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>

#include <cstdint>

namespace Halvex {

// Largest PNG the reader accepts: per side and in pixels. Larger images are
// refused before any pixel memory is taken.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 25;

// Decodes the PNG at the stream's position into a new surface: RGB24 or
// ABGR8888 for colour, an indexed format with the palette (or a grey ramp) for
// one channel, the transparency table or colour as colour key where it fits.
// On failure: null, SDL's error text set, the stream back where it was.
SDL_Surface* readPngSurface(SDL_IOStream* stream);

}  // namespace Halvex
