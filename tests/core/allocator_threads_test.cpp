// Thread caches: where blocks go when they are freed on another thread or their
// thread ends, and a stress run in which blocks travel between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "allocator_test_support.h"
#include "core/detail/alloc_introspection.h"
#include "core/detail/alloc_size_class.h"
#include "core/memory.h"

namespace Halvex {
namespace {

TEST(AllocatorThreads, BlockFreedOnAnotherThreadGoesToThatThreadsCache) {
  if (test::kSystemAllocator) GTEST_SKIP() << "kit thread caches";
  for (uint64_t size : {uint64_t{8}, uint64_t{64}, uint64_t{3000}, uint64_t{400000}}) {
    void* block = memAlloc(size, MC_OBJECT);
    ASSERT_NE(block, nullptr);
    void* reused = nullptr;
    std::thread([&] {
      memFree(block);
      reused = memAlloc(size, MC_OBJECT);
      memFree(reused);
    }).join();
    EXPECT_EQ(reused, block) << size;
  }
}

TEST(AllocatorThreads, EndedThreadLeavesItsCacheToTheLooseListForTheNextRefill) {
  if (test::kSystemAllocator) GTEST_SKIP() << "kit class pools";
  constexpr uint64_t kBytes = 32;
  const unsigned sizeClass = detail::sizeClassOf(kBytes);
  const uint32_t batch = detail::classBatchBlocks(sizeClass);

  std::set<void*> freedByThread;
  detail::ThreadCacheCounts cached{};
  detail::PoolCounts beforeExit{};
  std::thread([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i) blocks.push_back(memAlloc(kBytes, MC_OBJECT));
    for (void* p : blocks) memFree(p);
    freedByThread.insert(blocks.begin(), blocks.end());
    cached = detail::threadCacheCounts(sizeClass);
    beforeExit = detail::poolCounts(sizeClass);
  }).join();
  ASSERT_EQ(freedByThread.size(), 300u);
  // 300 frees overflow the bin at least once: a spare batch, and a free list made
  // only of blocks the thread freed (a full one when every refill was a full batch).
  EXPECT_EQ(cached.spareBlocks, batch);
  ASSERT_GT(cached.freeBlocks, 0u);

  const detail::PoolCounts after = detail::poolCounts(sizeClass);
  EXPECT_EQ(after.looseBlocks, beforeExit.looseBlocks + cached.freeBlocks);
  EXPECT_EQ(after.batches, beforeExit.batches + 1);

  // A fresh thread drains the whole batches first; the first refill from the loose
  // list must hand out the blocks the ended thread left there.
  std::vector<void*> refill;
  std::thread([&] {
    std::vector<void*> held;
    for (int i = 0; i < 4'000'000 && refill.empty(); ++i) {
      const uint64_t looseBefore = detail::poolCounts(sizeClass).looseBlocks;
      void* p = memAlloc(kBytes, MC_OBJECT);
      held.push_back(p);
      const uint64_t looseAfter = detail::poolCounts(sizeClass).looseBlocks;
      if (looseAfter < looseBefore) {
        refill.push_back(p);
        for (uint64_t k = 1; k < looseBefore - looseAfter; ++k) refill.push_back(memAlloc(kBytes, MC_OBJECT));
      }
    }
    for (void* p : held) memFree(p);
    for (size_t k = 1; k < refill.size(); ++k) memFree(refill[k]);
  }).join();
  ASSERT_FALSE(refill.empty());
  size_t fromEndedThread = 0;
  for (void* p : refill) fromEndedThread += freedByThread.count(p);
  EXPECT_EQ(fromEndedThread, std::min<size_t>(cached.freeBlocks, refill.size()));
  // A refill takes a batch, or all loose blocks when at most one more is left.
  EXPECT_EQ(refill.size(), after.looseBlocks <= batch + 1u ? after.looseBlocks : batch);
}

// Two threads allocate, grow, free and hand blocks to each other. Every block carries
// a pattern unique to its current owner and is checked before each use, so a block
// handed out twice, or corrupted by the allocator's links, is caught.
class HandoffStress {
 public:
  void run(int threadIndex, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Held> held;
    for (int step = 0; step < kSteps; ++step) {
      const unsigned op = rng() % 100;
      if (op < 45 || held.empty()) {
        if (held.size() < kMaxHeld) allocate(held, rng, threadIndex);
      } else if (op < 75) {
        freeAt(held, rng() % held.size());
      } else if (op < 85) {
        grow(held[rng() % held.size()], rng, threadIndex);
      } else if (op < 95) {
        handOver(held, rng() % held.size(), 1 - threadIndex);
      } else {
        takeIncoming(held, threadIndex);
      }
    }
    for (size_t i = held.size(); i > 0; --i) freeAt(held, i - 1);
  }

  // Frees what is still in transit once both threads are done.
  void drain() {
    for (auto& box : inbox_) {
      for (Held& h : box) {
        check(h);
        memFree(h.block);
      }
      box.clear();
    }
  }

  int failures() const { return failures_.load(); }
  uint64_t checkedBlocks() const { return checked_.load(); }

 private:
  struct Held {
    void* block;
    uint64_t size;
    uint64_t tag;
  };
  static constexpr int kSteps = 60000;
  static constexpr size_t kMaxHeld = 2000;

  static uint64_t randomSize(std::mt19937_64& rng) {
    const unsigned pick = rng() % 1000;
    if (pick < 900) return rng() % 600;
    if (pick < 998) return rng() % 70000;
    return 500000 + rng() % 700000;  // the largest class and big blocks
  }

  uint64_t newTag(int threadIndex) {
    return (uint64_t(threadIndex + 1) << 56) | nextTag_.fetch_add(1, std::memory_order_relaxed);
  }

  void check(const Held& h) {
    checked_.fetch_add(1, std::memory_order_relaxed);
    if (memSize(h.block) < h.size || !test::hasPattern(h.block, h.size, h.tag)) failures_.fetch_add(1);
  }

  void allocate(std::vector<Held>& held, std::mt19937_64& rng, int threadIndex) {
    const uint64_t size = randomSize(rng);
    void* block = memAlloc(size, MC_OBJECT);
    if (!block) {
      failures_.fetch_add(1);
      return;
    }
    Held h{block, size, newTag(threadIndex)};
    test::fillPattern(h.block, h.size, h.tag);
    held.push_back(h);
  }

  void freeAt(std::vector<Held>& held, size_t index) {
    check(held[index]);
    memFree(held[index].block);
    held[index] = held.back();
    held.pop_back();
  }

  void grow(Held& h, std::mt19937_64& rng, int threadIndex) {
    check(h);
    const uint64_t size = h.size + 1 + rng() % 4096;
    void* grown = memRealloc(h.block, size, MC_OBJECT);
    if (!grown || !test::hasPattern(grown, h.size, h.tag)) {
      failures_.fetch_add(1);
      if (grown) h.block = grown;
      return;
    }
    h = {grown, size, newTag(threadIndex)};
    test::fillPattern(h.block, h.size, h.tag);
  }

  void handOver(std::vector<Held>& held, size_t index, int receiver) {
    check(held[index]);
    {
      std::lock_guard<std::mutex> lock(inboxMutex_);
      inbox_[receiver].push_back(held[index]);
    }
    held[index] = held.back();
    held.pop_back();
  }

  void takeIncoming(std::vector<Held>& held, int threadIndex) {
    std::vector<Held> incoming;
    {
      std::lock_guard<std::mutex> lock(inboxMutex_);
      incoming.swap(inbox_[threadIndex]);
    }
    for (Held& h : incoming) {
      check(h);
      h.tag = newTag(threadIndex);
      test::fillPattern(h.block, h.size, h.tag);
      if (held.size() < kMaxHeld) {
        held.push_back(h);
      } else {
        memFree(h.block);
      }
    }
  }

  std::mutex inboxMutex_;
  std::vector<Held> inbox_[2];
  std::atomic<uint64_t> nextTag_{1};
  std::atomic<int> failures_{0};
  std::atomic<uint64_t> checked_{0};
};

TEST(AllocatorThreads, StressWithBlocksHandedBetweenThreadsKeepsEveryBlockToOneOwner) {
  // Two rounds: the second round's threads refill from what the first round's left.
  for (uint32_t round = 0; round < 2; ++round) {
    HandoffStress stress;
    std::thread first([&] { stress.run(0, 11 + round); });
    std::thread second([&] { stress.run(1, 29 + round); });
    first.join();
    second.join();
    stress.drain();
    EXPECT_EQ(stress.failures(), 0) << "round " << round;
    EXPECT_GT(stress.checkedBlocks(), 50000u);
  }
}

}  // namespace
}  // namespace Halvex
