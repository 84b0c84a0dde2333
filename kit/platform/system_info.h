#pragma once
// Processor and clock facts that only the platform layer can read.
#include <ctime>

#include "core/stl_allocator.h"

namespace Halvex::platform {

// Room for the processor's brand string and its terminating zero.
inline constexpr int kCpuBrandSize = 49;

// Writes the processor's brand string as the identification instruction
// reports it (48 characters, untrimmed), or "Unknown" where the processor has
// none, into `out`.
void cpuBrandString(char (&out)[kCpuBrandSize]);

// Local time broken down, thread-safe.
std::tm localTime(std::time_t when);

// "Sun Dec 14 10:17:00 2025": the C library's asctime form without its line end.
// Empty when the memory for it cannot be had.
String asctimeText(std::time_t when);

// Whether the process's standard error is a terminal (where transient progress
// text makes sense).
bool standardErrorIsTerminal();

}  // namespace Halvex::platform
