#pragma once
// Read-only views of the block allocator's inner state, for tests and diagnostics.
#include <cstdint>

namespace Halvex::detail {

struct PoolCounts {
  uint64_t batches;         // whole batches waiting in the pool
  uint64_t looseBlocks;     // blocks left by threads that ended
  uint64_t uncarvedBlocks;  // blocks left to carve in the current segment
  uintptr_t lowSegment;     // lowest and highest segment of the class (0 if none)
  uintptr_t highSegment;
};
PoolCounts poolCounts(unsigned sizeClass);

struct ThreadCacheCounts {
  uint64_t freeBlocks;   // blocks on the calling thread's free list
  uint64_t spareBlocks;  // blocks in its reserve batch
  int32_t budget;        // frees the bin accepts before it passes a batch on
};
ThreadCacheCounts threadCacheCounts(unsigned sizeClass);

}  // namespace Halvex::detail
