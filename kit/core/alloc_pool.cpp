// Class pools: whole batches, loose blocks and the carving of segments.
#include "core/detail/alloc_pool.h"

#include "core/detail/alloc_free_link.h"
#include "core/detail/alloc_introspection.h"
#include "core/detail/alloc_segments.h"
#include "core/detail/alloc_size_class.h"
#include "core/spin_lock.h"

namespace Halvex::detail {
namespace {

struct alignas(64) ClassPool {
  SpinLock lock;
  // Next block to carve and how many are left in its segment. When a segment runs
  // out, carving resumes at the position stored in its last 8 bytes (0: none).
  char* carvePos = nullptr;
  uint64_t carveLeft = 0;
  // Whole batches. Class 2 keeps them in the batch store (nodes in its segment
  // headers, `storeTop` the node being filled: the ones before it are full, the ones
  // after it empty); other classes link each batch's first block through its second word.
  void* batches = nullptr;
  BatchStoreNode* storeTop = nullptr;
  uint64_t batchCount = 0;
  void* loose = nullptr;
  uint64_t looseCount = 0;
  uintptr_t lowSegment = 0;
  uintptr_t highSegment = 0;
};

constinit ClassPool gPools[kClassCount];

void*& batchLinkOf(void* batch) { return static_cast<void**>(batch)[1]; }

char* segmentEnd(const void* inside) {
  return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(inside) & ~kSegmentMask) + kSegmentBytes);
}

// Loose blocks go in at the head: the most recently used come out first.
void pushLoose(ClassPool& pool, void* head, void* tail, uint64_t count) {
  setLink(tail, pool.loose);
  pool.loose = head;
  pool.looseCount += count;
}

void pushBatch(ClassPool& pool, unsigned c, void* batch) {
  if (c != kMinClass) {
    batchLinkOf(batch) = pool.batches;
    pool.batches = batch;
    ++pool.batchCount;
    return;
  }
  // The store has room for 512 batches per class 2 segment while a segment holds
  // fewer than 510 batches' worth of blocks, so a full store cannot happen; should
  // it anyway, the blocks stay usable as loose ones.
  BatchStoreNode* top = pool.storeTop;
  if (top && top->count == kBatchStoreCapacity) top = top->next;
  if (!top) {
    void* tail = batch;
    uint64_t count = 1;
    while (linkOf(tail)) tail = linkOf(tail), ++count;
    pushLoose(pool, batch, tail, count);
    return;
  }
  pool.storeTop = top;
  top->batches[top->count++] = batch;
  ++pool.batchCount;
}

void* popBatch(ClassPool& pool, unsigned c) {
  if (pool.batchCount == 0) return nullptr;
  --pool.batchCount;
  if (c != kMinClass) {
    void* batch = pool.batches;
    pool.batches = batchLinkOf(batch);
    return batch;
  }
  BatchStoreNode* top = pool.storeTop;
  if (top->count == 0) pool.storeTop = top = top->prev;
  return top->batches[--top->count];
}

uint32_t takeLoose(ClassPool& pool, uint32_t batch, void** head) {
  *head = pool.loose;
  if (pool.looseCount <= uint64_t{batch} + 1) {
    const auto count = static_cast<uint32_t>(pool.looseCount);
    pool.loose = nullptr;
    pool.looseCount = 0;
    return count;
  }
  void* tail = pool.loose;
  for (uint32_t i = 1; i < batch; ++i) tail = linkOf(tail);
  pool.loose = linkOf(tail);
  setLink(tail, nullptr);
  pool.looseCount -= batch;
  return batch;
}

// Carves up to `want` blocks, going back along the chain of partly carved segments.
uint32_t carveBlocks(ClassPool& pool, unsigned c, uint32_t want, void** head) {
  const uint64_t blockBytes = classBlockBytes(c);
  void* first = nullptr;
  void* last = nullptr;
  uint32_t count = 0;
  while (count < want && pool.carveLeft != 0) {
    char* block = pool.carvePos;
    if (--pool.carveLeft == 0) {
      // The last block holds the chain in its last 8 bytes: read it before the block
      // is linked and handed out.
      const uintptr_t resume = *reinterpret_cast<uintptr_t*>(segmentEnd(block) - 8);
      pool.carvePos = reinterpret_cast<char*>(resume);
      if (resume) pool.carveLeft = (segmentEnd(pool.carvePos) - pool.carvePos) / blockBytes;
    } else {
      pool.carvePos = block + blockBytes;
    }
    if (last) setLink(last, block); else first = block;
    last = block;
    ++count;
  }
  if (last) setLink(last, nullptr);
  *head = first;
  return count;
}

// Asks the system for a segment outside the pool lock (the global lock is taken on
// the way), carves the refill from its start, then makes it the segment being carved.
uint32_t takeFromNewSegment(ClassPool& pool, unsigned c, uint32_t want, void** head) {
  SegmentHeader* segment = segmentCreate(c);
  if (!segment) return 0;
  const uint64_t blockBytes = classBlockBytes(c);
  const uint64_t segmentBlocks = classSegmentBlocks(c);
  char* area = reinterpret_cast<char*>(segment) + classBlockAreaOffset(c);
  const uint32_t count = static_cast<uint32_t>(want < segmentBlocks ? want : segmentBlocks);
  for (uint32_t i = 0; i + 1 < count; ++i) setLink(area + i * blockBytes, area + (i + 1) * blockBytes);
  setLink(area + (count - 1) * blockBytes, nullptr);
  *head = area;

  const auto address = reinterpret_cast<uintptr_t>(segment);
  SpinGuard guard(pool.lock);
  if (pool.lowSegment == 0 || address < pool.lowSegment) pool.lowSegment = address;
  if (address > pool.highSegment) pool.highSegment = address;
  if (c == kMinClass) {
    BatchStoreNode* node = segmentBatchStoreNode(segment);
    if (BatchStoreNode* top = pool.storeTop) {
      node->prev = top;
      node->next = top->next;
      if (top->next) top->next->prev = node;
      top->next = node;
    } else {
      pool.storeTop = node;
    }
  }
  if (count < segmentBlocks) {
    // Another thread may have installed a segment meanwhile: chain its rest behind.
    if (pool.carveLeft != 0) {
      *reinterpret_cast<uintptr_t*>(segmentEnd(segment) - 8) = reinterpret_cast<uintptr_t>(pool.carvePos);
    }
    pool.carvePos = area + count * blockBytes;
    pool.carveLeft = segmentBlocks - count;
  }
  return count;
}

}  // namespace

uint32_t poolTakeBlocks(unsigned c, void** head) {
  ClassPool& pool = gPools[c];
  const uint32_t batch = classBatchBlocks(c);
  {
    SpinGuard guard(pool.lock);
    if (void* whole = popBatch(pool, c)) {
      *head = whole;
      return batch;
    }
    if (pool.looseCount != 0) return takeLoose(pool, batch, head);
    if (pool.carveLeft != 0) return carveBlocks(pool, c, batch, head);
  }
  return takeFromNewSegment(pool, c, batch, head);
}

void poolPutBatch(unsigned c, void* batch) {
  ClassPool& pool = gPools[c];
  SpinGuard guard(pool.lock);
  pushBatch(pool, c, batch);
}

void poolReturnCache(unsigned c, void* batch, void* looseHead, void* looseTail, uint64_t looseCount) {
  ClassPool& pool = gPools[c];
  SpinGuard guard(pool.lock);
  if (batch) pushBatch(pool, c, batch);
  if (looseHead) pushLoose(pool, looseHead, looseTail, looseCount);
}

PoolCounts poolCounts(unsigned sizeClass) {
  ClassPool& pool = gPools[sizeClass];
  SpinGuard guard(pool.lock);
  return {pool.batchCount, pool.looseCount, pool.carveLeft, pool.lowSegment, pool.highSegment};
}

}  // namespace Halvex::detail
