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

// Receives up to `size` bytes, waiting at most timeoutMs (0: not at all) for the
// first of them. Returns the count read, 0 when the peer closed the connection,
// TCP_TIMEOUT when nothing arrived, -1 on failure.
int64_t tcpReceive(TcpSocket* socket, void* buffer, uint64_t size, int timeoutMs);

// Bounds how long a send may wait for a peer that does not read (0: no bound).
bool tcpSetSendTimeout(TcpSocket* socket, int milliseconds);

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

}  // namespace Halvex
