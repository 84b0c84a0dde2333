// Block allocator: the per-thread caches' slow paths and the lower-layer entry points.
// The common allocation and free (inline in alloc_thread_cache.h) touch only the
// calling thread's bin.
#include "core/detail/alloc_free_link.h"
#include "core/detail/alloc_introspection.h"
#include "core/detail/alloc_misuse.h"
#include "core/detail/alloc_pool.h"
#include "core/detail/alloc_segments.h"
#include "core/detail/alloc_size_class.h"
#include "core/detail/alloc_thread_cache.h"
#include "core/memory.h"
#include "platform/thread_exit.h"

namespace Halvex {
namespace detail {

// Each thread's bins, one set per size class: a free list, a spare list and a budget.
constinit thread_local ThreadBins tThreadBins = {};
constinit uint64_t gFastAllocLimit = kLargestClassBlock;

namespace {

constinit thread_local bool tExitHookArmed __attribute__((tls_model("initial-exec"))) = false;

void flushOnThreadExit() {
  flushThreadCache();
  // Anything that allocates later in the thread's teardown arms the hook again.
  tExitHookArmed = false;
}

// Called on slow paths only, so the fast paths carry no first-use check.
void armExitHook() {
  // Stores what threadAtExit returns, so a registration that fails is tried again on the next slow
  // path.
  if (!tExitHookArmed) [[unlikely]] tExitHookArmed = threadAtExit(flushOnThreadExit);
}

}  // namespace

void* threadCacheRefill(unsigned c) {
  armExitHook();
  ThreadBins& bins = tThreadBins;
  void* list = bins.spareList[c];
  if (list) {
    bins.spareList[c] = nullptr;
    // A spare list is a whole batch, so no budget is left.
    bins.budget[c] = 0;
  } else {
    const uint32_t count = poolTakeBlocks(c, &list);
    if (count == 0) return nullptr;
    // With a batch of 64 and a pool that yields only 10 loose blocks, the budget is 54.
    bins.budget[c] = static_cast<int32_t>(classBatchBlocks(c)) - static_cast<int32_t>(count);
  }
  return threadCachePop(list, c);
}

void threadCachePassBatchOn(void* block, unsigned c) {
  armExitHook();
  ThreadBins& bins = tThreadBins;
  // The freed block counts against the new budget already, hence batch minus one.
  bins.budget[c] = static_cast<int32_t>(classBatchBlocks(c)) - 1;
  // An older spare goes back to the pool whole, so the thread keeps at most one spare batch per
  // class.
  if (bins.spareList[c]) poolPutBatch(c, bins.spareList[c]);
  bins.spareList[c] = bins.freeList[c];
  setLink(block, nullptr);
  bins.freeList[c] = block;
}

void* allocOutsideClasses(uint64_t size) {
  // Size 0 takes a class 1 block, because rounding 0 up to segments in bigBlockAlloc would give 0
  // bytes.
  if (size == 0) return threadCacheAllocClass(1);
  return bigBlockAlloc(size);
}

void setFastPathsOpen(bool open) {
  // Closing sets the limit to 0 and every class's first index to kNoBlockIndex.
  __atomic_store_n(&gFastAllocLimit, open ? kLargestClassBlock : 0, __ATOMIC_RELAXED);
  for (unsigned c = kMinClass; c <= kMaxClass; ++c) {
    __atomic_store_n(&gKindBlockRules.firstIndex[c], open ? classFirstIndex(c) : kNoBlockIndex, __ATOMIC_RELAXED);
  }
}

ThreadCacheCounts threadCacheCounts(unsigned sizeClass) {
  const ThreadBins& bins = tThreadBins;
  ThreadCacheCounts counts{0, 0, bins.budget[sizeClass]};
  // Walks only the calling thread's lists.
  for (void* b = bins.freeList[sizeClass]; b; b = linkOf(b)) ++counts.freeBlocks;
  for (void* b = bins.spareList[sizeClass]; b; b = linkOf(b)) ++counts.spareBlocks;
  return counts;
}

}  // namespace detail

void* blockAlloc(uint64_t size) {
  return detail::threadCacheAlloc(size);
}

void blockFree(void* ptr) {
  detail::threadCacheFree(ptr);
}

uint64_t blockSize(const void* ptr) {
  return detail::checkedBlockSize(ptr, detail::BlockUse::Size);
}

void flushThreadCache() {
  using namespace detail;
  for (unsigned c = kMinClass; c <= kMaxClass; ++c) {
    ThreadBins& bins = tThreadBins;
    void* tail = bins.freeList[c];
    uint64_t looseCount = 0;
    if (tail) {
      looseCount = 1;
      while (linkOf(tail)) tail = linkOf(tail), ++looseCount;
    }
    if (bins.spareList[c] || bins.freeList[c]) {
      poolReturnCache(c, bins.spareList[c], bins.freeList[c], tail, looseCount);
    }
    bins.freeList[c] = nullptr;
    bins.spareList[c] = nullptr;
    // Reset so the next allocation in this class refills from the pool.
    bins.budget[c] = 0;
  }
}

}  // namespace Halvex
