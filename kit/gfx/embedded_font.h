#pragma once
// Files compiled into the program from assets/, so the kit needs no file on disk
// for them. The build turns each into a byte array (cmake/embed_file.cmake).
#include <cstddef>

namespace Halvex {

// A read-only block of bytes compiled into the program; valid for its lifetime.
struct EmbeddedBytes {
  const unsigned char* data;
  std::size_t size;
};

// The GUI's default font image: a 1317 x 15, 8-bit RGBA PNG glyph strip of the
// characters 33 to 126, white on transparent, laid out for the font loader.
// Pass it to ImageMgr::loadFromMemory.
EmbeddedBytes embeddedGuiFontPng();

}  // namespace Halvex
