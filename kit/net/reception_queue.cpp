#include "net/reception_queue.h"

#include <SDL3/SDL_mutex.h>
#include <SDL3/SDL_timer.h>

#include <chrono>
#include <new>

#include "core/memory.h"

namespace Halvex {

namespace {
int roleIndex(int role) { return role == NR_SERVER ? 1 : 0; }
// What a consumer waits for: 0 the client role, 1 the server role, 2 either.
int waitIndex(int role) { return role == NR_SERVER ? 1 : role == NR_CLIENT ? 0 : 2; }
// Evictions one push may cause at most (each frees a slot and at least 16 bytes;
// a byte shortfall of a largest frame may take many small ones).
constexpr int kMaxEvictions = ReceptionQueue::kSlots;
}  // namespace

ReceptionQueue::ReceptionQueue() {
  slots_ = static_cast<Slot*>(memAlloc(sizeof(Slot) * kSlots, MC_NET));
  if (slots_) {
    for (int i = 0; i < kSlots; ++i) new (&slots_[i]) Slot();
  }
  for (SDL_Semaphore*& arrival : arrival_) arrival = SDL_CreateSemaphore(0);
  reset();
}

ReceptionQueue::~ReceptionQueue() {
  discardAll();
  memFree(slots_);
  for (SDL_Semaphore* arrival : arrival_) {
    if (arrival) SDL_DestroySemaphore(arrival);
  }
}

void ReceptionQueue::reset() {
  SpinGuard guard(lock_);
  freeCount_ = slots_ ? kSlots : 0;
  for (int i = 0; i < kSlots; ++i) freeSlots_[i] = static_cast<int16_t>(kSlots - 1 - i);
  for (int r = 0; r < 2; ++r) {
    fifo_[r].head = 0;
    fifo_[r].count = 0;
    counters_[r] = QueueCounters();
    dropping_[r] = false;
    live_[r] = 0;
  }
  nextSequence_ = 0;
  memberCount_ = 0;
  byteLimit_ = kDefaultByteLimit;
}

int ReceptionQueue::shareOf(int connections) { return connections <= 1 ? kSlots : kSlots / connections; }

int ReceptionQueue::slotShare() const { return shareOf(live_[0] + live_[1]); }

uint64_t ReceptionQueue::byteShare(int role) const {
  const int n = live_[role];
  return n <= 1 ? byteLimit_ : byteLimit_ / static_cast<uint64_t>(n);
}

int ReceptionQueue::findMember(uint64_t serial) const {
  for (int i = 0; i < memberCount_; ++i) {
    if (members_[i].serial == serial) return i;
  }
  return -1;
}

void ReceptionQueue::addConnection(uint64_t serial, int role) {
  SpinGuard guard(lock_);
  const int r = roleIndex(role);
  int at = findMember(serial);
  if (at >= 0 && members_[at].live) return;
  if (at < 0) {
    if (memberCount_ >= kMembers || live_[0] + live_[1] >= kMaxConnections) return;
    at = memberCount_++;
    members_[at] = Member{serial, r, false, 0, 0};
  }
  members_[at].live = true;
  members_[at].role = r;
  ++live_[r];
}

void ReceptionQueue::removeConnection(uint64_t serial) {
  SpinGuard guard(lock_);
  const int at = findMember(serial);
  if (at < 0 || !members_[at].live) return;
  members_[at].live = false;
  --live_[members_[at].role];
  if (members_[at].waiting == 0) members_[at] = members_[--memberCount_];
}

void ReceptionQueue::setByteLimit(uint64_t bytes) {
  SpinGuard guard(lock_);
  byteLimit_ = bytes < kDataNetMaxFrameBytes ? kDataNetMaxFrameBytes : bytes;
}

void ReceptionQueue::releaseHold(uint64_t serial, uint64_t bytes) {
  const int at = findMember(serial);
  if (at < 0) return;
  Member& m = members_[at];
  --m.waiting;
  m.bytes -= bytes;
  if (m.waiting == 0 && !m.live) members_[at] = members_[--memberCount_];
}

int ReceptionQueue::findVictim(int role, uint64_t except) const {
  int best = -1;
  uint64_t bestExcess = 0;
  const int slots = slotShare();
  const uint64_t bytes = role >= 0 ? byteShare(role) : 0;
  for (int i = 0; i < memberCount_; ++i) {
    const Member& m = members_[i];
    if (m.serial == except || m.waiting == 0) continue;
    uint64_t excess;
    if (role < 0) {
      const int part = m.live ? slots : 0;
      if (m.waiting <= part) continue;
      excess = static_cast<uint64_t>(m.waiting - part);
    } else {
      if (m.role != role) continue;
      const uint64_t part = m.live ? bytes : 0;
      if (m.bytes <= part) continue;
      excess = m.bytes - part;
    }
    if (excess > bestExcess) {
      bestExcess = excess;
      best = i;
    }
  }
  return best;
}

void ReceptionQueue::evictNewest(int at, void** freed, int* freedCount) {
  const uint64_t serial = members_[at].serial;
  Fifo& fifo = fifo_[members_[at].role];
  for (int k = fifo.count - 1; k >= 0; --k) {
    const int pos = (fifo.head + k) % kSlots;
    const int16_t index = fifo.slots[pos];
    if (slots_[index].serial != serial) continue;
    // Those after it move up one place.
    for (int j = k + 1; j < fifo.count; ++j) fifo.slots[(fifo.head + j - 1) % kSlots] = fifo.slots[(fifo.head + j) % kSlots];
    --fifo.count;
    Slot& slot = slots_[index];
    const int r = members_[at].role;
    freed[(*freedCount)++] = slot.item.block;
    counters_[r].bytes -= slot.bytes;
    counters_[r].waiting = fifo.count;
    ++counters_[r].dropped;
    releaseHold(serial, slot.bytes);
    slot.item = ReceivedDataNet();
    slot.state = 0;
    freeSlots_[freeCount_++] = index;
    return;
  }
}

ReceptionQueue::Push ReceptionQueue::push(const ReceivedDataNet& item, uint64_t serial, uint64_t bytes,
                                          PushNote* note) {
  const int role = roleIndex(item.role);
  *note = PushNote();
  void* freed[kMaxEvictions];
  int freedCount = 0;
  Push result = Push::Stored;
  {
    SpinGuard guard(lock_);
    int member = findMember(serial);
    const bool live = member >= 0 && members_[member].live;
    const int share = slotShare();
    note->share = share;
    // A share of every slot is no limit: the queue being full says it all.
    if (live && share < kSlots && members_[member].waiting >= share) {
      ++counters_[role].dropped;
      return Push::OverShare;
    }
    // Room first in slots, then in the role's bytes; only a connection within its
    // part may have others' DataNets beyond their part make room for it.
    const bool withinBytes = live && members_[member].bytes + bytes <= byteShare(role);
    while (freeCount_ == 0 && live && freedCount < kMaxEvictions) {
      const int victim = findVictim(-1, serial);
      if (victim < 0) break;
      evictNewest(victim, freed, &freedCount);
    }
    while (freeCount_ > 0 && counters_[role].bytes + bytes > byteLimit_ && withinBytes &&
           freedCount < kMaxEvictions) {
      const int victim = findVictim(role, serial);
      if (victim < 0) break;
      evictNewest(victim, freed, &freedCount);
    }
    note->evicted = freedCount;
    member = findMember(serial);  // evictions may have moved the table
    if (freeCount_ == 0 || counters_[role].bytes + bytes > byteLimit_) {
      ++counters_[role].dropped;
      note->firstDrop = !dropping_[role];
      dropping_[role] = true;
      result = Push::Full;
    } else {
      dropping_[role] = false;
      if (member < 0) {
        // A connection the queue was not told of (it never logged in, or the
        // table is full) holds no part: it is counted all the same.
        if (memberCount_ < kMembers) {
          member = memberCount_++;
          members_[member] = Member{serial, role, false, 0, 0};
        }
      }
      if (member >= 0) {
        ++members_[member].waiting;
        members_[member].bytes += bytes;
      }
      const int16_t index = freeSlots_[--freeCount_];
      Slot& slot = slots_[index];
      slot.item = item;
      slot.sequence = nextSequence_++;
      slot.serial = member >= 0 ? serial : 0;
      slot.bytes = bytes;
      slot.state = 1;
      Fifo& fifo = fifo_[role];
      fifo.slots[(fifo.head + fifo.count) % kSlots] = index;
      ++fifo.count;
      QueueCounters& c = counters_[role];
      c.waiting = fifo.count;
      c.bytes += bytes;
      if (fifo.count - 1 > c.highest) c.highest = fifo.count - 1;
    }
  }
  for (int i = 0; i < freedCount; ++i) memFree(freed[i]);
  if (result == Push::Stored) wakeConsumers(role);
  return result;
}

// The fifo to take from: the given role's, or for NR_ANY the one whose head is older.
int ReceptionQueue::pickRole(int role) const {
  if (role == NR_CLIENT || role == NR_SERVER) return fifo_[role].count > 0 ? role : -1;
  const bool client = fifo_[0].count > 0;
  const bool server = fifo_[1].count > 0;
  if (client && server) {
    return slots_[fifo_[0].slots[fifo_[0].head]].sequence <
                   slots_[fifo_[1].slots[fifo_[1].head]].sequence
               ? 0
               : 1;
  }
  return client ? 0 : (server ? 1 : -1);
}

int ReceptionQueue::takeLocked(int role, ReceivedDataNet* out, int max) {
  int taken = 0;
  while (taken < max) {
    const int r = pickRole(role);
    if (r < 0) break;
    Fifo& fifo = fifo_[r];
    const int16_t index = fifo.slots[fifo.head];
    fifo.head = (fifo.head + 1) % kSlots;
    --fifo.count;
    Slot& slot = slots_[index];
    QueueCounters& c = counters_[r];
    c.waiting = fifo.count;
    c.bytes -= slot.bytes;
    out[taken++] = slot.item;
    releaseHold(slot.serial, slot.bytes);
    slot.item = ReceivedDataNet();
    slot.state = 0;
    freeSlots_[freeCount_++] = index;
  }
  return taken;
}

void ReceptionQueue::wakeConsumers(int r) {
  // The DataNet stored under the spin lock must be seen before the counts are read
  // (a consumer is counted before it looks at the slots), or both may miss the other.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (const int w : {r, 2}) {
    const int waiting = waiting_[w].load();
    if (waiting <= 0 || !arrival_[w]) continue;
    // No more wake-ups pending than consumers counted: a spare one only sends a
    // consumer round once more, but they need not pile up.
    if (SDL_GetSemaphoreValue(arrival_[w]) < static_cast<Uint32>(waiting)) SDL_SignalSemaphore(arrival_[w]);
  }
}

int ReceptionQueue::popBatch(int role, ReceivedDataNet* out, int max, int timeoutMs) {
  if (max <= 0) return 0;
  {
    SpinGuard guard(lock_);
    const int taken = takeLocked(role, out, max);
    if (taken > 0 || timeoutMs <= 0) return taken;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const int w = waitIndex(role);
  int taken = 0;
  for (;;) {
    // Counted before the slots are looked at: a DataNet stored after that look
    // sees the count and signals (wakeConsumers); a signal given before the wait
    // below is kept by the semaphore, so none is lost.
    waiting_[w].fetch_add(1);
    {
      SpinGuard guard(lock_);
      taken = takeLocked(role, out, max);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (taken > 0 || left <= 0) {
      waiting_[w].fetch_sub(1);
      break;
    }
    if (arrival_[w]) SDL_WaitSemaphoreTimeout(arrival_[w], static_cast<Sint32>(left));
    else SDL_Delay(1);  // no semaphore could be had: look again shortly
    waiting_[w].fetch_sub(1);
  }
  return taken;
}

void ReceptionQueue::countDrop(int role) {
  SpinGuard guard(lock_);
  ++counters_[roleIndex(role)].dropped;
}

QueueCounters ReceptionQueue::counters(int role) {
  SpinGuard guard(lock_);
  return counters_[roleIndex(role)];
}

int ReceptionQueue::discardAll() {
  if (!slots_) return 0;
  int freed = 0;
  SpinGuard guard(lock_);
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.state != 1) continue;
    memFree(slot.item.block);
    slot.item = ReceivedDataNet();
    slot.state = 0;
    ++freed;
  }
  freeCount_ = kSlots;
  for (int i = 0; i < kSlots; ++i) freeSlots_[i] = static_cast<int16_t>(kSlots - 1 - i);
  for (Fifo& fifo : fifo_) {
    fifo.head = 0;
    fifo.count = 0;
  }
  for (QueueCounters& c : counters_) {
    c.waiting = 0;
    c.bytes = 0;
  }
  // Connections that have left are forgotten; the others hold nothing now.
  int kept = 0;
  for (int i = 0; i < memberCount_; ++i) {
    if (!members_[i].live) continue;
    members_[kept] = members_[i];
    members_[kept].waiting = 0;
    members_[kept].bytes = 0;
    ++kept;
  }
  memberCount_ = kept;
  return freed;
}

}  // namespace Halvex
