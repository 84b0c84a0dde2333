// Stream sockets on POSIX systems: BSD sockets, poll() for waiting, and errno
// (or the resolver's own codes) for error reporting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sockets.h"

namespace Halvex::platform {

namespace {

// Resolver failures are kept apart from errno values by this offset.
constexpr int kResolverErrorBase = 1 << 20;

// Set only by failing calls, so it keeps its old value after a success.
thread_local int tLastError = 0;

void keepErrno() { tLastError = errno; }
// socketErrorText sends any code at or above half the offset back to gai_strerror, whatever the
// sign of the resolver's own codes.
void keepResolverError(int code) { tLastError = kResolverErrorBase + code; }

// strerror_r comes in two flavours; these overloads accept either.
[[maybe_unused]] const char* errorTextFrom(int result, const char* buffer) {
  // The XSI flavour returns 0 and fills the buffer. The GNU flavour returns the text itself, which
  // need not be the buffer.
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* errorTextFrom(const char* result, const char*) { return result; }

// Frees the resolver's list on every return path of its owner.
struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) freeaddrinfo(first);
  }
};

bool resolve(const char* host, uint16_t port, bool passive, AddressList& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (passive) hints.ai_flags = AI_PASSIVE;
  char service[8];
  // The port as a decimal service name; 65535 and its zero fit in 8 bytes.
  std::snprintf(service, sizeof(service), "%u", static_cast<unsigned>(port));
  // A null or empty host becomes a null node. With AI_PASSIVE that yields wildcard addresses.
  // AF_UNSPEC allows both IPv4 and IPv6 candidates.
  const char* node = (host && host[0]) ? host : nullptr;
  const int rc = getaddrinfo(node, service, &hints, &out.first);
  if (rc != 0) {
    if (rc == EAI_SYSTEM) keepErrno();
    else keepResolverError(rc);
    return false;
  }
  return true;
}

void setNoDelay(int fd) {
  int on = 1;
  // Turns off send coalescing; a failure is ignored.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

bool setBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  // Skips F_SETFL when the flag already has the wanted value.
  return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

// Connects one address, waiting at most timeoutMs; the socket is left blocking.
int connectOne(const addrinfo* address, int timeoutMs) {
  const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC,
                          address->ai_protocol);
  if (fd < 0) {
    keepErrno();
    return -1;
  }
  // Non-blocking so that connect returns EINPROGRESS and poll can bound the wait. Each EINTR
  // restarts the full timeout.
  setBlocking(fd, false);
  int rc = ::connect(fd, address->ai_addr, address->ai_addrlen);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd entry{fd, POLLOUT, 0};
    do {
      rc = ::poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      errno = ETIMEDOUT;
      rc = -1;
    } else if (rc > 0) {
      int pending = 0;
      socklen_t length = sizeof(pending);
      // Once the socket is writable, SO_ERROR holds the outcome of the connection attempt.
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
      errno = pending;
      rc = pending == 0 ? 0 : -1;
    }
  }
  // Reached on an immediate failure, a timeout or a poll error; errno holds the cause in each
  // case.
  if (rc != 0) {
    keepErrno();
    ::close(fd);
    return -1;
  }
  // Back to blocking, since socketSend may wait.
  setBlocking(fd, true);
  setNoDelay(fd);
  return fd;
}

}  // namespace

bool socketsStartup() { return true; }

void socketsCleanup() {}

SocketHandle socketListen(const char* address, uint16_t port, int backlog, uint16_t* boundPort) {
  AddressList list;
  if (!resolve(address, port, true, list)) return kNoSocket;
  // Addresses are tried in order; the first to bind and listen wins. When all fail, the error kept
  // is the last one.
  for (const addrinfo* a = list.first; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      keepErrno();
      continue;
    }
    int on = 1;
    // Lets a restarted server bind a port whose old connections are still closing.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // A listener never blocks: a connection that vanished between the wait and
    // the accept must not stall the thread that serves every other client.
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, backlog) != 0 ||
        !setBlocking(fd, false)) {
      keepErrno();
      ::close(fd);
      continue;
    }
    if (boundPort) {
      sockaddr_storage local{};
      socklen_t length = sizeof(local);
      // Reports the port the system chose when 0 was asked for.
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
      *boundPort = local.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                       : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    }
    return fd;
  }
  return kNoSocket;
}

SocketHandle socketAccept(SocketHandle listener) {
  for (;;) {
    // The accepted socket gets only close-on-exec, so it starts out blocking.
    const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      setNoDelay(fd);
      return fd;
    }
    // A client that gave up before the accept is skipped for the next pending one. EAGAIN, meaning
    // none is waiting, ends up as kNoSocket.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    keepErrno();
    return kNoSocket;
  }
}

SocketHandle socketConnect(const char* host, uint16_t port, int timeoutMs) {
  AddressList list;
  if (!resolve(host, port, false, list)) return kNoSocket;
  // Each address gets the full timeout, so the whole call can wait timeoutMs times the number of
  // addresses.
  for (const addrinfo* a = list.first; a; a = a->ai_next) {
    const int fd = connectOne(a, timeoutMs);
    if (fd >= 0) return fd;
  }
  return kNoSocket;
}

int64_t socketSend(SocketHandle socket, const void* data, size_t size) {
  for (;;) {
    const ssize_t n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    keepErrno();
    return -1;
  }
}

int64_t socketSendNow(SocketHandle socket, const void* data, size_t size) {
  for (;;) {
    const ssize_t n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kSocketWouldBlock;
    keepErrno();
    return -1;
  }
}

bool socketSetNonBlocking(SocketHandle socket) {
  if (setBlocking(static_cast<int>(socket), false)) return true;
  keepErrno();
  return false;
}

int64_t socketReceive(SocketHandle socket, void* buffer, size_t size) {
  for (;;) {
    // MSG_DONTWAIT makes this one call non-blocking even on a blocking socket.
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kSocketWouldBlock;
    keepErrno();
    return -1;
  }
}

void socketShutdown(SocketHandle socket) {
  if (socket != kNoSocket) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void socketClose(SocketHandle socket) {
  if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

int socketWait(SocketPollEntry* entries, int count, int timeoutMs) {
  constexpr int kBatch = 256;
  if (count > kBatch) {
    errno = EINVAL;
    keepErrno();
    return -1;
  }
  pollfd fds[kBatch];
  for (int i = 0; i < count; ++i) fds[i] = pollfd{static_cast<int>(entries[i].socket), POLLIN, 0};
  int rc;
  do {
    rc = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    keepErrno();
    return -1;
  }
  // revents also carries POLLHUP, POLLERR and POLLNVAL, so a failed or invalid socket reads as
  // ready. rc counts the entries with any revents.
  for (int i = 0; i < count; ++i) entries[i].ready = fds[i].revents != 0;
  return rc;
}

bool socketWaitReadable(SocketHandle socket, int timeoutMs) {
  SocketPollEntry entry{socket, false};
  return socketWait(&entry, 1, timeoutMs) > 0;
}

int socketLastError() { return tLastError; }

void socketErrorText(int code, char* buffer, size_t size) {
  if (size == 0) return;
  if (code >= kResolverErrorBase / 2) {
    std::snprintf(buffer, size, "%s", gai_strerror(code - kResolverErrorBase));
    return;
  }
  char scratch[128] = {};
  std::snprintf(buffer, size, "%s", errorTextFrom(strerror_r(code, scratch, sizeof(scratch)), scratch));
}

}  // namespace Halvex::platform
