#pragma once
// A buffer a container keeps between block operations for the bytes it makes
// itself (compressed or encrypted data), so that a run of stores does not fetch
// and fault in fresh memory for every block. Buffers larger than kKeptBytes
// are released after each use, so a container never holds more than that idle.
#include <cstdint>

#include "core/memory.h"

namespace Halvex::cdc {

class ScratchBuffer {
 public:
  static constexpr uint64_t kKeptBytes = uint64_t{8} << 20;

  ScratchBuffer() = default;
  ~ScratchBuffer() { memFree(data_); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  // At least `size` bytes (their content is undefined), or null without memory.
  uint8_t* get(uint64_t size) {
    if (size <= size_) return data_;
    memFree(data_);
    data_ = static_cast<uint8_t*>(memAlloc(size, MC_OBJECT));
    size_ = data_ ? size : 0;
    return data_;
  }

  // Ends a use: a buffer too large to keep idle is released.
  void trim() {
    if (size_ <= kKeptBytes) return;
    memFree(data_);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace Halvex::cdc
