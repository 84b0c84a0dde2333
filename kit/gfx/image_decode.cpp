#include "gfx/image_decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/jpeg_reader.h"
#include "gfx/png_reader.h"

namespace Halvex {

namespace {

int32_t readLittle32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// SDL's BMP reader takes the pixel memory the header asks for before it reads a
// pixel, so a few bytes claiming a huge bitmap would cost gigabytes. The
// dimensions are checked against the PNG reader's limits first.
bool bmpHeaderFits(const unsigned char* data, std::size_t size) {
  constexpr std::size_t kInfoStart = 14;
  if (size < kInfoStart + 12) return true;  // too short for SDL to get far
  const int32_t infoSize = readLittle32(data + kInfoStart);
  int64_t width = 0;
  int64_t height = 0;
  if (infoSize == 12) {  // the old core header: 16-bit sizes
    width = data[18] | data[19] << 8;
    height = data[20] | data[21] << 8;
  } else {
    width = readLittle32(data + 18);
    height = readLittle32(data + 22);
  }
  width = std::llabs(width);
  height = std::llabs(height);
  return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

}  // namespace

SDL_Surface* decodeImageBytes(const unsigned char* data, std::size_t size, SDL_IOStream* stream) {
  static constexpr unsigned char kPngSignature[4] = {0x89, 'P', 'N', 'G'};
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (!bmpHeaderFits(data, size)) {
      SDL_SetError("BMP image is too large");
      return nullptr;
    }
    SDL_Surface* surface = SDL_LoadBMP_IO(stream, false);
    // A short read stops SDL's reader without an error text of its own.
    if (!surface && !*SDL_GetError()) SDL_SetError("Error reading the BMP file.");
    return surface;
  }
  if (size >= 4 && std::memcmp(data, kPngSignature, 4) == 0) return readPngSurface(stream);
  if (isJpegSignature(data, size)) return readJpegSurface(stream);
  SDL_SetError("Unknown image signature");
  return nullptr;
}

}  // namespace Halvex
