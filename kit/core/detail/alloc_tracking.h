#pragma once
// Statistics of the kit entry points, kept at tracking levels 2, 4 and 8.
#include <cstdint>

namespace Halvex::detail {

// Records an allocation of `requested` bytes that yielded `block` (null: nothing).
void trackAlloc(void* block, uint64_t requested, unsigned category, int level);

// Records the free of `block` (of `blockBytes` usable bytes); called before the block
// is released.
void trackFree(void* block, uint64_t blockBytes, int level);

// Drops the tables the new, lower level no longer keeps up to date.
void trackLevelLowered(int level);

}  // namespace Halvex::detail
