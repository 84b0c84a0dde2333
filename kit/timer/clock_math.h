#pragma once
// Conversion of performance-counter ticks to nanoseconds.
#include <cstdint>

namespace Halvex::detail {

// ticks × 1e9 ÷ frequency, truncated, without forming the full product: with a
// 1 GHz counter that product leaves 64 bits after 18 seconds, well inside one
// benchmark session. Whole seconds and the remainder are converted apart, which
// gives the same result whenever the plain product fits (and stays exact for
// counters up to 18 GHz, as the remainder is below the frequency).
constexpr uint64_t counterToNanoseconds(uint64_t ticks, uint64_t frequency) {
  constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;
  const uint64_t seconds = ticks / frequency;
  const uint64_t remainder = ticks % frequency;
  return seconds * kNanosecondsPerSecond + remainder * kNanosecondsPerSecond / frequency;
}

}  // namespace Halvex::detail
