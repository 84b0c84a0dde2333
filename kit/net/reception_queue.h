#pragma once
// ReceptionQueue: the 512 slots where the reception threads leave DataNets for the
// application, shared by both roles and first-in first-out per role, with the
// counters the report shows.
//
// Fairness: the queue knows the logged-in connections of both roles, and each
// DataNet is stored with the serial number of the connection it came from.
// Every logged-in connection may hold its share of the slots, 512 divided by the
// number of logged-in connections of both roles (so the shares never add up past
// the slots), and no more: what it sends beyond it is dropped. Bytes are bounded
// as well: the DataNets of one role may hold at most the byte limit together, and
// every connection is guaranteed the byte limit divided by the logged-in
// connections of its role; a DataNet beyond that part is stored only while the
// role's bytes have room. When a connection within its part finds no room (the
// slots or bytes are taken by connections beyond their part, or by connections
// that have left), the newest DataNets of those are dropped to make it.
//
// One spin lock guards slots, counters and the connection table; a consumer may
// sleep until something arrives.
#include <atomic>
#include <cstdint>

#include "core/cmem_allocator.h"
#include "core/spin_lock.h"
#include "net/datanet.h"

struct SDL_Semaphore;

namespace Halvex {

// Reception counters of one role.
struct QueueCounters {
  int32_t waiting = 0;   // DataNets not yet taken by the application
  int32_t highest = -1;  // highest slot position reached (population - 1)
  int32_t dropped = 0;   // DataNets dropped, for any reason
  uint64_t bytes = 0;    // frame bytes (header and payload) of the DataNets waiting
};

class ReceptionQueue : public CMemAllocator {
 public:
  static constexpr int kSlots = 512;
  // Logged-in connections the queue tells apart: every client of a server and
  // the client role's link.
  static constexpr int kMaxConnections = 256;
  // Room for one DataNet of the largest size from each of 64 connections (the
  // default client limit), so each one's guaranteed part holds one.
  static constexpr uint64_t kDefaultByteLimit = 64ull * kDataNetMaxFrameBytes;

  ReceptionQueue();
  ~ReceptionQueue();
  ReceptionQueue(const ReceptionQueue&) = delete;
  ReceptionQueue& operator=(const ReceptionQueue&) = delete;

  enum class Push { Stored, Full, OverShare };

  // What a push did besides its result.
  struct PushNote {
    bool firstDrop = false;  // Full: this drop starts a run of them
    int share = 0;           // the connection's share of the slots
    int evicted = 0;         // DataNets of others dropped to make room
  };

  // The share of the slots of one of `connections` logged-in connections.
  static int shareOf(int connections);

  // A connection of `role` logged in / left. A connection that has left keeps
  // its DataNets waiting, but no part of the queue.
  void addConnection(uint64_t serial, int role);
  void removeConnection(uint64_t serial);
  // Bytes the DataNets of one role may hold together (at least one largest frame).
  void setByteLimit(uint64_t bytes);

  // Stores a DataNet of `bytes` frame bytes that came from connection `serial`
  // for its role. Nothing is stored, and the role's drop count grows, when that
  // connection already holds its share of the slots (OverShare) or when no room
  // can be had (Full).
  Push push(const ReceivedDataNet& item, uint64_t serial, uint64_t bytes, PushNote* note);
  // Takes up to `max` of the oldest DataNets of `role` (NR_ANY: of either role,
  // oldest first), waiting up to timeoutMs for the first. How many were taken.
  int popBatch(int role, ReceivedDataNet* out, int max, int timeoutMs);
  bool pop(int role, ReceivedDataNet& out, int timeoutMs) { return popBatch(role, &out, 1, timeoutMs) == 1; }
  // Counts a DataNet dropped before it reached the queue.
  void countDrop(int role);
  QueueCounters counters(int role);
  // Frees every DataNet still waiting; returns how many there were.
  int discardAll();
  // Back to empty with zero counters, no connections and the default byte limit.
  void reset();

 private:
  struct Slot {
    ReceivedDataNet item;
    uint64_t sequence = 0;
    uint64_t serial = 0;  // the connection it came from
    uint64_t bytes = 0;
    uint32_t state = 0;   // 1 = not yet handled by the application
  };
  // A logged-in connection, or one that has left with DataNets still waiting.
  struct Member {
    uint64_t serial;
    int role;
    bool live;
    int waiting;
    uint64_t bytes;
  };
  struct Fifo {
    int16_t slots[kSlots];
    int head = 0;
    int count = 0;
  };
  static constexpr int kMembers = kSlots + kMaxConnections;

  int takeLocked(int role, ReceivedDataNet* out, int max);
  int pickRole(int role) const;
  int findMember(uint64_t serial) const;
  int slotShare() const;
  uint64_t byteShare(int role) const;
  // One DataNet of member `at` left its slot; members that have left and hold
  // nothing more are forgotten.
  void releaseHold(uint64_t serial, uint64_t bytes);
  // The member (not `except`) furthest beyond its part in slots (role < 0) or in
  // the bytes of `role`; -1 when none is beyond it.
  int findVictim(int role, uint64_t except) const;
  // Drops the newest DataNet of member `at`; its block joins `freed`.
  void evictNewest(int at, void** freed, int* freedCount);

  SpinLock lock_;
  Slot* slots_;
  int16_t freeSlots_[kSlots];
  int freeCount_ = kSlots;
  Fifo fifo_[2];
  QueueCounters counters_[2];
  bool dropping_[2] = {false, false};
  uint64_t nextSequence_ = 0;
  Member members_[kMembers];
  int memberCount_ = 0;
  int live_[2] = {0, 0};
  uint64_t byteLimit_ = kDefaultByteLimit;

  // Wakes the consumers waiting for a DataNet of role index `r` (or of either
  // role), if any; costs a fence otherwise.
  void wakeConsumers(int r);

  // Consumers waiting, by what they wait for (the client role, the server role,
  // either), each counted from before it looks at the slots until it is done
  // waiting, and the semaphores they sleep on: a woken consumer touches no lock
  // on its way out.
  std::atomic<int> waiting_[3] = {};
  SDL_Semaphore* arrival_[3] = {};
};

}  // namespace Halvex
