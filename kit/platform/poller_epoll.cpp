// The readiness loop on Linux: level-triggered epoll, woken through an eventfd
// registered with a null token.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/poller.h"

namespace Halvex::platform {

namespace {

// The most readiness events one wait takes; the stack array in pollerWait has this many slots.
constexpr int kBatch = 128;

uint32_t maskOf(bool reads, bool writes) {
  // EPOLLRDHUP goes with reads, so the peer's half-close wakes a reader. No EPOLLET is set, so
  // readiness stays level-triggered.
  return (reads ? EPOLLIN | EPOLLRDHUP : 0u) | (writes ? EPOLLOUT : 0u);
}

// The token goes into data.ptr and epoll_wait hands it back unchanged. A null token marks the wake
// descriptor, so a socket added with a null token would have its events drained as wakes.
bool control(const PollerHandle& poller, int op, SocketHandle socket, void* token, uint32_t mask) {
  epoll_event event{};
  event.events = mask;
  event.data.ptr = token;
  return ::epoll_ctl(static_cast<int>(poller.queue), op, static_cast<int>(socket), &event) == 0;
}

}  // namespace

bool pollerOpen(PollerHandle* poller) {
  const int queue = ::epoll_create1(EPOLL_CLOEXEC);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  PollerHandle opened{queue, wake};
  // A failed step closes whichever descriptors were opened and leaves *poller untouched.
  if (queue < 0 || wake < 0 || !control(opened, EPOLL_CTL_ADD, wake, nullptr, EPOLLIN)) {
    if (queue >= 0) ::close(queue);
    if (wake >= 0) ::close(wake);
    return false;
  }
  *poller = opened;
  return true;
}

void pollerClose(PollerHandle* poller) {
  if (poller->queue >= 0) ::close(static_cast<int>(poller->queue));
  if (poller->wake >= 0) ::close(static_cast<int>(poller->wake));
  *poller = PollerHandle();
}

bool pollerAdd(const PollerHandle& poller, SocketHandle socket, void* token, bool reads, bool writes) {
  return control(poller, EPOLL_CTL_ADD, socket, token, maskOf(reads, writes));
}

bool pollerChange(const PollerHandle& poller, SocketHandle socket, void* token, bool reads, bool writes) {
  return control(poller, EPOLL_CTL_MOD, socket, token, maskOf(reads, writes));
}

void pollerRemove(const PollerHandle& poller, SocketHandle socket) {
  epoll_event unused{};
  ::epoll_ctl(static_cast<int>(poller.queue), EPOLL_CTL_DEL, static_cast<int>(socket), &unused);
}

int pollerWait(const PollerHandle& poller, PollerEvent* events, int capacity, int timeoutMs) {
  epoll_event ready[kBatch];
  // Each call takes at most min(capacity, 128) events. A capacity of zero or less makes epoll_wait
  // fail, and the call then returns -1.
  const int wanted = capacity < kBatch ? capacity : kBatch;
  int n;
  do {
    // A signal restarts the wait with the full timeout again.
    n = ::epoll_wait(static_cast<int>(poller.queue), ready, wanted, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  int stored = 0;
  for (int i = 0; i < n; ++i) {
    // Drains the eventfd until read fails on the empty counter. Without this, level triggering
    // would report it again at once. Wakes are not stored, so the result can be 0 before the
    // timeout.
    if (!ready[i].data.ptr) {
      uint64_t count;
      while (::read(static_cast<int>(poller.wake), &count, sizeof(count)) > 0) {
      }
      continue;
    }
    const uint32_t mask = ready[i].events;
    // A hangup counts as readable, so the reader meets end of stream through its own read. Errors
    // are reported apart.
    events[stored++] = PollerEvent{ready[i].data.ptr, (mask & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) != 0,
                                   (mask & EPOLLOUT) != 0, (mask & EPOLLERR) != 0};
  }
  return stored;
}

void pollerWake(const PollerHandle& poller) {
  const uint64_t one = 1;
  // Each write adds 1 to the counter, so several wakes before one wait collapse into one
  // readiness.
  [[maybe_unused]] const ssize_t rc = ::write(static_cast<int>(poller.wake), &one, sizeof(one));
}

}  // namespace Halvex::platform
