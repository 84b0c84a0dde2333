#pragma once
// Stream sockets behind one portable interface: the kit's TCP layer (kit/net)
// calls only these, so it never sees an operating-system header.
#include <cstddef>
#include <cstdint>

namespace Halvex::platform {

// An operating-system socket; kNoSocket when there is none.
using SocketHandle = intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Result of socketReceive when nothing is waiting to be read.
constexpr int64_t kSocketWouldBlock = -2;

// Prepares the system's socket library (a no-op where none is needed). Called once
// per start of the kit's socket layer; paired with socketsCleanup.
bool socketsStartup();
void socketsCleanup();

// A listening TCP socket bound to `address` (null or empty: every interface) and
// `port` (0: a free port chosen by the system). The port actually bound is stored
// in *boundPort when it is not null. kNoSocket on failure (see socketErrorText).
SocketHandle socketListen(const char* address, uint16_t port, int backlog, uint16_t* boundPort);

// The next pending connection of a listening socket, or kNoSocket when none is
// waiting (the listener never blocks).
SocketHandle socketAccept(SocketHandle listener);

// A TCP connection to host:port, waiting at most timeoutMs for it to be set up.
SocketHandle socketConnect(const char* host, uint16_t port, int timeoutMs);

// One write: the number of bytes the system took (possibly fewer than `size`), or
// -1 on failure. Never raises a broken-pipe signal.
int64_t socketSend(SocketHandle socket, const void* data, size_t size);

// One write that never waits: the bytes the system took at once (possibly fewer
// than `size`), kSocketWouldBlock when its send buffer is full, -1 on failure.
int64_t socketSendNow(SocketHandle socket, const void* data, size_t size);

// Makes every later call on the socket return at once instead of waiting.
bool socketSetNonBlocking(SocketHandle socket);

// One read that never blocks: bytes read, 0 when the peer closed the connection,
// kSocketWouldBlock when nothing is waiting, -1 on failure.
int64_t socketReceive(SocketHandle socket, void* buffer, size_t size);

// Ends both directions of a connection without releasing the handle, which wakes
// a thread blocked on it; the peer sees the connection close.
void socketShutdown(SocketHandle socket);
void socketClose(SocketHandle socket);

// One entry of a wait over several sockets; `ready` is set when the socket can
// be read without blocking (data, a pending connection, or the peer's close).
struct SocketPollEntry {
  SocketHandle socket;
  bool ready;
};

// Waits up to timeoutMs (-1: without limit) until at least one of `count` (at
// most 256) sockets is ready.
// Returns how many are ready, 0 on timeout, -1 on failure.
int socketWait(SocketPollEntry* entries, int count, int timeoutMs);

// Waits up to timeoutMs until one socket is readable; true when it is.
bool socketWaitReadable(SocketHandle socket, int timeoutMs);

// The error code of the calling thread's last failed socket call, and its text.
int socketLastError();
void socketErrorText(int code, char* buffer, size_t size);

}  // namespace Halvex::platform
