#pragma once
// ReceptionQueue: the 512 slots where the reception threads leave DataNets for the
// application, shared by both roles and first-in first-out per role, with the
// counters the report shows. Each DataNet is stored with the serial number of the
// connection it came from, and the queue keeps how many each connection has
// waiting, so that one connection that sends faster than the application polls
// can be held to its share and cannot take the slots the others need. One spin
// lock guards slots, counters and that table; a consumer may sleep until
// something arrives.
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

  // The fewest waiting DataNets a connection may always hold, however many share
  // the queue.
  static constexpr int kMinShare = 32;

  enum class Push { Stored, Full, OverShare };

  // The share of the slots one of `connections` connections of a role may hold.
  static int shareOf(int connections);

  // Stores a DataNet that came from connection `serial` for its role. Nothing is
  // stored, and the role's drop count grows, when that connection already has
  // `share` DataNets waiting (OverShare) or when every slot is taken (Full:
  // *firstDrop tells whether this drop starts a run of them, so one message per
  // run is enough).
  Push push(const ReceivedDataNet& item, uint64_t serial, int share, bool* firstDrop);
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
    uint64_t serial = 0;  // the connection it came from
    uint32_t state = 0;   // 1 = not yet handled by the application
  };
  // Waiting DataNets of one connection. Every listed connection has at least one
  // in a slot, so kSlots entries always suffice.
  struct Holder {
    uint64_t serial;
    int waiting;
  };
  struct Fifo {
    int16_t slots[kSlots];
    int head = 0;
    int count = 0;
  };

  bool tryPop(int role, ReceivedDataNet& out);
  int pickRole(int role) const;
  // The entry of `serial` in holders_, or -1.
  int findHolder(uint64_t serial) const;
  // One DataNet of `serial` left its slot.
  void releaseHold(uint64_t serial);

  SpinLock lock_;
  Slot* slots_;
  int16_t freeSlots_[kSlots];
  int freeCount_ = kSlots;
  Fifo fifo_[2];
  QueueCounters counters_[2];
  bool dropping_[2] = {false, false};
  uint64_t nextSequence_ = 0;
  Holder holders_[kSlots];
  int holderCount_ = 0;

  // Sleeping consumers; only touched when someone waits.
  std::atomic<int> sleepers_{0};
  std::mutex arrivalMutex_;
  std::condition_variable arrival_;
};

}  // namespace Halvex
