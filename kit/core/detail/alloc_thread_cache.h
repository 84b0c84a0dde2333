#pragma once
// The per-thread caches in front of the class pools, with the common allocation and
// free inline, so the kit entry points reach them without a further call.
#include <cstdint>

#include "core/detail/alloc_size_class.h"

namespace Halvex::detail {

// One size class in one thread. Outside a thread's first use (all zero), the length
// of freeList plus budget equals the class's batch size, so a bin passes on exactly a
// batch when budget drops below zero.
struct alignas(32) ThreadBin {  // never straddles a cache line
  void* freeList;
  void* spareList;  // a whole batch kept in reserve
  int32_t budget;   // frees accepted before a batch must be passed on
};

// Zero-initialised and trivially destructible: constinit lets every user see that no
// init guard is needed, and the initial-exec model keeps it a plain offset from the
// thread pointer.
extern constinit thread_local ThreadBin tThreadBins[kBinCount] __attribute__((tls_model("initial-exec")));

// Slow paths: empty bin, full bin, and requests outside the classes (0 and big).
void* threadCacheRefill(unsigned c, ThreadBin& bin);
void threadCachePassBatchOn(void* block, unsigned c, ThreadBin& bin);
void* allocOutsideClasses(uint64_t size);
void freeOutsideClasses(void* ptr);

inline void* threadCacheAlloc(uint64_t size) {
  // One compare sends both 0 and big requests to the slow path.
  if (size - 1 >= kLargestClassBlock) [[unlikely]] return allocOutsideClasses(size);
  const unsigned c = sizeClassOf(size);
  ThreadBin& bin = tThreadBins[c];
  void* block = bin.freeList;
  if (block == nullptr) [[unlikely]] return threadCacheRefill(c, bin);
  void* next = *static_cast<void**>(block);
  // The next allocation of this class reads the first word of `next`: start fetching
  // it now rather than stall on it then.
  __builtin_prefetch(next);
  bin.freeList = next;
  ++bin.budget;
  return block;
}

inline void threadCacheFree(void* ptr) {
  // Null and big blocks are the only pointers aligned to a segment.
  if ((reinterpret_cast<uintptr_t>(ptr) & kSegmentMask) == 0) [[unlikely]] return freeOutsideClasses(ptr);
  const unsigned c = segmentClassOf(ptr);
  ThreadBin& bin = tThreadBins[c];
  if (--bin.budget < 0) [[unlikely]] return threadCachePassBatchOn(ptr, c, bin);
  *static_cast<void**>(ptr) = bin.freeList;
  bin.freeList = ptr;
}

}  // namespace Halvex::detail
