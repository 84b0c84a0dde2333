#pragma once
// The kit's spin lock (an atomic exchange of 1, a processor pause while it reads
// 1, released by storing 0). Locks in the kit are held for a few dozen
// instructions at a time, so spinning is cheaper than sleeping; it needs no
// constructor, so the allocator can use it before main.
#include <atomic>
#include <cstdint>

namespace Halvex {

class SpinLock {
 public:
  constexpr SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() {
    while (state_.exchange(1, std::memory_order_acquire) != 0) {
      while (state_.load(std::memory_order_relaxed) != 0) cpuPause();
    }
  }
  void unlock() { state_.store(0, std::memory_order_release); }

 private:
  static void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::atomic<uint32_t> state_{0};
};

class SpinGuard {
 public:
  explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinGuard() { lock_.unlock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace Halvex
