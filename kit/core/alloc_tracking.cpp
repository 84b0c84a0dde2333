// Tracking tables: counts per category (level 2), live pointers with their category
// and requested size (level 4), size histograms and a net-bytes series (level 8).
// Each table has its own lock; table memory comes from the block layer, which keeps
// no statistics, so tracking never recurses.
#include "core/detail/alloc_tracking.h"

#include <chrono>
#include <cstring>

#include "core/spin_lock.h"
#include "core/memory.h"

namespace Halvex {
namespace detail {
namespace {

constexpr unsigned kCategories = MC_COUNT;
// Without the live-pointer table the category of a freed block is unknown; such
// frees are all charged here, with the block size.
constexpr unsigned kUnknownFreeCategory = MC_SDL;

unsigned categoryIndex(unsigned category) {
  return category < kCategories ? category : 0;
}

struct CountTable {
  SpinLock lock;
  MemCategoryStats counts[kCategories] = {};
};

// Open addressing with linear probing; an empty slot has block 0.
struct LiveEntry {
  uintptr_t block;
  uint64_t size;
  uint32_t category;
};

struct LiveTable {
  SpinLock lock;
  LiveEntry* slots = nullptr;
  uint64_t capacity = 0;  // a power of two
  uint64_t count = 0;
};

struct History {
  SpinLock lock;
  bool clockStarted = false;
  int64_t clockStartMs = 0;
  uint64_t latestInterval = 0;
  uint64_t histogram[kCategories][kMemHistogramBuckets] = {};
  int64_t series[kCategories][kMemSeriesLength] = {};
};

constinit CountTable gCounts;
constinit LiveTable gLive;
constinit History gHistory;

void chargeCounts(unsigned category, int64_t bytes, bool isFree) {
  SpinGuard guard(gCounts.lock);
  MemCategoryStats& stats = gCounts.counts[category];
  if (isFree) ++stats.frees; else ++stats.allocations;
  stats.netBytes += bytes;
}

// Fibonacci hashing: the top bits of the product mix every bit of the address, which
// matters since block addresses share their low bits.
uint64_t liveHome(uintptr_t block, uint64_t capacity) {
  const auto bits = static_cast<unsigned>(__builtin_ctzll(capacity));
  return (block * 0x9E3779B97F4A7C15ull) >> (64 - bits);
}

void liveInsertSlot(LiveTable& table, const LiveEntry& entry) {
  uint64_t i = liveHome(entry.block, table.capacity);
  while (table.slots[i].block != 0 && table.slots[i].block != entry.block) i = (i + 1) & (table.capacity - 1);
  if (table.slots[i].block == 0) ++table.count;
  table.slots[i] = entry;
}

// Keeps the table at most half full; false when no memory is left for it.
bool liveReserve(LiveTable& table) {
  if ((table.count + 1) * 2 <= table.capacity) return true;
  const uint64_t capacity = table.capacity ? table.capacity * 2 : 1024;
  auto* slots = static_cast<LiveEntry*>(blockAlloc(capacity * sizeof(LiveEntry)));
  if (!slots) return false;
  std::memset(slots, 0, capacity * sizeof(LiveEntry));
  LiveEntry* old = table.slots;
  const uint64_t oldCapacity = table.capacity;
  table.slots = slots;
  table.capacity = capacity;
  table.count = 0;
  for (uint64_t i = 0; i < oldCapacity; ++i) {
    if (old[i].block) liveInsertSlot(table, old[i]);
  }
  blockFree(old);
  return true;
}

void liveInsert(void* block, uint64_t size, unsigned category) {
  SpinGuard guard(gLive.lock);
  if (liveReserve(gLive)) liveInsertSlot(gLive, {reinterpret_cast<uintptr_t>(block), size, category});
}

bool liveRemove(void* block, LiveEntry* removed) {
  const auto key = reinterpret_cast<uintptr_t>(block);
  SpinGuard guard(gLive.lock);
  if (gLive.count == 0) return false;
  const uint64_t mask = gLive.capacity - 1;
  uint64_t i = liveHome(key, gLive.capacity);
  while (gLive.slots[i].block != key) {
    if (gLive.slots[i].block == 0) return false;
    i = (i + 1) & mask;
  }
  *removed = gLive.slots[i];
  --gLive.count;
  // Backward-shift deletion: move later entries of the probe run into the hole, so
  // lookups never need tombstones.
  uint64_t hole = i;
  for (uint64_t j = (i + 1) & mask; gLive.slots[j].block != 0; j = (j + 1) & mask) {
    const uint64_t home = liveHome(gLive.slots[j].block, gLive.capacity);
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      gLive.slots[hole] = gLive.slots[j];
      hole = j;
    }
  }
  gLive.slots[hole].block = 0;
  return true;
}

unsigned histogramBucket(uint64_t size) {
  if (size <= 8) return 0;
  const unsigned bucket = 64u - static_cast<unsigned>(__builtin_clzll(size - 1)) - 3u;
  return bucket < kMemHistogramBuckets ? bucket : kMemHistogramBuckets - 1;
}

int64_t clockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Moves the series on to the current interval, clearing the intervals skipped.
// Called with the history lock held; returns the current interval.
uint64_t advanceSeries() {
  const int64_t now = clockMs();
  if (!gHistory.clockStarted) {
    gHistory.clockStarted = true;
    gHistory.clockStartMs = now;
  }
  const auto interval = static_cast<uint64_t>(now - gHistory.clockStartMs) / kMemSeriesIntervalMs;
  if (interval > gHistory.latestInterval) {
    const uint64_t skipped = interval - gHistory.latestInterval;
    for (unsigned c = 0; c < kCategories; ++c) {
      for (uint64_t k = 1; k <= skipped && k <= kMemSeriesLength; ++k) {
        gHistory.series[c][(gHistory.latestInterval + k) % kMemSeriesLength] = 0;
      }
    }
    gHistory.latestInterval = interval;
  }
  return gHistory.latestInterval;
}

void recordHistory(unsigned category, int64_t bytes, const uint64_t* requested) {
  SpinGuard guard(gHistory.lock);
  const uint64_t interval = advanceSeries();
  gHistory.series[category][interval % kMemSeriesLength] += bytes;
  if (requested) ++gHistory.histogram[category][histogramBucket(*requested)];
}

}  // namespace

void trackAlloc(void* block, uint64_t requested, unsigned category, int level) {
  if (!block) return;
  category = categoryIndex(category);
  // Level 2 cannot charge frees with the requested size, so it charges block sizes
  // both ways to keep the sum over categories right.
  const uint64_t charged = level >= 4 ? requested : memSize(block);
  chargeCounts(category, static_cast<int64_t>(charged), false);
  if (level >= 4) liveInsert(block, requested, category);
  if (level >= 8) recordHistory(category, static_cast<int64_t>(requested), &requested);
}

void trackFree(void* block, uint64_t blockBytes, int level) {
  if (!block) return;
  LiveEntry entry{};
  // Blocks allocated before level 4 was set are not in the table.
  if (level < 4 || !liveRemove(block, &entry)) {
    entry.category = kUnknownFreeCategory;
    entry.size = blockBytes;
  }
  chargeCounts(entry.category, -static_cast<int64_t>(entry.size), true);
  if (level >= 8) recordHistory(entry.category, -static_cast<int64_t>(entry.size), nullptr);
}

void trackLevelLowered(int level) {
  if (level >= 4) return;
  SpinGuard guard(gLive.lock);
  if (gLive.slots) std::memset(gLive.slots, 0, gLive.capacity * sizeof(LiveEntry));
  gLive.count = 0;
}

}  // namespace detail

MemCategoryStats memGetCategoryStats(unsigned category) {
  using detail::gCounts;
  SpinGuard guard(gCounts.lock);
  return gCounts.counts[detail::categoryIndex(category)];
}

MemSizeHistogram memGetSizeHistogram(unsigned category) {
  using detail::gHistory;
  MemSizeHistogram result{};
  SpinGuard guard(gHistory.lock);
  std::memcpy(result.counts, gHistory.histogram[detail::categoryIndex(category)], sizeof(result.counts));
  return result;
}

size_t memGetNetBytesSeries(unsigned category, int64_t* out, size_t capacity, uint64_t* firstInterval) {
  using detail::gHistory;
  SpinGuard guard(gHistory.lock);
  if (!gHistory.clockStarted) return 0;
  const uint64_t latest = detail::advanceSeries();
  uint64_t count = latest + 1 < kMemSeriesLength ? latest + 1 : kMemSeriesLength;
  if (count > capacity) count = capacity;
  const uint64_t first = latest + 1 - count;
  const int64_t* series = gHistory.series[detail::categoryIndex(category)];
  for (uint64_t i = 0; i < count; ++i) out[i] = series[(first + i) % kMemSeriesLength];
  if (firstInterval) *firstInterval = first;
  return count;
}

}  // namespace Halvex
