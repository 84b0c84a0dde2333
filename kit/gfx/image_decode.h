#pragma once
// Turns image bytes into a surface: SDL's BMP reader or the kit's PNG or JPEG
// reader, chosen by the signature.
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>

#include <cstddef>

namespace Halvex {

// Decodes the BMP ("BM"), PNG or JPEG bytes that `stream` reads (`data` and `size`
// are the same bytes, for the signature and the size checks). Null with SDL's
// error text set for any other signature or a failed read.
SDL_Surface* decodeImageBytes(const unsigned char* data, std::size_t size, SDL_IOStream* stream);

}  // namespace Halvex
