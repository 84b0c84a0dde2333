#pragma once
// NoticeLimiter: keeps a kind of message that a peer can cause at will (a refused
// connection, a dropped DataNet, a send to a client that has just left) from
// flooding the log. The first few of each second are printed in full; the rest
// are only counted, and the count is printed once the second is over.
//
// Threads: any; a spin lock keeps the counts whole.
#include <cstdint>

#include "core/spin_lock.h"

namespace Halvex {

class NoticeLimiter {
 public:
  static constexpr int kFullPerWindow = 10;
  static constexpr uint64_t kWindowMs = 1000;

  explicit NoticeLimiter(int fullPerWindow = kFullPerWindow) : full_(fullPerWindow) {}
  NoticeLimiter(const NoticeLimiter&) = delete;
  NoticeLimiter& operator=(const NoticeLimiter&) = delete;

  // Forgets everything; `fullPerWindow` notices of each window are printed in full.
  void reset(int fullPerWindow) {
    SpinGuard guard(lock_);
    full_ = fullPerWindow;
    windowStart_ = 0;
    printed_ = 0;
    held_ = 0;
  }
  // True when a notice at nowMs may be printed in full; otherwise it is counted.
  bool admit(uint64_t nowMs) {
    SpinGuard guard(lock_);
    roll(nowMs);
    if (printed_ < full_) {
      ++printed_;
      return true;
    }
    ++held_;
    return false;
  }
  // The notices held back in a window that is over (0 when none), forgotten once
  // taken.
  int takeHeld(uint64_t nowMs) {
    SpinGuard guard(lock_);
    if (held_ == 0 || nowMs < windowStart_ + kWindowMs) return 0;
    const int held = held_;
    held_ = 0;
    roll(nowMs);
    return held;
  }
  // Held notices regardless of the window (for the last summary at shutdown).
  int takeAllHeld() {
    SpinGuard guard(lock_);
    const int held = held_;
    held_ = 0;
    return held;
  }

 private:
  void roll(uint64_t nowMs) {
    if (nowMs < windowStart_ + kWindowMs) return;
    if (held_ > 0) return;  // the count of the old window is printed first
    windowStart_ = nowMs;
    printed_ = 0;
  }

  SpinLock lock_;
  int full_;
  uint64_t windowStart_ = 0;
  int printed_ = 0;
  int held_ = 0;
};

}  // namespace Halvex
