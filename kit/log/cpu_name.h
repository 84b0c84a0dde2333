#pragma once
#include <string>

namespace Halvex {
// The processor's brand string, read once and kept for the life of the process;
// "Unknown" when the processor does not report one.
const std::string& cachedCpuName();
}  // namespace Halvex
