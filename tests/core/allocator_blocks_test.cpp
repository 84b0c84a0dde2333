// Block sizes, block placement and the realloc/calloc rules of the kit entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "allocator_test_support.h"
#include "core/detail/alloc_size_class.h"
#include "core/memory.h"

namespace Halvex {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

bool isSegmentAligned(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & (kMiB - 1)) == 0;
}

TEST(AllocatorBlocks, SizeIsTheBlockSizeOfTheRequest) {
  struct Case {
    uint64_t request;
    uint64_t blockBytes;
  };
  const Case cases[] = {
      {0, 8},           {1, 8},           {8, 8},           {9, 16},
      {16, 16},         {17, 32},         {4096, 4096},     {4097, 8192},
      {524287, 524288}, {524288, 524288}, {524289, kMiB},   {kMiB, kMiB},
      {kMiB + 1, 2 * kMiB},
  };
  for (const Case& c : cases) {
    void* p = memAlloc(c.request, MC_OBJECT);
    ASSERT_NE(p, nullptr) << c.request;
    if (test::kSystemAllocator) {
      EXPECT_GE(memSize(p), c.request) << c.request;
    } else {
      EXPECT_EQ(memSize(p), c.blockBytes) << c.request;
      // Big blocks are whole segments; small ones never start on a segment boundary.
      EXPECT_EQ(isSegmentAligned(p), c.request > 524288) << c.request;
    }
    // The whole usable size is writable.
    std::memset(p, 0xA5, memSize(p));
    memFree(p);
  }
  EXPECT_EQ(memSize(nullptr), 0u);
  memFree(nullptr);
}

// Carves past at least one segment boundary of every class and checks that each block
// lies in the block area of a segment of its own class.
TEST(AllocatorBlocks, SmallBlocksLieInTheBlockAreaOfTheirClassSegment) {
  if (test::kSystemAllocator) GTEST_SKIP() << "kit allocator layout";
  for (unsigned c = detail::kMinClass; c <= detail::kMaxClass; ++c) {
    const uint64_t bytes = detail::classBlockBytes(c);
    const uint64_t count = detail::classSegmentBlocks(c) + 1;
    std::vector<char*> blocks;
    blocks.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      auto* p = static_cast<char*>(memAlloc(bytes, MC_OBJECT));
      ASSERT_NE(p, nullptr);
      blocks.push_back(p);
    }
    for (char* p : blocks) {
      const uintptr_t offset = reinterpret_cast<uintptr_t>(p) & (kMiB - 1);
      ASSERT_FALSE(isSegmentAligned(p)) << "class " << c;
      ASSERT_EQ(detail::segmentClassOf(p), c);
      ASSERT_GE(offset, detail::classBlockAreaOffset(c)) << "class " << c;
      ASSERT_EQ((offset - detail::classBlockAreaOffset(c)) % bytes, 0u) << "class " << c;
      ASSERT_EQ(memSize(p), bytes);
    }
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end()) << "class " << c;
    for (char* p : blocks) memFree(p);
  }
}

TEST(AllocatorBlocks, BigBlocksAreCountedWhileHeld) {
  if (test::kSystemAllocator) GTEST_SKIP() << "kit allocator statistics";
  const MemBlockStats before = memGetBlockStats();
  void* p = memAlloc(3 * kMiB - 5, MC_OBJECT);
  ASSERT_NE(p, nullptr);
  const MemBlockStats held = memGetBlockStats();
  EXPECT_EQ(held.bigBlocks, before.bigBlocks + 1);
  EXPECT_EQ(held.bigBytes, before.bigBytes + 3 * kMiB);
  EXPECT_GE(held.bigPeakBytes, held.bigBytes);
  memFree(p);
  const MemBlockStats after = memGetBlockStats();
  EXPECT_EQ(after.bigBlocks, before.bigBlocks);
  EXPECT_EQ(after.bigBytes, before.bigBytes);
}

// A given-back big block is kept for the next request of its size (its stretch
// stays marked given back meanwhile: the misuse table's big double frees hit kept ones).
TEST(AllocatorBlocks, GivenBackBigBlockServesTheNextRequestOfItsSize) {
  if (test::kSystemAllocator) GTEST_SKIP() << "kit allocator blocks";
  void* p = memAlloc(3 * kMiB - 5, MC_OBJECT);
  ASSERT_NE(p, nullptr);
  memFree(p);
  void* q = memAlloc(3 * kMiB - 100, MC_OBJECT);
  EXPECT_EQ(q, p);
  EXPECT_EQ(memSize(q), 3 * kMiB);
  memFree(q);
}

TEST(AllocatorRealloc, NeverShrinksAndKeepsTheBlockWhileItFits) {
  auto* p = static_cast<char*>(memAlloc(100, MC_OBJECT));
  ASSERT_NE(p, nullptr);
  test::fillPattern(p, 100, 1);
  EXPECT_EQ(memRealloc(p, 40, MC_OBJECT), p);
  EXPECT_EQ(memRealloc(p, memSize(p), MC_OBJECT), p);
  EXPECT_TRUE(test::hasPattern(p, 100, 1));
  memFree(p);
}

TEST(AllocatorRealloc, GrowthCopiesIntoALargerBlock) {
  for (uint64_t grown : {uint64_t{300}, uint64_t{70000}, 2 * kMiB, 5 * kMiB}) {
    void* p = memAlloc(100, MC_OBJECT);
    ASSERT_NE(p, nullptr);
    test::fillPattern(p, 100, grown);
    void* q = memRealloc(p, grown, MC_OBJECT);
    ASSERT_NE(q, nullptr) << grown;
    EXPECT_NE(q, p) << grown;
    EXPECT_GE(memSize(q), grown);
    EXPECT_TRUE(test::hasPattern(q, 100, grown)) << grown;
    memFree(q);
  }
}

TEST(AllocatorRealloc, FailureReturnsNullAndKeepsTheOldBlock) {
  for (uint64_t oldSize : {uint64_t{24}, uint64_t{600000}}) {
    void* p = memAlloc(oldSize, MC_OBJECT);
    ASSERT_NE(p, nullptr);
    test::fillPattern(p, oldSize, 7);
    const uint64_t size = memSize(p);
    // 2^47 bytes reach the operating system, which refuses them; the others are
    // refused before that.
    for (uint64_t huge : {uint64_t{1} << 47, uint64_t{1} << 60, ~uint64_t{0}}) {
      EXPECT_EQ(memRealloc(p, huge, MC_OBJECT), nullptr) << huge;
      EXPECT_EQ(memSize(p), size);
      EXPECT_TRUE(test::hasPattern(p, oldSize, 7));
    }
    memFree(p);
  }
}

TEST(AllocatorRealloc, NullActsAsAllocAndZeroSizeFrees) {
  void* p = memRealloc(nullptr, 40, MC_OBJECT);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(memSize(p), 40u);
  EXPECT_EQ(memRealloc(p, 0, MC_OBJECT), nullptr);
}

TEST(AllocatorCalloc, ZeroFillsRecycledBlocks) {
  for (uint64_t size : {uint64_t{48}, uint64_t{5000}, 2 * kMiB}) {
    // Dirty a block of the class first, so the zeros cannot come from fresh pages.
    void* dirty = memAlloc(size, MC_OBJECT);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xFF, size);
    memFree(dirty);
    auto* p = static_cast<unsigned char*>(memCalloc(size / 8, 8, MC_OBJECT));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + size, [](unsigned char b) { return b == 0; })) << size;
    memFree(p);
  }
  EXPECT_EQ(memCalloc(uint64_t{1} << 33, uint64_t{1} << 33, MC_OBJECT), nullptr);
}

}  // namespace
}  // namespace Halvex
