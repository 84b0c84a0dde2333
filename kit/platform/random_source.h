#pragma once
// The system's source of unpredictable bytes, for secrets the kit keeps per process.
#include <cstdint>

namespace Halvex {

// Fills `size` bytes at `out` from the system's random source. Returns false when the
// source cannot deliver them (the bytes are then unspecified).
bool systemRandomBytes(void* out, uint64_t size);

}  // namespace Halvex
