#pragma once
// The stream mode: one generator's draws as raw binary for external test
// batteries.
#include <cstdint>
#include <cstdio>

#include "generator_set.h"

namespace Skelvar2 {

// Seeds every generator from `seed` (PCG32 with `pcgStream`) and writes the
// 32-bit draws of `generator` to `out`, each as four little-endian bytes: the
// word draw of the quality tests, so 64-bit generators give their low half.
// Writes until the reader goes away: a closed pipe ends the stream normally,
// without a message. Returns the exit status: 0, or 1 after a one-line message
// on standard error when the output fails for another reason.
int streamDraws(GeneratorId generator, uint32_t seed, uint64_t pcgStream, std::FILE* out);

}  // namespace Skelvar2
