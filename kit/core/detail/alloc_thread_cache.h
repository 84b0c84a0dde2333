#pragma once
// The per-thread caches in front of the class pools, with the common allocation and
// free inline, so the kit entry points reach them without a further call.
#include <cstdint>

#include "core/detail/alloc_block_state.h"
#include "core/detail/alloc_free_link.h"
#include "core/detail/alloc_misuse.h"
#include "core/detail/alloc_segment_map.h"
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

// Takes the first block of the bin's free list, whose link must decode as one, and
// marks it in use (it must not be in use already). Its first word is cleared so the key never reaches the owner.
inline void* threadCachePop(void* block, unsigned c, ThreadBin& bin) {
  // The state first: a block handed out already has lost its link to its owner.
  if (!markHandedOut(block, c)) [[unlikely]] reportHandedOutTwice(block, c);
  const uint64_t next = decodeLink(firstWord(block));
  if ((next >> kUserAddressBits) != 0) [[unlikely]] reportCorruptFreeList(block, c);
  firstWord(block) = 0;
  // The next allocation of this class reads the first word of `next`: start fetching
  // it now rather than stall on it then.
  __builtin_prefetch(reinterpret_cast<void*>(next));
  bin.freeList = reinterpret_cast<void*>(next);
  ++bin.budget;
  return block;
}

inline void* threadCacheAlloc(uint64_t size) {
  // One compare sends both 0 and big requests to the slow path.
  if (size - 1 >= kLargestClassBlock) [[unlikely]] return allocOutsideClasses(size);
  const unsigned c = sizeClassOf(size);
  ThreadBin& bin = tThreadBins[c];
  void* block = bin.freeList;
  if (block == nullptr) [[unlikely]] return threadCacheRefill(c, bin);
  return threadCachePop(block, c, bin);
}

// Puts a block that passed every check on the bin's free list.
inline void threadCachePush(void* ptr, unsigned c) {
  ThreadBin& bin = tThreadBins[c];
  if (--bin.budget < 0) [[unlikely]] return threadCachePassBatchOn(ptr, c, bin);
  setLink(ptr, bin.freeList);
  bin.freeList = ptr;
}

// True when `ptr` may start a block of a class segment past its header; `kind`
// receives the map entry (the class when true) and `fromEnd` the block's number
// from the segment's end.
inline bool mayStartClassBlock(const void* ptr, unsigned& kind, uint64_t& fromEnd) {
  const auto address = reinterpret_cast<uintptr_t>(ptr);
  kind = segmentKindAtUnchecked(address);
  return mayStartBlock(address, kind, fromEnd);
}

// The cheap check of a block in use, for memSize and memRealloc: false sends the
// pointer to the full check, which also takes null and big blocks.
inline bool passesCheapChecks(const void* ptr, unsigned& kind) {
  uint64_t fromEnd;
  return mayStartClassBlock(ptr, kind, fromEnd) &&
         __atomic_load_n(blockStateAt(reinterpret_cast<uintptr_t>(ptr), fromEnd), __ATOMIC_RELAXED) == BS_IN_USE;
}

inline void threadCacheFree(void* ptr) {
  unsigned c;
  uint64_t fromEnd;
  if (!mayStartClassBlock(ptr, c, fromEnd)) [[unlikely]] return freeChecked(ptr);
  const uint8_t was = claimForFree(blockStateAt(reinterpret_cast<uintptr_t>(ptr), fromEnd));
  if (was != BS_IN_USE) [[unlikely]] reportFreeOfUnusedBlock(ptr, c, was);
  threadCachePush(ptr, c);
}

}  // namespace Halvex::detail
