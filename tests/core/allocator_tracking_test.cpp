// Statistics per category at tracking levels 2, 4 and 8.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/memory.h"

namespace Halvex {
namespace {

// Frees whose category is unknown (no live-pointer table) are charged here.
constexpr unsigned kUnknownFreeCategory = MC_SDL;

// TearDown sets tracking back to level 0 after every test, so a level one test raises does not
// carry over into the next.
class AllocatorTracking : public ::testing::Test {
 protected:
  void TearDown() override { memSetTrackingLevel(0); }
};

TEST_F(AllocatorTracking, LevelIsRoundedDownToAKeptLevel) {
  // Each requested level maps to the highest kept level not above it: 3 gives 2, 7 gives 4, 100
  // gives 8, and any value below 2 gives 0.
  const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {100, 8}};
  for (auto [asked, kept] : cases) {
    memSetTrackingLevel(asked);
    EXPECT_EQ(memGetTrackingLevel(), kept) << asked;
  }
}

// Makes no call to memSetTrackingLevel, so it tests whatever level is in force at entry; the
// fixture's TearDown returns the level to 0 after every test.
TEST_F(AllocatorTracking, LevelZeroKeepsNothing) {
  const MemCategoryStats before = memGetCategoryStats(MC_AUDIO);
  memFree(memAlloc(100, MC_AUDIO));
  const MemCategoryStats after = memGetCategoryStats(MC_AUDIO);
  EXPECT_EQ(after.allocations, before.allocations);
  EXPECT_EQ(after.netBytes, before.netBytes);
}

TEST_F(AllocatorTracking, LevelTwoCountsPerCategoryAndChargesFreesToTheUnknownCategory) {
  // Statistics are cumulative and are never reset here, so every check compares against snapshots
  // taken before the level is raised.
  const MemCategoryStats audioBefore = memGetCategoryStats(MC_AUDIO);
  const MemCategoryStats unknownBefore = memGetCategoryStats(kUnknownFreeCategory);
  const MemCategoryStats objectBefore = memGetCategoryStats(MC_OBJECT);
  memSetTrackingLevel(2);

  std::vector<void*> blocks;
  int64_t blockBytes = 0;
  for (uint64_t size : {1, 100, 5000}) {
    blocks.push_back(memAlloc(size, MC_AUDIO));
    // At level 2 netBytes grows by memSize of each block, not by the sizes 1, 100 and 5000 that
    // were asked for, so memSize values are summed.
    blockBytes += static_cast<int64_t>(memSize(blocks.back()));
  }
  const MemCategoryStats audioHeld = memGetCategoryStats(MC_AUDIO);
  EXPECT_EQ(audioHeld.allocations, audioBefore.allocations + 3);
  EXPECT_EQ(audioHeld.netBytes, audioBefore.netBytes + blockBytes);

  for (void* p : blocks) memFree(p);
  const MemCategoryStats audioAfter = memGetCategoryStats(MC_AUDIO);
  const MemCategoryStats unknownAfter = memGetCategoryStats(kUnknownFreeCategory);
  // Level 2 keeps no live-pointer table, so a free cannot be traced back to MC_AUDIO. All 3 frees,
  // and their memSize bytes, land in the unknown category instead.
  EXPECT_EQ(audioAfter.frees, audioBefore.frees);
  EXPECT_EQ(unknownAfter.frees, unknownBefore.frees + 3);
  EXPECT_EQ(unknownAfter.netBytes, unknownBefore.netBytes - blockBytes);

  // Categories from 32 up count as category 0.
  memFree(memAlloc(10, 40));
  // The allocation asked for category 40 shows up under MC_OBJECT, so this check relies on
  // MC_OBJECT being category 0.
  EXPECT_EQ(memGetCategoryStats(MC_OBJECT).allocations, objectBefore.allocations + 1);
}

TEST_F(AllocatorTracking, LevelFourChargesFreesToTheirCategoryWithTheRequestedSize) {
  void* untracked = memAlloc(300, MC_IMAGE);  // allocated before the table existed
  const MemCategoryStats imageBefore = memGetCategoryStats(MC_IMAGE);
  const MemCategoryStats unknownBefore = memGetCategoryStats(kUnknownFreeCategory);
  // The table starts when level 4 is set, so the block allocated before this call is not in it.
  memSetTrackingLevel(4);

  // Enough live blocks to make the pointer table grow several times.
  std::vector<void*> blocks;
  int64_t requested = 0;
  for (uint64_t i = 0; i < 5000; ++i) {
    // Sizes run 1..700 and then wrap around: i = 699 gives 700, and i = 700 gives 1. At level 4
    // netBytes follows these requested sizes, not memSize.
    const uint64_t size = 1 + i % 700;
    blocks.push_back(memAlloc(size, MC_IMAGE));
    requested += static_cast<int64_t>(size);
  }
  EXPECT_EQ(memGetCategoryStats(MC_IMAGE).netBytes, imageBefore.netBytes + requested);
  for (size_t i = 0; i < blocks.size(); i += 2) memFree(blocks[i]);  // out of order
  for (size_t i = 1; i < blocks.size(); i += 2) memFree(blocks[i]);

  const MemCategoryStats imageAfter = memGetCategoryStats(MC_IMAGE);
  EXPECT_EQ(imageAfter.allocations, imageBefore.allocations + 5000);
  EXPECT_EQ(imageAfter.frees, imageBefore.frees + 5000);
  // Every free is matched to its table entry, so MC_IMAGE gets back exactly the requested bytes it
  // was charged and nothing reaches the unknown category.
  EXPECT_EQ(imageAfter.netBytes, imageBefore.netBytes);
  EXPECT_EQ(memGetCategoryStats(kUnknownFreeCategory).frees, unknownBefore.frees);

  // memSize is read before the free. The block is absent from the table, so its free falls back to
  // the unknown category and is charged at memSize.
  const int64_t untrackedBytes = static_cast<int64_t>(memSize(untracked));
  memFree(untracked);
  const MemCategoryStats unknownAfter = memGetCategoryStats(kUnknownFreeCategory);
  EXPECT_EQ(unknownAfter.frees, unknownBefore.frees + 1);
  EXPECT_EQ(unknownAfter.netBytes, unknownBefore.netBytes - untrackedBytes);
}

TEST_F(AllocatorTracking, LevelEightCountsRequestSizesInHistogramBuckets) {
  struct Case {
    uint64_t size;
    unsigned bucket;
  };
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // The pairs 8/9, 16/17, 1024/1025 and 4 MiB / 4 MiB + 1 sit on either side of a bucket edge.
  // Size 0 counts in bucket 0.
  const Case cases[] = {{0, 0},    {1, 0},    {8, 0},         {9, 1},          {16, 1},  {17, 2},
                        {1000, 7}, {1024, 7}, {1025, 8}, {4 * kMiB, 19}, {4 * kMiB + 1, 20}};
  const MemSizeHistogram before = memGetSizeHistogram(MC_COMPRESS);
  memSetTrackingLevel(8);
  for (const Case& c : cases) memFree(memAlloc(c.size, MC_COMPRESS));
  const MemSizeHistogram after = memGetSizeHistogram(MC_COMPRESS);

  uint64_t expected[kMemHistogramBuckets] = {};
  for (const Case& c : cases) ++expected[c.bucket];
  for (unsigned b = 0; b < kMemHistogramBuckets; ++b) {
    // Histogram counts accumulate, so each bucket is compared by its growth since the snapshot.
    EXPECT_EQ(after.counts[b] - before.counts[b], expected[b]) << "bucket " << b;
  }
  // Keeps the case table consistent with memHistogramBucketLimit: each size is at most its
  // bucket's limit and above the limit of the bucket before it.
  for (const Case& c : cases) {
    EXPECT_LE(c.size, memHistogramBucketLimit(c.bucket));
    if (c.bucket > 0) {
      EXPECT_GT(c.size, memHistogramBucketLimit(c.bucket - 1));
    }
  }
}

TEST_F(AllocatorTracking, LevelEightKeepsNetBytesPerHalfSecond) {
  memSetTrackingLevel(8);
  int64_t series[kMemSeriesLength];
  void* block = memAlloc(1000, MC_NET);
  // Sleeping one interval plus 100 ms puts the free in a later interval than the allocation.
  std::this_thread::sleep_for(std::chrono::milliseconds(kMemSeriesIntervalMs + 100));
  memFree(block);

  uint64_t first = 0;
  // first receives the index of the first interval written to series, and the return value is how
  // many intervals were written.
  const size_t count = memGetNetBytesSeries(MC_NET, series, kMemSeriesLength, &first);
  ASSERT_GE(count, 2u);
  // The allocation and the free fall into different intervals, the free later; the
  // series may already run on past the free.
  size_t allocAt = count;
  size_t freeAt = count;
  for (size_t i = 0; i < count; ++i) {
    if (series[i] == 1000) {
      allocAt = i;
    } else if (series[i] == -1000) {
      freeAt = i;
    } else {
      // Only the +1000 and -1000 intervals may be non-zero; every other interval in MC_NET must be
      // empty.
      EXPECT_EQ(series[i], 0) << "interval " << first + i;
    }
  }
  ASSERT_LT(allocAt, count);
  ASSERT_LT(freeAt, count);
  EXPECT_LT(allocAt, freeAt);

  // Asking for fewer intervals gives the most recent ones.
  int64_t last[1] = {};
  uint64_t lastFirst = 0;
  ASSERT_EQ(memGetNetBytesSeries(MC_NET, last, 1, &lastFirst), 1u);
  // A new interval may begin between the two reads, so the latest index can be past the last one
  // read before. Values are compared only when the indices agree.
  EXPECT_GE(lastFirst, first + count - 1);
  if (lastFirst == first + count - 1) {
    EXPECT_EQ(last[0], series[count - 1]);
  }
}

}  // namespace
}  // namespace Halvex
