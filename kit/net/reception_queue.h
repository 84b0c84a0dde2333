#pragma once
// ReceptionQueue: the 512 slots where the reception threads leave DataNets for the
// application, shared by both roles and first-in first-out per role, with the
// counters the report shows. One spin lock guards slots and counters; a consumer
// may sleep until something arrives.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/cmem_allocator.h"
#include "core/spin_lock.h"
#include "net/datanet.h"

namespace Halvex {

// Reception counters of one role.
struct QueueCounters {
  int32_t waiting = 0;   // DataNets not yet taken by the application
  int32_t highest = -1;  // highest slot position reached (population - 1)
  int32_t dropped = 0;   // DataNets dropped, for any reason
};

class ReceptionQueue : public CMemAllocator {
 public:
  static constexpr int kSlots = 512;

  ReceptionQueue();
  ~ReceptionQueue();
  ReceptionQueue(const ReceptionQueue&) = delete;
  ReceptionQueue& operator=(const ReceptionQueue&) = delete;

  // Stores a DataNet for its role. False when every slot is taken: then nothing is
  // stored, the role's drop count grows, and *firstDrop tells whether this drop
  // starts a run of drops (so one message per run is enough).
  bool push(const ReceivedDataNet& item, bool* firstDrop);
  // Takes the oldest DataNet of `role` (NR_ANY: of either role), waiting up to
  // timeoutMs for one. False when there is none.
  bool pop(int role, ReceivedDataNet& out, int timeoutMs);
  // Counts a DataNet dropped before it reached the queue.
  void countDrop(int role);
  QueueCounters counters(int role);
  // Frees every DataNet still waiting; returns how many there were.
  int discardAll();
  // Back to empty with zero counters.
  void reset();

 private:
  struct Slot {
    ReceivedDataNet item;
    uint64_t sequence = 0;
    uint32_t state = 0;  // 1 = not yet handled by the application
  };
  struct Fifo {
    int16_t slots[kSlots];
    int head = 0;
    int count = 0;
  };

  bool tryPop(int role, ReceivedDataNet& out);
  int pickRole(int role) const;

  SpinLock lock_;
  Slot* slots_;
  int16_t freeSlots_[kSlots];
  int freeCount_ = kSlots;
  Fifo fifo_[2];
  QueueCounters counters_[2];
  bool dropping_[2] = {false, false};
  uint64_t nextSequence_ = 0;

  // Sleeping consumers; only touched when someone waits.
  std::atomic<int> sleepers_{0};
  std::mutex arrivalMutex_;
  std::condition_variable arrival_;
};

}  // namespace Halvex
