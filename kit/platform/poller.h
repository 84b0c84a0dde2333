#pragma once
// A readiness loop over many sockets behind one portable interface: a thread waits
// until any registered socket can be read or written (or has failed), and another
// thread can wake it early. On Linux this is epoll with an eventfd for waking.
//
// Threads: one thread waits; registering, changing, removing and waking may come
// from any thread.
#include <cstdint>

#include "platform/sockets.h"

namespace Halvex::platform {

// The loop's operating-system handles; closed when `queue` is -1.
struct PollerHandle {
  intptr_t queue = -1;
  intptr_t wake = -1;
};

// What one socket is ready for; `token` is the value it was registered with.
struct PollerEvent {
  void* token;
  bool readable;  // data, a pending connection, or the peer's close
  bool writable;
  bool failed;    // the connection broke (reading tells how)
};

bool pollerOpen(PollerHandle* poller);
void pollerClose(PollerHandle* poller);

// Starts watching `socket` for reading and, when `writes` is set, for writing.
bool pollerAdd(const PollerHandle& poller, SocketHandle socket, void* token, bool reads, bool writes);
// Changes what a watched socket is waited for.
bool pollerChange(const PollerHandle& poller, SocketHandle socket, void* token, bool reads, bool writes);
// Stops watching `socket` (harmless when it is not watched).
void pollerRemove(const PollerHandle& poller, SocketHandle socket);

// Waits up to timeoutMs for ready sockets and stores at most `capacity` of them.
// Returns how many were stored (0 on timeout or after a wake-up), -1 on failure.
int pollerWait(const PollerHandle& poller, PollerEvent* events, int capacity, int timeoutMs);
// Makes a current or the next pollerWait return at once.
void pollerWake(const PollerHandle& poller);

}  // namespace Halvex::platform
