#pragma once
// Reading image files for ImageMgr: an SDL stream over a file opened through
// the platform layer, so the decoders read only what they need and a file is
// never held whole in memory, and the limits every image source is held to.
#include <SDL3/SDL_iostream.h>

#include <cstddef>
#include <cstdint>

#include "gfx/png_reader.h"

namespace Halvex {

// Fewer bytes cannot hold a header and any pixel of either format.
constexpr std::size_t kSmallestImageBytes = 32;
// No accepted image needs more bytes: 16-bit RGBA samples of the largest
// picture plus room for row filters, palettes and zlib framing. A file or
// block beyond it is refused before any of it is read.
constexpr uint64_t kLargestImageBytes = uint64_t(kMaxImagePixels) * 8 + (uint64_t{16} << 20);
// The bytes the signature and the header checks need.
constexpr std::size_t kImageHeaderBytes = 64;
// Archive blocks that hold files: the kind, with the file's path inside the
// archive as the block name (at most 63 characters), as the tile engine's
// levels are stored.
inline constexpr const char* kImageBlockKind = "file";

// An open image file: its descriptor, size and the header bytes read from it.
struct ImageFile {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
  unsigned char header[kImageHeaderBytes] = {};
  std::size_t headerSize = 0;
};

// A read-only SDL stream over the open file, from its start; null when SDL
// cannot make one. Closing the stream leaves the descriptor open.
SDL_IOStream* openImageFileStream(ImageFile& file);

}  // namespace Halvex
