// Segments and big blocks, with the global statistics kept on them.
#include "core/detail/alloc_segments.h"

#include "core/detail/alloc_block_state.h"
#include "core/detail/alloc_free_link.h"
#include "core/detail/alloc_segment_map.h"
#include "core/spin_lock.h"
#include "core/memory.h"
#include "platform/random_source.h"
#include "platform/virtual_memory.h"

namespace Halvex {
namespace detail {

uint8_t gSegmentMap[kSegmentMapEntries];
constinit KindBlockRules gKindBlockRules;
uint64_t gFreeLinkKey = 0;

namespace {

uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t drawFreeLinkKey() {
  uint64_t key = 0;
  if (!systemRandomBytes(&key, sizeof key)) {
    // No random source: the addresses the system placed at random are the best left.
    int onStack = 0;
    key = splitMix(reinterpret_cast<uintptr_t>(&onStack) ^ splitMix(reinterpret_cast<uintptr_t>(&gFreeLinkKey)) ^
                   splitMix(reinterpret_cast<uintptr_t>(&drawFreeLinkKey)));
  }
  // The top bits neither all zero nor all one: small numbers, pointers and small
  // negative numbers written into a free block then never decode to a link.
  key |= uint64_t{1} << 63;
  key &= ~(uint64_t{1} << 62);
  return key;
}

static_assert(kVmAlignment == kSegmentBytes);

struct GlobalStats {
  SpinLock lock;
  SegmentHeader* segments = nullptr;
  uint64_t segmentCount = 0;
  uint64_t segmentsByClass[kClassCount] = {};
  uint64_t bigBlocks = 0;
  uint64_t bigBytes = 0;
  uint64_t bigPeakBytes = 0;
};

constinit GlobalStats gStats;

}  // namespace

void ensureFreeLinkKey() {
  if (gFreeLinkKey == 0) __atomic_store_n(&gFreeLinkKey, drawFreeLinkKey(), __ATOMIC_RELAXED);
}

SegmentHeader* segmentCreate(unsigned c) {
  // The block states lie in pages below the segment (alloc_block_state.h).
  auto* segment = static_cast<SegmentHeader*>(vmAllocAligned(kSegmentBytes, classStateLead(c)));
  if (!segment) return nullptr;
  segment->sizeClass = c;
  // Marked before any block of it is handed out: every block's free looks its class up here.
  segmentMapMark(reinterpret_cast<uintptr_t>(segment), kSegmentBytes, static_cast<uint8_t>(c), 0);
  SpinGuard guard(gStats.lock);
  ensureFreeLinkKey();
  segment->nextSegment = gStats.segments;
  gStats.segments = segment;
  ++gStats.segmentCount;
  ++gStats.segmentsByClass[c];
  return segment;
}

namespace {

// Given-back big blocks kept for the next request of the same size, so that a
// program that keeps taking and giving back buffers of a few MiB (network frames,
// decoded images) does not pay for fresh pages, and the system for clearing them,
// every time. Bounded in count and bytes; the rest go back to the system at once.
// A kept block stays marked given back, so a second free of it is still caught.
constexpr int kKeptBigBlocks = 16;
constexpr uint64_t kKeptBigBytes = uint64_t{64} << 20;

struct KeptBigBlocks {
  void* block[kKeptBigBlocks] = {};
  int count = 0;
  uint64_t bytes = 0;
};
constinit KeptBigBlocks gKept;  // under gStats.lock

// The word below a region's size word, in the lead page every region has below it:
// 1 while the block is a kept one handed out again (its bytes are not fresh zeros).
uint64_t& reusedMark(void* block) { return static_cast<uint64_t*>(block)[-2]; }

// A kept block of exactly `bytes`, taken out of the list (null if none); under the lock.
void* takeKept(uint64_t bytes) {
  for (int i = gKept.count - 1; i >= 0; --i) {
    void* block = gKept.block[i];
    if (vmRegionSize(block) != bytes) continue;
    gKept.block[i] = gKept.block[--gKept.count];
    gKept.bytes -= bytes;
    return block;
  }
  return nullptr;
}

void countBigBlock(uint64_t bytes) {
  ++gStats.bigBlocks;
  gStats.bigBytes += bytes;
  if (gStats.bigBytes > gStats.bigPeakBytes) gStats.bigPeakBytes = gStats.bigBytes;
}

}  // namespace

void* bigBlockAlloc(uint64_t size) {
  if (size > kLargestRequest) return nullptr;
  const uint64_t bytes = (size + kSegmentMask) & ~kSegmentMask;
  void* block = nullptr;
  {
    SpinGuard guard(gStats.lock);
    block = takeKept(bytes);
    if (block) countBigBlock(bytes);
  }
  if (block) {
    reusedMark(block) = 1;
  } else {
    block = vmAllocRegion(bytes);
    if (!block) return nullptr;
    SpinGuard guard(gStats.lock);
    countBigBlock(bytes);
  }
  segmentMapMark(reinterpret_cast<uintptr_t>(block), bytes, SK_BIG, SK_BIG_INNER);
  return block;
}

bool bigBlockIsFresh(const void* block) {
  return reusedMark(const_cast<void*>(block)) == 0;
}

void bigBlockFree(void* block) {
  const uint64_t bytes = vmRegionSize(block);
  // Marked before the stretch is given back: once it is, the system may hand it to
  // another allocation of the kit, whose marks must not be overwritten.
  segmentMapMark(reinterpret_cast<uintptr_t>(block), bytes, SK_BIG_FREED, SK_BIG_FREED_INNER);
  {
    SpinGuard guard(gStats.lock);
    --gStats.bigBlocks;
    gStats.bigBytes -= bytes;
    if (gKept.count < kKeptBigBlocks && gKept.bytes + bytes <= kKeptBigBytes) {
      gKept.block[gKept.count++] = block;
      gKept.bytes += bytes;
      return;
    }
  }
  vmFreeRegion(block);
}

uint64_t bigBlockSize(const void* block) {
  return vmRegionSize(block);
}

}  // namespace detail

MemBlockStats memGetBlockStats() {
  using detail::gStats;
  MemBlockStats stats{};
  SpinGuard guard(gStats.lock);
  stats.segments = gStats.segmentCount;
  for (unsigned c = detail::kMinClass; c <= detail::kMaxClass; ++c) {
    stats.segmentsByClass[c] = gStats.segmentsByClass[c];
  }
  stats.bigBlocks = gStats.bigBlocks;
  stats.bigBytes = gStats.bigBytes;
  stats.bigPeakBytes = gStats.bigPeakBytes;
  return stats;
}

}  // namespace Halvex
