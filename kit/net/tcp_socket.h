#pragma once
// The kit's TCP socket layer: listening, accepting, connecting, sending whole
// buffers, receiving, and socket sets that wait on several sockets at once.
// Start it with tcpStart before use and end each start with tcpQuit. Failures
// leave a text for tcpLastError on the calling thread.
#include <cstdint>

namespace Halvex {

// A TCP socket (listening or connected); opaque.
struct TcpSocket;
// A group of sockets that can be waited on together; opaque.
struct TcpSocketSet;
// A readiness loop over many sockets; opaque.
struct TcpPoller;

// tcpReceive: nothing arrived within the wait.
constexpr int64_t TCP_TIMEOUT = -2;

// Reference-counted start of the layer: every successful call needs one tcpQuit.
bool tcpStart();
void tcpQuit();
// How many starts are not yet matched by a quit.
int tcpStartCount();

// A socket listening on `address` (null or "": every interface) and `port`
// (0: any free port, see tcpLocalPort). Null on failure.
TcpSocket* tcpListen(const char* address, uint16_t port);
// The local port a socket is bound to (the chosen one after listening on port 0).
uint16_t tcpLocalPort(const TcpSocket* socket);

// The next pending connection of a listening socket; null when none is waiting.
TcpSocket* tcpAccept(TcpSocket* listener);

// A connection to host:port, set up within timeoutMs. Null on failure.
TcpSocket* tcpConnect(const char* host, uint16_t port, int timeoutMs);

// Sends all `size` bytes, repeating partial writes until everything is sent or the
// socket fails. Returns the number of bytes sent: `size` on success, fewer on
// failure (then tcpLastError tells why).
int64_t tcpSend(TcpSocket* socket, const void* data, uint64_t size);

// One write that never waits: the bytes taken at once (possibly fewer than
// `size`), TCP_TIMEOUT when the socket cannot take any now, -1 on failure.
int64_t tcpSendNow(TcpSocket* socket, const void* data, uint64_t size);

// Makes the socket's calls return at once instead of waiting (tcpSend then fails
// where it would have waited; use tcpSendNow).
bool tcpSetNonBlocking(TcpSocket* socket);

// Receives up to `size` bytes, waiting at most timeoutMs (0: not at all) for the
// first of them. Returns the count read, 0 when the peer closed the connection,
// TCP_TIMEOUT when nothing arrived, -1 on failure.
int64_t tcpReceive(TcpSocket* socket, void* buffer, uint64_t size, int timeoutMs);

// Ends the connection in both directions but keeps the socket allocated: a thread
// blocked on it wakes up, the peer sees the close. tcpClose still has to follow.
void tcpShutdown(TcpSocket* socket);
// Closes and frees a socket; harmless with null.
void tcpClose(TcpSocket* socket);

// The operating system's handle of the socket, for messages.
int64_t tcpHandleOf(const TcpSocket* socket);

// Text of the calling thread's last failure in this layer ("" when none).
const char* tcpLastError();

// A set that can hold `capacity` sockets (at most 256 can be waited on); null
// when it cannot be allocated.
TcpSocketSet* tcpSetCreate(int capacity);
// Frees the set (not its sockets); harmless with null.
void tcpSetFree(TcpSocketSet* set);
// False when the set is full or the socket is already in it.
bool tcpSetAdd(TcpSocketSet* set, TcpSocket* socket);
// False when the socket is not in the set.
bool tcpSetRemove(TcpSocketSet* set, TcpSocket* socket);
int tcpSetCount(const TcpSocketSet* set);
// Waits up to timeoutMs until at least one socket of the set can be read without
// blocking (or accepted from, or has been closed by its peer); marks those ready.
// Returns the number of ready sockets, 0 on timeout, -1 on failure.
int tcpSetWait(TcpSocketSet* set, int timeoutMs);
// Whether the last tcpSetWait that included this socket marked it ready.
bool tcpIsReady(const TcpSocket* socket);

// --- Readiness loop ---------------------------------------------------------
// One thread waits in tcpPollerWait; adding, changing, removing and waking may come
// from any thread. Sockets are watched level-triggered: a socket that stays
// readable (or writable) is reported on every wait.

// What one socket is ready for; `token` is the value given when it was added.
struct TcpPollEvent {
  void* token;
  bool readable;  // data, a pending connection, or the peer's close
  bool writable;
  bool failed;
};

// Null when the loop cannot be had (see tcpLastError).
TcpPoller* tcpPollerCreate();
// Frees the loop (not its sockets); harmless with null.
void tcpPollerFree(TcpPoller* poller);
// Watches `socket` for reading and, with `writes`, for writing. `token` must not be null.
bool tcpPollerAdd(TcpPoller* poller, TcpSocket* socket, void* token, bool reads, bool writes);
bool tcpPollerChange(TcpPoller* poller, TcpSocket* socket, void* token, bool reads, bool writes);
void tcpPollerRemove(TcpPoller* poller, TcpSocket* socket);
// Waits up to timeoutMs; stores at most `capacity` events and returns their count
// (0 on timeout or wake-up), -1 on failure.
int tcpPollerWait(TcpPoller* poller, TcpPollEvent* events, int capacity, int timeoutMs);
// Makes the current or next wait return at once.
void tcpPollerWake(TcpPoller* poller);

}  // namespace Halvex
