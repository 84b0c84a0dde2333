#pragma once
// Class pools: the global store of each size class, traded with thread caches in
// batches under the pool's spin lock. A batch is a list of blocks linked through
// their first word.
#include <cstdint>

namespace Halvex::detail {

// Takes up to a batch of class c blocks for a thread cache, from the first source
// that has any: a whole batch, loose blocks, the segment being carved, a new segment.
// Stores the list in *head and returns its length; 0 when the system refuses memory.
uint32_t poolTakeBlocks(unsigned c, void** head);

// Hands a whole batch (exactly a batch's worth of blocks) to the pool.
void poolPutBatch(unsigned c, void* batch);

// Hands back what a thread cache held: a whole batch (may be null) and a list of
// loose blocks from `looseHead` to `looseTail` (may be empty: null head).
void poolReturnCache(unsigned c, void* batch, void* looseHead, void* looseTail, uint64_t looseCount);

}  // namespace Halvex::detail
