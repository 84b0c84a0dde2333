#include "net/reception_queue.h"

#include <chrono>
#include <new>

#include "core/memory.h"

namespace Halvex {


ReceptionQueue::ReceptionQueue() {
  slots_ = static_cast<Slot*>(memAlloc(sizeof(Slot) * kSlots, MC_NET));
  if (slots_) {
    for (int i = 0; i < kSlots; ++i) new (&slots_[i]) Slot();
  }
  reset();
}

ReceptionQueue::~ReceptionQueue() {
  discardAll();
  memFree(slots_);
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
  }
  nextSequence_ = 0;
  holderCount_ = 0;
}

int ReceptionQueue::shareOf(int connections) {
  if (connections <= 1) return kSlots;
  const int share = kSlots / connections;
  return share < kMinShare ? kMinShare : share;
}

int ReceptionQueue::findHolder(uint64_t serial) const {
  for (int i = 0; i < holderCount_; ++i) {
    if (holders_[i].serial == serial) return i;
  }
  return -1;
}

void ReceptionQueue::releaseHold(uint64_t serial) {
  const int at = findHolder(serial);
  if (at < 0) return;
  if (--holders_[at].waiting > 0) return;
  holders_[at] = holders_[--holderCount_];
}

ReceptionQueue::Push ReceptionQueue::push(const ReceivedDataNet& item, uint64_t serial, int share,
                                          bool* firstDrop) {
  const int role = item.role == NR_SERVER ? 1 : 0;
  *firstDrop = false;
  {
    SpinGuard guard(lock_);
    int holder = findHolder(serial);
    // A share of every slot is no limit: the queue being full says it all.
    if (share < kSlots && holder >= 0 && holders_[holder].waiting >= share) {
      ++counters_[role].dropped;
      return Push::OverShare;
    }
    if (freeCount_ == 0) {
      ++counters_[role].dropped;
      *firstDrop = !dropping_[role];
      dropping_[role] = true;
      return Push::Full;
    }
    dropping_[role] = false;
    if (holder < 0) {
      holder = holderCount_++;
      holders_[holder] = Holder{serial, 0};
    }
    ++holders_[holder].waiting;
    const int16_t index = freeSlots_[--freeCount_];
    Slot& slot = slots_[index];
    slot.item = item;
    slot.sequence = nextSequence_++;
    slot.serial = serial;
    slot.state = 1;
    Fifo& fifo = fifo_[role];
    fifo.slots[(fifo.head + fifo.count) % kSlots] = index;
    ++fifo.count;
    QueueCounters& c = counters_[role];
    c.waiting = fifo.count;
    if (fifo.count - 1 > c.highest) c.highest = fifo.count - 1;
  }
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> wake(arrivalMutex_);
    arrival_.notify_all();
  }
  return Push::Stored;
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

bool ReceptionQueue::tryPop(int role, ReceivedDataNet& out) {
  SpinGuard guard(lock_);
  const int r = pickRole(role);
  if (r < 0) return false;
  Fifo& fifo = fifo_[r];
  const int16_t index = fifo.slots[fifo.head];
  fifo.head = (fifo.head + 1) % kSlots;
  --fifo.count;
  counters_[r].waiting = fifo.count;
  Slot& slot = slots_[index];
  out = slot.item;
  releaseHold(slot.serial);
  slot.item = ReceivedDataNet();
  slot.state = 0;
  freeSlots_[freeCount_++] = index;
  return true;
}

bool ReceptionQueue::pop(int role, ReceivedDataNet& out, int timeoutMs) {
  if (tryPop(role, out)) return true;
  if (timeoutMs <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> sleep(arrivalMutex_);
  sleepers_.fetch_add(1);
  bool found = false;
  for (;;) {
    found = tryPop(role, out);
    if (found || std::chrono::steady_clock::now() >= deadline) break;
    // Short naps: a wake-up that slips between the check and the wait costs little.
    arrival_.wait_for(sleep, std::chrono::milliseconds(5));
  }
  sleepers_.fetch_sub(1);
  return found;
}

void ReceptionQueue::countDrop(int role) {
  SpinGuard guard(lock_);
  ++counters_[role == NR_SERVER ? 1 : 0].dropped;
}

QueueCounters ReceptionQueue::counters(int role) {
  SpinGuard guard(lock_);
  return counters_[role == NR_SERVER ? 1 : 0];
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
  for (QueueCounters& c : counters_) c.waiting = 0;
  holderCount_ = 0;
  return freed;
}

}  // namespace Halvex
