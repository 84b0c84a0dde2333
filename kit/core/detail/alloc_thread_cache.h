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

// The bins of one thread, one per size class, each field in its own array so that a
// bin's field is one scaled load from the thread's base. Outside a thread's first use
// (all zero), the length of freeList[c] plus budget[c] equals the class's batch size,
// so a bin passes on exactly a batch when its budget drops below zero.
struct ThreadBins {
  void* freeList[kBinCount];
  void* spareList[kBinCount];  // a whole batch kept in reserve
  int32_t budget[kBinCount];   // frees accepted before a batch must be passed on
};

// Zero-initialised and trivially destructible: constinit lets every user see that no
// init guard is needed, and the initial-exec model keeps it a plain offset from the
// thread pointer.
extern constinit thread_local ThreadBins tThreadBins __attribute__((tls_model("initial-exec")));

// Slow paths: empty bin, full bin, and requests outside the classes (0 and big).
void* threadCacheRefill(unsigned c);
void threadCachePassBatchOn(void* block, unsigned c);
void* allocOutsideClasses(uint64_t size);

// Requests of 1..gFastAllocLimit bytes take the inline path. The limit is the largest
// class block, or 0 while statistics are kept, so that one compare sends zero, big
// and tracked requests to the slow path alike.
extern uint64_t gFastAllocLimit __attribute__((visibility("hidden")));

// Opens the inline paths of allocation, free and size query, or closes them so that
// every call reaches its slow path (where the statistics are taken).
void setFastPathsOpen(bool open);

// Takes the first block of the bin's free list, whose link must decode as one, and
// marks it in use (it must not be in use already). Its first word is cleared so the key never reaches the owner.
inline void* threadCachePop(void* block, unsigned c) {
  // The state first: a block handed out already has lost its link to its owner.
  if (!markHandedOut(block, c)) [[unlikely]] return reportHandedOutTwice(block, c);
  const uint64_t next = decodeLink(firstWord(block));
  if ((next >> kUserAddressBits) != 0) [[unlikely]] return reportCorruptFreeList(block, c);
  firstWord(block) = 0;
  // The next allocation of this class reads the first word of `next`: start fetching
  // it now rather than stall on it then.
  __builtin_prefetch(reinterpret_cast<void*>(next));
  ThreadBins& bins = tThreadBins;
  bins.freeList[c] = reinterpret_cast<void*>(next);
  ++bins.budget[c];
  return block;
}

// A request of 1..kLargestClassBlock bytes.
inline void* threadCacheAllocClass(uint64_t size) {
  const unsigned c = sizeClassOf(size);
  void* block = tThreadBins.freeList[c];
  if (block == nullptr) [[unlikely]] return threadCacheRefill(c);
  return threadCachePop(block, c);
}

// Any request, without statistics.
inline void* threadCacheAlloc(uint64_t size) {
  // One compare sends both 0 and big requests to the slow path.
  if (size - 1 >= kLargestClassBlock) [[unlikely]] return allocOutsideClasses(size);
  return threadCacheAllocClass(size);
}

// Puts a block that passed every check on the bin's free list.
inline void threadCachePush(void* ptr, unsigned c) {
  ThreadBins& bins = tThreadBins;
  if (--bins.budget[c] < 0) [[unlikely]] return threadCachePassBatchOn(ptr, c);
  setLink(ptr, bins.freeList[c]);
  bins.freeList[c] = ptr;
}

// True when `ptr` may start a block of a class segment past its header; `kind`
// receives the map entry (the class when true) and `index` the block's number.
inline bool mayStartClassBlock(const void* ptr, unsigned& kind, uint64_t& index) {
  const auto address = reinterpret_cast<uintptr_t>(ptr);
  kind = segmentKindAtUnchecked(address);
  return mayStartBlock(address, kind, index);
}

// The cheap check of a block in use, for memSize and memRealloc: false sends the
// pointer to the full check, which also takes null and big blocks.
inline bool passesCheapChecks(const void* ptr, unsigned& kind) {
  uint64_t index;
  return mayStartClassBlock(ptr, kind, index) &&
         *blockStateAt(reinterpret_cast<uintptr_t>(ptr), index) == BS_IN_USE;
}

// Frees a block that passes the cheap checks of a class block in use and returns
// true; false, having done nothing, for anything else (null, big blocks, misuse, and
// every pointer while the fast paths are closed).
inline bool threadCacheFreeFast(void* ptr) {
  unsigned c;
  uint64_t index;
  if (!mayStartClassBlock(ptr, c, index)) [[unlikely]] return false;
  uint8_t* state = blockStateAt(reinterpret_cast<uintptr_t>(ptr), index);
  if (!claimForFree(state)) [[unlikely]] return reportFreeOfUnusedBlock(ptr, c);
  threadCachePush(ptr, c);
  return true;
}

inline void threadCacheFree(void* ptr) {
  if (!threadCacheFreeFast(ptr)) [[unlikely]] freeChecked(ptr);
}

}  // namespace Halvex::detail
