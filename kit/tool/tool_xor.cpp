// Tool::xorBuffer: 64 bytes per step with vector registers, then 32-bit words,
// then the last bytes one by one; the result equals a byte-by-byte XOR.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tool/tool.h"

namespace Halvex {

namespace {
size_t xorVectors(uint8_t* bytes, size_t count, uint8_t value) {
  size_t done = 0;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
  for (; done + 64 <= count; done += 64) {
    __m128i* lane = reinterpret_cast<__m128i*>(bytes + done);
    const __m128i a = _mm_xor_si128(_mm_loadu_si128(lane + 0), pattern);
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(lane + 1), pattern);
    const __m128i c = _mm_xor_si128(_mm_loadu_si128(lane + 2), pattern);
    const __m128i d = _mm_xor_si128(_mm_loadu_si128(lane + 3), pattern);
    _mm_storeu_si128(lane + 0, a);
    _mm_storeu_si128(lane + 1, b);
    _mm_storeu_si128(lane + 2, c);
    _mm_storeu_si128(lane + 3, d);
  }
#else
  (void)bytes;
  (void)count;
  (void)value;
#endif
  return done;
}
}  // namespace

int Tool::xorBuffer(void* buffer, size_t count, uint8_t value) {
  if (!buffer) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  size_t done = count >= 64 ? xorVectors(bytes, count, value) : 0;

  // memcpy keeps the word accesses legal at any alignment; it compiles to
  // plain loads and stores.
  const uint32_t wordPattern = 0x01010101u * value;
  for (; done + 4 <= count; done += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + done, 4);
    word ^= wordPattern;
    std::memcpy(bytes + done, &word, 4);
  }
  for (; done < count; ++done) bytes[done] ^= value;
  return 0;
}

}  // namespace Halvex
