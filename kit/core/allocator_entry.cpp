// The kit entry points: the block allocator (or, in sanitizer builds, the C library's
// heap) plus the statistics of the current tracking level.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/detail/alloc_misuse.h"
#include "core/detail/alloc_segments.h"
#include "core/detail/alloc_size_class.h"
#include "core/detail/alloc_thread_cache.h"
#include "core/detail/alloc_tracking.h"
#include "core/memory.h"
#include "platform/virtual_memory.h"

namespace Halvex {
namespace {

constinit std::atomic<int> gTrackingLevel{0};

int trackingLevel() { return gTrackingLevel.load(std::memory_order_relaxed); }

#if defined(HALVEX_SYSTEM_ALLOCATOR)
// Sanitizer builds: the sanitizer sees every kit block. Sizes beyond what the
// sanitizer's heap serves are refused here, since it reports them as errors instead
// of returning null.
constexpr bool kFreshBigBlocksAreZero = false;
constexpr uint64_t kLargestSystemRequest = uint64_t{1} << 40;
void* rawAlloc(uint64_t size) { return size > kLargestSystemRequest ? nullptr : std::malloc(size ? size : 1); }
void rawFree(void* ptr) { std::free(ptr); }
uint64_t rawSize(const void* ptr, detail::BlockUse) { return ptr ? systemHeapUsableSize(ptr) : 0; }
#else
// Big blocks fresh from the system are all zero; clearing them would only commit
// their pages. (Kept ones handed out again are cleared.)
constexpr bool kFreshBigBlocksAreZero = true;
void* rawAlloc(uint64_t size) { return detail::threadCacheAlloc(size); }
void rawFree(void* ptr) { detail::threadCacheFree(ptr); }
// memSize and memRealloc check that the block is one in use: a freed block or a
// foreign pointer stops the process with a message naming the operation.
uint64_t rawSize(const void* ptr, detail::BlockUse use) {
  unsigned c;
  if (detail::passesCheapChecks(ptr, c)) [[likely]] return detail::classBlockBytes(c);
  return detail::checkedBlockSize(ptr, use);
}
#endif

[[gnu::noinline]] void* allocTracked(uint64_t size, unsigned category, int level) {
  void* block = rawAlloc(size);
  detail::trackAlloc(block, size, category, level);
  return block;
}

[[gnu::noinline]] void freeTracked(void* ptr, int level) {
  // The size check also stops a misused free before it reaches the tables.
  detail::trackFree(ptr, rawSize(ptr, detail::BlockUse::Free), level);
  rawFree(ptr);
}

}  // namespace

#if defined(HALVEX_SYSTEM_ALLOCATOR)
void* memAlloc(uint64_t size, unsigned category) {
  if (const int level = trackingLevel(); level != 0) [[unlikely]] return allocTracked(size, category, level);
  return rawAlloc(size);
}

void memFree(void* ptr) {
  if (const int level = trackingLevel(); level != 0) [[unlikely]] return freeTracked(ptr, level);
  rawFree(ptr);
}
#else
// While statistics are kept, the fast paths are closed (the size limit reads 0 and
// no pointer passes the cheap checks), so the common calls carry no test of the level
// of their own: it is read here, past the first test that fails anyway.
[[gnu::noinline]] void* memAllocSlow(uint64_t size, unsigned category) {
  if (const int level = trackingLevel(); level != 0) return allocTracked(size, category, level);
  return rawAlloc(size);
}

[[gnu::noinline]] void memFreeSlow(void* ptr) {
  if (const int level = trackingLevel(); level != 0) return freeTracked(ptr, level);
  detail::freeChecked(ptr);
}

void* memAlloc(uint64_t size, unsigned category) {
  if (size - 1 >= detail::gFastAllocLimit) [[unlikely]] {
    return memAllocSlow(size, category);
  }
  return detail::threadCacheAllocClass(size);
}

void memFree(void* ptr) {
  if (!detail::threadCacheFreeFast(ptr)) [[unlikely]] memFreeSlow(ptr);
}
#endif

void* memCalloc(uint64_t count, uint64_t size, unsigned category) {
  uint64_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  void* block = memAlloc(total, category);
  if (!block) return nullptr;
  if (!(kFreshBigBlocksAreZero && total > detail::kLargestClassBlock && detail::bigBlockIsFresh(block))) {
    std::memset(block, 0, total);
  }
  return block;
}

void* memRealloc(void* ptr, uint64_t size, unsigned category) {
  if (!ptr) return memAlloc(size, category);
  if (size == 0) {
    memFree(ptr);
    return nullptr;
  }
  const uint64_t oldSize = rawSize(ptr, detail::BlockUse::Realloc);
  if (oldSize >= size) return ptr;  // blocks never shrink
  void* grown = memAlloc(size, category);
  if (!grown) return nullptr;
  std::memcpy(grown, ptr, oldSize);
  memFree(ptr);
  return grown;
}

uint64_t memSize(const void* ptr) {
  return rawSize(ptr, detail::BlockUse::Size);
}

void memSetTrackingLevel(int level) {
  const int normalized = level >= 8 ? 8 : level >= 4 ? 4 : level >= 2 ? 2 : 0;
  // Closed before the level rises and opened after it falls, so that no call takes a
  // fast path while a level is set.
  if (normalized != 0) detail::setFastPathsOpen(false);
  gTrackingLevel.store(normalized, std::memory_order_relaxed);
  if (normalized == 0) detail::setFastPathsOpen(true);
  detail::trackLevelLowered(normalized);
}

int memGetTrackingLevel() {
  return trackingLevel();
}

}  // namespace Halvex
