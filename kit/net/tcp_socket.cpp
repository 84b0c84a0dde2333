/*
 * Implements the socket layer declared in tcp_socket.h on top of the platform socket and poller
 * calls. Each opaque type is a small MC_NET block from memAlloc, built with placement new and torn
 * down by an explicit destructor call followed by memFree. A process-wide atomic start count gates
 * listen, accept and connect through started(), and only the quit that takes the count from one to
 * zero cleans up the platform library. Every failure writes its text into a thread_local buffer
 * that tcpLastError returns. Socket sets copy handles into a poll-entry array before each wait and
 * copy readiness back into each socket's ready flag; the poller passes tokens through and copies
 * events over in batches.
 */
#include "net/tcp_socket.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/memory.h"
#include "platform/poller.h"
#include "platform/sockets.h"

namespace Halvex {

// localPort is the bound port of a listener. Accepted sockets copy the listener's port and
// connected sockets keep 0. ready is written only by set waits and set add/remove.
struct TcpSocket {
  platform::SocketHandle handle = platform::kNoSocket;
  uint16_t localPort = 0;
  bool ready = false;
};

struct TcpPoller {
  platform::PollerHandle handle;
};

// sockets and entries are parallel arrays of capacity elements, of which only the first count are
// in use. During a wait, entries[i] stands for sockets[i].
struct TcpSocketSet {
  int capacity = 0;
  int count = 0;
  TcpSocket** sockets = nullptr;
  platform::SocketPollEntry* entries = nullptr;
};

namespace {

// Room for a burst of connections arriving between two turns of the server's loop.
constexpr int kListenBacklog = 256;
// The upper bound tcpSetCreate enforces on a set's capacity.
constexpr int kMaxSetSize = 256;  // what one platform wait takes
constexpr std::size_t kErrorTextSize = 256;

std::atomic<int> gStartCount{0};
// Being thread_local, a failure on one thread never overwrites the text another thread is about to
// read.
thread_local char tLastError[kErrorTextSize] = "";

void setError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts longer texts to 255 characters plus the terminator, so a long message is
  // truncated rather than written past the buffer.
  std::vsnprintf(tLastError, sizeof(tLastError), format, args);
  va_end(args);
}

// The platform's text for its last failure, prefixed with what was being done.
void setPlatformError(const char* action) {
  char text[160];
  platform::socketErrorText(platform::socketLastError(), text, sizeof(text));
  setError("%s: %s", action, text);
}

bool started() {
  if (gStartCount.load(std::memory_order_acquire) > 0) return true;
  setError("the socket layer is not started");
  return false;
}

// Takes ownership of handle: if the block cannot be allocated, the handle is closed here, so the
// caller only has to check for null.
TcpSocket* wrap(platform::SocketHandle handle, uint16_t localPort) {
  void* memory = memAlloc(sizeof(TcpSocket), MC_NET);
  if (!memory) {
    platform::socketClose(handle);
    setError("out of memory for a socket");
    return nullptr;
  }
  TcpSocket* socket = new (memory) TcpSocket();
  socket->handle = handle;
  socket->localPort = localPort;
  return socket;
}

}  // namespace

bool tcpStart() {
  // Only the call that raises the count from 0 runs socketsStartup. If startup fails, that call
  // undoes its own increment, so a later tcpStart tries the startup again.
  if (gStartCount.fetch_add(1, std::memory_order_acq_rel) == 0 && !platform::socketsStartup()) {
    gStartCount.fetch_sub(1, std::memory_order_acq_rel);
    setPlatformError("socket library start");
    return false;
  }
  return true;
}

void tcpQuit() {
  int count = gStartCount.load(std::memory_order_acquire);
  // Decrements only while the count is positive, so an unmatched quit at 0 changes nothing. A
  // failed compare_exchange_weak reloads count and retries. Afterwards count holds the value
  // before this call's decrement, so only count == 1 means this call reached zero.
  while (count > 0 && !gStartCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) platform::socketsCleanup();
}

int tcpStartCount() { return gStartCount.load(std::memory_order_acquire); }

TcpSocket* tcpListen(const char* address, uint16_t port) {
  if (!started()) return nullptr;
  uint16_t bound = 0;
  // bound receives the port actually taken, e.g. a request for port 0 yields the system-chosen
  // port, which tcpLocalPort later reports.
  const platform::SocketHandle handle = platform::socketListen(address, port, kListenBacklog, &bound);
  if (handle == platform::kNoSocket) {
    setPlatformError("listen");
    return nullptr;
  }
  return wrap(handle, bound);
}

uint16_t tcpLocalPort(const TcpSocket* socket) { return socket ? socket->localPort : 0; }

TcpSocket* tcpAccept(TcpSocket* listener) {
  if (!listener || !started()) return nullptr;
  const platform::SocketHandle handle = platform::socketAccept(listener->handle);
  if (handle == platform::kNoSocket) {
    setPlatformError("accept");
    return nullptr;
  }
  return wrap(handle, listener->localPort);
}

TcpSocket* tcpConnect(const char* host, uint16_t port, int timeoutMs) {
  if (!started()) return nullptr;
  if (!host || !host[0]) {
    setError("connect: no host given");
    return nullptr;
  }
  const platform::SocketHandle handle = platform::socketConnect(host, port, timeoutMs);
  if (handle == platform::kNoSocket) {
    setPlatformError("connect");
    return nullptr;
  }
  return wrap(handle, 0);
}

int64_t tcpSend(TcpSocket* socket, const void* data, uint64_t size) {
  if (!socket) {
    setError("send: no socket");
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t sent = 0;
  // Partial writes are repeated from where the last one stopped. A zero-byte write ends the loop
  // like an error, with its own message. The result is what was sent so far: for size 1000, a
  // write of 600 followed by a failure returns 600.
  while (sent < size) {
    const int64_t n = platform::socketSend(socket->handle, bytes + sent, size - sent);
    if (n <= 0) {
      if (n < 0) setPlatformError("send");
      else setError("send: the connection accepts no more data");
      break;
    }
    sent += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(sent);
}

int64_t tcpSendNow(TcpSocket* socket, const void* data, uint64_t size) {
  if (!socket) {
    setError("send: no socket");
    return -1;
  }
  const int64_t n = platform::socketSendNow(socket->handle, data, size);
  // A would-block result becomes TCP_TIMEOUT. A count of 0 and the byte counts pass through
  // unchanged.
  if (n == platform::kSocketWouldBlock) return TCP_TIMEOUT;
  if (n < 0) setPlatformError("send");
  return n;
}

bool tcpSetNonBlocking(TcpSocket* socket) {
  if (!socket) return false;
  if (platform::socketSetNonBlocking(socket->handle)) return true;
  setPlatformError("non-blocking mode");
  return false;
}

int64_t tcpReceive(TcpSocket* socket, void* buffer, uint64_t size, int timeoutMs) {
  if (!socket) {
    setError("receive: no socket");
    return -1;
  }
  // A timeout of 0 skips the readiness wait and reads at once. Any other value waits first, and
  // TCP_TIMEOUT comes back when nothing became readable in time.
  if (timeoutMs != 0 && !platform::socketWaitReadable(socket->handle, timeoutMs)) return TCP_TIMEOUT;
  const int64_t n = platform::socketReceive(socket->handle, buffer, size);
  if (n == platform::kSocketWouldBlock) return TCP_TIMEOUT;
  if (n < 0) setPlatformError("receive");
  return n;
}

void tcpShutdown(TcpSocket* socket) {
  if (socket) platform::socketShutdown(socket->handle);
}

void tcpClose(TcpSocket* socket) {
  if (!socket) return;
  platform::socketClose(socket->handle);
  // The destructor is called explicitly because the object was built with placement new in wrap.
  socket->~TcpSocket();
  memFree(socket);
}

int64_t tcpHandleOf(const TcpSocket* socket) {
  return socket ? static_cast<int64_t>(socket->handle) : -1;
}

const char* tcpLastError() { return tLastError; }

TcpSocketSet* tcpSetCreate(int capacity) {
  // Accepts capacities from 1 to kMaxSetSize only; 0, negative or larger values fail with a
  // message.
  if (capacity <= 0 || capacity > kMaxSetSize) {
    setError("socket set: capacity must be 1 to %d", kMaxSetSize);
    return nullptr;
  }
  void* memory = memAlloc(sizeof(TcpSocketSet), MC_NET);
  auto* sockets = static_cast<TcpSocket**>(memAlloc(sizeof(TcpSocket*) * capacity, MC_NET));
  auto* entries = static_cast<platform::SocketPollEntry*>(
      memAlloc(sizeof(platform::SocketPollEntry) * capacity, MC_NET));
  // All three blocks are released together, so a set either exists with both arrays or is not
  // returned at all.
  if (!memory || !sockets || !entries) {
    memFree(memory);
    memFree(sockets);
    memFree(entries);
    setError("out of memory for a socket set");
    return nullptr;
  }
  TcpSocketSet* set = new (memory) TcpSocketSet();
  set->capacity = capacity;
  set->sockets = sockets;
  set->entries = entries;
  return set;
}

void tcpSetFree(TcpSocketSet* set) {
  if (!set) return;
  memFree(set->sockets);
  memFree(set->entries);
  set->~TcpSocketSet();
  memFree(set);
}

bool tcpSetAdd(TcpSocketSet* set, TcpSocket* socket) {
  if (!set || !socket) return false;
  if (set->count >= set->capacity) {
    setError("socket set: full (%d sockets)", set->capacity);
    return false;
  }
  for (int i = 0; i < set->count; ++i) {
    // A socket already in the set is rejected without setting any error text.
    if (set->sockets[i] == socket) return false;
  }
  // The flag is cleared so a mark left by an earlier wait cannot show before this set's first
  // wait.
  socket->ready = false;
  set->sockets[set->count++] = socket;
  return true;
}

bool tcpSetRemove(TcpSocketSet* set, TcpSocket* socket) {
  if (!set || !socket) return false;
  for (int i = 0; i < set->count; ++i) {
    if (set->sockets[i] != socket) continue;
    // The last entry moves into the hole, so removal keeps no order.
    set->sockets[i] = set->sockets[--set->count];
    socket->ready = false;
    return true;
  }
  return false;
}

int tcpSetCount(const TcpSocketSet* set) { return set ? set->count : 0; }

int tcpSetWait(TcpSocketSet* set, int timeoutMs) {
  if (!set) {
    setError("wait: no socket set");
    return -1;
  }
  // The entries are rebuilt from the current sockets on every wait, so adds and removes made since
  // the last wait take effect. Each entry starts out not ready.
  for (int i = 0; i < set->count; ++i) set->entries[i] = {set->sockets[i]->handle, false};
  const int ready = platform::socketWait(set->entries, set->count, timeoutMs);
  if (ready < 0) {
    setPlatformError("wait");
    return -1;
  }
  // Every member's flag is overwritten, so sockets that are not ready now read false.
  for (int i = 0; i < set->count; ++i) set->sockets[i]->ready = set->entries[i].ready;
  return ready;
}

bool tcpIsReady(const TcpSocket* socket) { return socket && socket->ready; }

TcpPoller* tcpPollerCreate() {
  void* memory = memAlloc(sizeof(TcpPoller), MC_NET);
  if (!memory) {
    setError("out of memory for a readiness loop");
    return nullptr;
  }
  TcpPoller* poller = new (memory) TcpPoller();
  // If the platform loop cannot be opened, the block is destroyed and freed here and null is
  // returned.
  if (!platform::pollerOpen(&poller->handle)) {
    setPlatformError("readiness loop");
    poller->~TcpPoller();
    memFree(poller);
    return nullptr;
  }
  return poller;
}

void tcpPollerFree(TcpPoller* poller) {
  if (!poller) return;
  platform::pollerClose(&poller->handle);
  poller->~TcpPoller();
  memFree(poller);
}

bool tcpPollerAdd(TcpPoller* poller, TcpSocket* socket, void* token, bool reads, bool writes) {
  if (!poller || !socket || !token) return false;
  if (platform::pollerAdd(poller->handle, socket->handle, token, reads, writes)) return true;
  setPlatformError("watch");
  return false;
}

bool tcpPollerChange(TcpPoller* poller, TcpSocket* socket, void* token, bool reads, bool writes) {
  if (!poller || !socket || !token) return false;
  // Unlike tcpPollerAdd, a failure here leaves no error text.
  return platform::pollerChange(poller->handle, socket->handle, token, reads, writes);
}

void tcpPollerRemove(TcpPoller* poller, TcpSocket* socket) {
  if (poller && socket) platform::pollerRemove(poller->handle, socket->handle);
}

int tcpPollerWait(TcpPoller* poller, TcpPollEvent* events, int capacity, int timeoutMs) {
  if (!poller || !events || capacity <= 0) {
    setError("wait: no readiness loop");
    return -1;
  }
  constexpr int kBatch = 128;
  platform::PollerEvent raw[kBatch];
  // At most kBatch raw events are gathered per wait, whatever the capacity: a capacity of 500
  // still gets at most 128 events.
  const int n = platform::pollerWait(poller->handle, raw, capacity < kBatch ? capacity : kBatch, timeoutMs);
  if (n < 0) setPlatformError("wait");
  // A negative n skips the copy loop and is returned unchanged.
  for (int i = 0; i < n; ++i) events[i] = {raw[i].token, raw[i].readable, raw[i].writable, raw[i].failed};
  return n;
}

void tcpPollerWake(TcpPoller* poller) {
  if (poller) platform::pollerWake(poller->handle);
}

}  // namespace Halvex
