#pragma once
// Helpers shared by the allocator tests.
#include <cstdint>
#include <cstring>

namespace Halvex::test {

// Sanitizer builds serve kit memory from the C library; tests of the block
// allocator's own layout skip there.
#if defined(HALVEX_SYSTEM_ALLOCATOR)
inline constexpr bool kSystemAllocator = true;
#else
inline constexpr bool kSystemAllocator = false;
#endif

// Fills `size` bytes with a pattern derived from `tag`, so a block that two owners
// write at once no longer matches either.
inline uint64_t patternWord(uint64_t tag, uint64_t offset) {
  return tag ^ (offset * 0x9E3779B97F4A7C15ull);
}

inline void fillPattern(void* block, uint64_t size, uint64_t tag) {
  auto* bytes = static_cast<unsigned char*>(block);
  uint64_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint64_t word = patternWord(tag, i);
    std::memcpy(bytes + i, &word, 8);
  }
  const uint64_t word = patternWord(tag, i);
  std::memcpy(bytes + i, &word, size - i);
}

inline bool hasPattern(const void* block, uint64_t size, uint64_t tag) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  uint64_t i = 0;
  uint64_t mismatch = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    mismatch |= word ^ patternWord(tag, i);
  }
  const uint64_t expected = patternWord(tag, i);
  return mismatch == 0 && std::memcmp(bytes + i, &expected, size - i) == 0;
}

}  // namespace Halvex::test
