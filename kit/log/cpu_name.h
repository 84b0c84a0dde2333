#pragma once
#include <string_view>

namespace Halvex {
// The processor's brand string, read once (safe from any thread) and kept for
// the life of the process; "Unknown" when the processor does not report one.
// It takes no memory from any allocator.
std::string_view cachedCpuName();
}  // namespace Halvex
