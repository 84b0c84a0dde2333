#pragma once
// The allocator workloads, each a per-thread worker whose round() is one timed
// iteration. Sizes come from fixed tables, so every allocator sees the same requests.
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "allocator_heaps.h"

namespace bench {

constexpr size_t kBatch = 1000;
constexpr size_t kTableSize = 1 << 14;  // a power of two
constexpr size_t kTableMask = kTableSize - 1;

template <typename Pick>
std::vector<uint32_t> sizeTable(uint32_t seed, Pick pick) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> sizes(kTableSize);
  for (uint32_t& s : sizes) s = pick(rng);
  return sizes;
}

// Uniform 8..512 bytes.
inline const std::vector<uint32_t>& smallSizes() {
  static const std::vector<uint32_t> sizes =
      sizeTable(12345, [](std::mt19937& rng) { return std::uniform_int_distribution<uint32_t>(8, 512)(rng); });
  return sizes;
}

// 8 bytes to 64 KiB: nine in ten uniform up to 512 bytes, one in ten uniform above.
inline const std::vector<uint32_t>& mixedSizes() {
  static const std::vector<uint32_t> sizes = sizeTable(777, [](std::mt19937& rng) {
    if (rng() % 10 != 0) return std::uniform_int_distribution<uint32_t>(8, 512)(rng);
    return std::uniform_int_distribution<uint32_t>(513, 65536)(rng);
  });
  return sizes;
}

// A frame's short-lived blocks: mostly small objects (16..128 bytes), some strings and
// arrays up to 1 KiB.
inline const std::vector<uint32_t>& frameSizes() {
  static const std::vector<uint32_t> sizes = sizeTable(4242, [](std::mt19937& rng) {
    if (rng() % 8 != 0) return std::uniform_int_distribution<uint32_t>(16, 128)(rng);
    return std::uniform_int_distribution<uint32_t>(129, 1024)(rng);
  });
  return sizes;
}

inline char* touch(void* block) {
  auto* p = static_cast<char*>(block);
  p[0] = 1;
  return p;
}

// (a), (b): allocate a batch of sizes 8..512, touch each block, free the batch in order.
class BatchWork {
 public:
  static constexpr size_t kItems = kBatch;
  BatchWork(const Heap& heap, int thread) : heap_(heap), next_((thread * 7919) & kTableMask), blocks_(kBatch) {}
  void round() {
    const std::vector<uint32_t>& sizes = smallSizes();
    for (size_t i = 0; i < kBatch; ++i) {
      blocks_[i] = touch(heap_.alloc(sizes[next_]));
      next_ = (next_ + 1) & kTableMask;
    }
    for (size_t i = 0; i < kBatch; ++i) heap_.release(blocks_[i]);
  }

 private:
  const Heap& heap_;
  size_t next_;
  std::vector<void*> blocks_;
};

// (c): the producer allocates batches and hands them over a bounded queue to the
// consumer, which frees them. Both run the same number of rounds, so the queue drains.
struct HandoffQueue {
  static constexpr size_t kSlots = 8;
  HandoffQueue() {
    for (auto& slot : slots) slot.resize(kBatch);
  }
  std::vector<void*> slots[kSlots];
  alignas(64) std::atomic<uint64_t> produced{0};
  alignas(64) std::atomic<uint64_t> consumed{0};
};

class HandoffWork {
 public:
  static constexpr size_t kItems = kBatch;
  HandoffWork(const Heap& heap, HandoffQueue& queue, bool producer) : heap_(heap), queue_(queue), producer_(producer) {}
  void round() {
    if (producer_) {
      const uint64_t n = queue_.produced.load(std::memory_order_relaxed);
      while (n - queue_.consumed.load(std::memory_order_acquire) == HandoffQueue::kSlots) std::this_thread::yield();
      std::vector<void*>& slot = queue_.slots[n % HandoffQueue::kSlots];
      const std::vector<uint32_t>& sizes = smallSizes();
      for (size_t i = 0; i < kBatch; ++i) {
        slot[i] = touch(heap_.alloc(sizes[next_]));
        next_ = (next_ + 1) & kTableMask;
      }
      queue_.produced.store(n + 1, std::memory_order_release);
    } else {
      const uint64_t n = queue_.consumed.load(std::memory_order_relaxed);
      while (queue_.produced.load(std::memory_order_acquire) == n) std::this_thread::yield();
      std::vector<void*>& slot = queue_.slots[n % HandoffQueue::kSlots];
      for (size_t i = 0; i < kBatch; ++i) heap_.release(slot[i]);
      queue_.consumed.store(n + 1, std::memory_order_release);
    }
  }

 private:
  const Heap& heap_;
  HandoffQueue& queue_;
  bool producer_;
  size_t next_ = 0;
};

// (d): a buffer grown 32 bytes at a time up to 16 KiB, as an appending writer would.
class ReallocWork {
 public:
  static constexpr size_t kStep = 32;
  static constexpr size_t kLimit = 16384;
  static constexpr size_t kItems = kLimit / kStep - 1;
  explicit ReallocWork(const Heap& heap) : heap_(heap) {}
  void round() {
    char* p = touch(heap_.alloc(kStep));
    for (size_t n = 2 * kStep; n <= kLimit; n += kStep) {
      p = static_cast<char*>(heap_.grow(p, n));
      p[n - 1] = 1;
    }
    heap_.release(p);
  }

 private:
  const Heap& heap_;
};

// (e): 1000 live blocks of mixed sizes (8 bytes to 64 KiB, one in ten above 512
// bytes); each item frees one at a pseudo-random slot and allocates its replacement.
class MixedWork {
 public:
  static constexpr size_t kItems = kBatch;
  explicit MixedWork(const Heap& heap) : heap_(heap), slots_(kBatch), order_(kTableSize) {
    std::mt19937 rng(99);
    for (uint32_t& o : order_) o = rng() % kBatch;
    for (void*& slot : slots_) slot = allocNext();
  }
  ~MixedWork() {
    for (void* slot : slots_) heap_.release(slot);
  }
  void round() {
    for (size_t i = 0; i < kBatch; ++i) {
      void*& slot = slots_[order_[nextOrder_]];
      nextOrder_ = (nextOrder_ + 1) & kTableMask;
      heap_.release(slot);
      slot = allocNext();
    }
  }

 private:
  void* allocNext() {
    void* p = touch(heap_.alloc(mixedSizes()[nextSize_]));
    nextSize_ = (nextSize_ + 1) & kTableMask;
    return p;
  }
  const Heap& heap_;
  std::vector<void*> slots_;
  std::vector<uint32_t> order_;
  size_t nextSize_ = 0;
  size_t nextOrder_ = 0;
};

// (f): a frame: 2000 short-lived blocks allocated while the frame runs and all freed
// at its end, while 8 of 512 long-lived blocks (64 bytes to 4 KiB) are replaced.
class FrameWork {
 public:
  static constexpr size_t kShortLived = 2000;
  static constexpr size_t kLongLived = 512;
  static constexpr size_t kReplacedPerFrame = 8;
  static constexpr size_t kItems = kShortLived + kReplacedPerFrame;
  explicit FrameWork(const Heap& heap) : heap_(heap), frame_(kShortLived), longLived_(kLongLived) {
    for (void*& block : longLived_) block = allocLongLived();
  }
  ~FrameWork() {
    for (void* block : longLived_) heap_.release(block);
  }
  void round() {
    const std::vector<uint32_t>& sizes = frameSizes();
    const size_t replaceEvery = kShortLived / kReplacedPerFrame;
    for (size_t i = 0; i < kShortLived; ++i) {
      frame_[i] = touch(heap_.alloc(sizes[nextSize_]));
      nextSize_ = (nextSize_ + 1) & kTableMask;
      if (i % replaceEvery == 0) {
        heap_.release(longLived_[oldest_]);
        longLived_[oldest_] = allocLongLived();
        oldest_ = (oldest_ + 1) % kLongLived;
      }
    }
    for (void* block : frame_) heap_.release(block);
  }

 private:
  void* allocLongLived() {
    nextLong_ = nextLong_ * 6364136223846793005ull + 1442695040888963407ull;
    return touch(heap_.alloc(64 + (nextLong_ >> 33) % 4033));
  }
  const Heap& heap_;
  std::vector<void*> frame_;
  std::vector<void*> longLived_;
  size_t nextSize_ = 0;
  size_t oldest_ = 0;
  uint64_t nextLong_ = 1;
};

struct WorkloadInfo {
  const char* name;
  int threads;
};

inline constexpr WorkloadInfo kWorkloads[] = {
    {"a_batch_1_thread", 1}, {"b_batch_2_threads", 2}, {"c_handoff", 2},
    {"d_realloc_growth", 1}, {"e_mixed_sizes", 1},     {"f_frames", 1},
};

}  // namespace bench
