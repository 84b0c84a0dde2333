#pragma once
// Memory the block allocator takes from the operating system: 1 MiB segments, each
// serving one size class and kept for good, and big blocks, returned at once.
#include <cstdint>

#include "core/detail/alloc_size_class.h"

namespace Halvex::detail {

// Start of every segment. The class word must come first: blocks find their class by
// clearing the low 20 bits of their address.
struct SegmentHeader {
  uint32_t sizeClass;
  uint32_t reserved;
  SegmentHeader* nextSegment;  // list of every segment obtained
};

// A node of class 2's batch store: 8-byte blocks cannot carry the links of a batch
// list, so class 2 keeps its whole batches in these, one in every class 2 segment.
struct BatchStoreNode {
  uint64_t count;
  BatchStoreNode* prev;
  BatchStoreNode* next;
  void* batches[kBatchStoreCapacity];
};
static_assert(sizeof(SegmentHeader) <= kSegmentMinHeader);
static_assert(sizeof(SegmentHeader) + sizeof(BatchStoreNode) <= classBlockAreaOffset(kMinClass));

// A new segment for class c with its class word written, recorded in the list of
// segments. Null when the system refuses.
SegmentHeader* segmentCreate(unsigned c);

inline BatchStoreNode* segmentBatchStoreNode(SegmentHeader* segment) {
  return reinterpret_cast<BatchStoreNode*>(segment + 1);
}

// Blocks above the largest class: whole multiples of 1 MiB, aligned to 1 MiB. A few
// given-back ones are kept for the next request of their size.
void* bigBlockAlloc(uint64_t size);
void bigBlockFree(void* block);
// True when a big block in use came fresh from the system (all zero when handed out),
// false when it is a kept one handed out again.
bool bigBlockIsFresh(const void* block);
uint64_t bigBlockSize(const void* block);

}  // namespace Halvex::detail
