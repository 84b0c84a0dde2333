#pragma once
// Processor and clock facts that only the platform layer can read.
#include <ctime>
#include <string>

namespace Halvex::platform {

// The processor's brand string as the identification instruction reports it
// (48 characters, untrimmed), or "Unknown" where the processor has none.
std::string cpuBrandString();

// Local time broken down, thread-safe.
std::tm localTime(std::time_t when);

// "Sun Dec 14 10:17:00 2025": the C library's asctime form without its line end.
std::string asctimeText(std::time_t when);

// Whether the process's standard error is a terminal (where transient progress
// text makes sense).
bool standardErrorIsTerminal();

}  // namespace Halvex::platform
