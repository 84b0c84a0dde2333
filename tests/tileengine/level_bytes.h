/*
 * Turns plain bytes into the encodings a level's data may carry. Each helper returns raw bytes in
 * a std::string and stands alone, so they nest, as in base64(compress(cellBytes(cells), false)).
 */
#pragma once
// The bytes of hand-made level data: base64 text, zlib, gzip and Zstandard
// streams, and cells as the little-endian words layer data holds.
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Halvex::testing {

// Standard base64 with '=' padding: each whole group of three bytes becomes four characters, and a
// tail of one or two bytes is padded; e.g. "abcd" gives "YWJj" for "abc", then "ZA==" for the lone
// "d".
inline std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // i + 2 < size keeps all three reads in range, so the loop leaves 0, 1 or 2 bytes over for the
  // branches below.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t group =
        uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[group >> shift & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t group = uint8_t(bytes[i]) << 16;
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t group = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8;
    for (int shift : {18, 12, 6}) out += alphabet[group >> shift & 63];
    out += "=";
  }
  return out;
}

// zlib (gzip = false) or gzip data of `bytes`.
inline std::string compress(const std::string& bytes, bool gzip) {
  z_stream stream{};
  // Window bits 15 give a zlib header and trailer; adding 16 asks zlib for a gzip wrapper instead.
  // Level 9 and memory level 9 are the maximum settings.
  deflateInit2(&stream, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the buffer so that a single deflate call with Z_FINISH can finish the whole
  // stream.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A Zstandard frame of `bytes`.
inline std::string zstd(const std::string& bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
  return out;
}

// Little-endian cells.
inline std::string cellBytes(const std::vector<uint32_t>& cells) {
  std::string out;
  for (uint32_t cell : cells) {
    // Low byte first: 0x11223344 gives the bytes 44 33 22 11.
    for (int shift : {0, 8, 16, 24}) out += static_cast<char>(cell >> shift & 0xFF);
  }
  return out;
}

}  // namespace Halvex::testing
