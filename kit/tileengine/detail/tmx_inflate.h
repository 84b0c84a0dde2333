#pragma once
// Decoding of level data: base64 text and zlib or gzip streams, each held to
// a bound so that a small hostile input never turns into a large allocation.
#include <cstddef>
#include <cstdint>

#include "core/stl_allocator.h"

namespace Halvex::tmx {

// Whether `size` bytes start with the gzip magic.
bool isGzip(const void* data, std::size_t size);

// The most bytes `length` characters of base64 can decode to.
inline std::size_t base64Capacity(std::size_t length) {
  return length / 4 * 3 + 3;
}

// Decodes base64 text into `out`, which must hold base64Capacity(length)
// bytes; white space is skipped, padding may be left out. The byte count, or
// -1 for a character outside the alphabet or text after the padding.
int64_t decodeBase64(const char* text, std::size_t length, uint8_t* out);

// Trailing: a whole stream, followed by bytes that belong to none.
enum class InflateResult { Ok, TooLarge, Broken, Trailing };

// Inflates a zlib or gzip stream (told apart by its header) into a buffer
// grown only as output arrives, never past `limit` bytes. `grow(bytes)` makes
// the buffer hold at least `bytes` and returns its start, or null when the
// memory cannot be had. `produced` is the number of bytes written.
InflateResult inflateBounded(const uint8_t* data, std::size_t size, uint64_t limit,
                             uint8_t* (*grow)(void* buffer, std::size_t bytes), void* buffer,
                             std::size_t& produced);

// The same for a Zstandard frame.
InflateResult unzstdBounded(const uint8_t* data, std::size_t size, uint64_t limit,
                            uint8_t* (*grow)(void* buffer, std::size_t bytes), void* buffer,
                            std::size_t& produced);

// inflateBounded (or, with `zstd`, unzstdBounded) into a kit vector of any
// element type; on success the vector
// holds exactly the bytes produced rounded up to whole elements.
template <typename T>
InflateResult inflateInto(const uint8_t* data, std::size_t size, uint64_t limit, Vector<T>& out,
                          std::size_t& produced, bool zstd = false) {
  auto grow = [](void* buffer, std::size_t bytes) -> uint8_t* {
    auto& vector = *static_cast<Vector<T>*>(buffer);
    const std::size_t elements = (bytes + sizeof(T) - 1) / sizeof(T);
    try {
      if (vector.size() < elements) vector.resize(elements);
    } catch (...) {
      return nullptr;
    }
    return reinterpret_cast<uint8_t*>(vector.data());
  };
  out.clear();
  const InflateResult result = zstd ? unzstdBounded(data, size, limit, grow, &out, produced)
                                    : inflateBounded(data, size, limit, grow, &out, produced);
  if (result == InflateResult::Ok || result == InflateResult::Trailing) out.resize((produced + sizeof(T) - 1) / sizeof(T));
  return result;
}

}  // namespace Halvex::tmx
