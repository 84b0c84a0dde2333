#include "bare_epoll.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bare_common.h"
#include "net/datanet.h"

namespace bench {

using namespace Halvex;
using netload::LoadConfig;
using netload::LoadResult;

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// A whole checked frame (XOR undone, header first) from one connection.
struct Frame {
  int client;
  int index;
  std::vector<uint8_t> bytes;
};

// The hand-off from the network thread to the application thread.
class FrameQueue {
 public:
  void push(Frame&& frame) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      frames_.push_back(std::move(frame));
    }
    arrival_.notify_one();
  }
  // Takes everything waiting (waits a little for something); false once closed and empty.
  bool takeAll(std::deque<Frame>& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrival_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !frames_.empty() || closed_; });
    out.swap(frames_);
    return !out.empty() || !closed_;
  }
  void close() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      closed_ = true;
    }
    arrival_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrival_;
  std::deque<Frame> frames_;
  bool closed_ = false;
};

// The reading side of one connection: the frame being cut out of its stream.
struct Stream {
  int fd = -1;
  int client = 0;
  int next = 0;  // index (and Aux) of the next DataNet
  std::vector<uint8_t> frame;
  size_t have = 0;  // bytes of `frame` filled so far
};

// Completes what `data` holds of the frames of `s`; false on a bad frame.
bool feed(Stream& s, const uint8_t* data, size_t size, FrameQueue& queue) {
  while (size > 0) {
    if (s.have < kDataNetHeaderBytes) {
      if (s.frame.size() < kDataNetHeaderBytes) s.frame.resize(kDataNetHeaderBytes);
      const size_t n = std::min(size, kDataNetHeaderBytes - s.have);
      for (size_t i = 0; i < n; ++i) s.frame[s.have + i] = data[i] ^ kDataNetXorKey;
      s.have += n;
      data += n;
      size -= n;
      if (s.have < kDataNetHeaderBytes) return true;
      DataNet dn;
      decodeDataNetHeader(s.frame.data(), dn);
      if (dn.size > kDataNetMaxPayload) return false;
      s.frame.resize(kDataNetHeaderBytes + dn.size);
    }
    const size_t n = std::min(size, s.frame.size() - s.have);
    uint8_t* to = s.frame.data() + s.have;
    for (size_t i = 0; i < n; ++i) to[i] = data[i] ^ kDataNetXorKey;
    s.have += n;
    data += n;
    size -= n;
    if (s.have < s.frame.size()) return true;
    DataNet dn;
    decodeDataNetHeader(s.frame.data(), dn);
    putLE32(s.frame.data() + 12, 0);
    if (dn.aux != s.next || XXH32(s.frame.data(), s.frame.size(), static_cast<uint32_t>(dn.aux)) != dn.hash) return false;
    putLE32(s.frame.data() + 12, dn.hash);
    queue.push(Frame{s.client, s.next++, std::move(s.frame)});
    s.frame = std::vector<uint8_t>();
    s.have = 0;
  }
  return true;
}

// Writes all of `data` on a non-blocking socket, waiting for room when it is full.
bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// A client of the same design: its network thread reads (blocking: it has one
// connection) and hands checked frames to this, its application thread.
void runQueuedClient(int fd, int client, const LoadConfig& config, Shared& shared, std::vector<double>& roundTripUs) {
  using Clock = std::chrono::steady_clock;
  FrameQueue queue;
  std::atomic<bool> done{false};
  std::thread network([&] {
    Stream s;
    s.fd = fd;
    s.client = client;
    std::vector<uint8_t> chunk(kReadChunk);
    while (!done.load() && !shared.failed.load()) {
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) break;
      if (!feed(s, chunk.data(), static_cast<size_t>(got), queue)) shared.failed = true;
    }
    queue.close();
  });
  std::vector<Clock::time_point> sentAt(config.dataNetsPerClient);
  roundTripUs.reserve(config.dataNetsPerClient);
  std::vector<uint8_t> payload(kDataNetMaxPayload), frame, scratch(kDataNetMaxPayload);
  std::deque<Frame> batch;
  int sent = 0, received = 0;
  while (received < config.dataNetsPerClient && !shared.failed.load()) {
    while (sent < config.dataNetsPerClient && sent - received < config.window) {
      const uint32_t size = netload::payloadSize(client, sent, config);
      netload::fillPayload(payload.data(), size, client, sent);
      encode(frame, DN_USER | (sent & 7), sent, payload.data(), size);
      sentAt[sent] = Clock::now();
      if (!sendAll(fd, frame.data(), frame.size())) shared.failed = true;
      ++sent;
    }
    if (!queue.takeAll(batch)) break;
    const auto now = Clock::now();
    for (Frame& echo : batch) {
      DataNet dn;
      decodeDataNetHeader(echo.bytes.data(), dn);
      if (!matches(dn, echo.bytes.data() + kDataNetHeaderBytes, client, received, config, scratch)) {
        shared.failed = true;
        break;
      }
      roundTripUs.push_back(std::chrono::duration<double, std::micro>(now - sentAt[received]).count());
      ++received;
    }
    batch.clear();
  }
  done = true;
  if (received < config.dataNetsPerClient) shared.failed = true;
  // Wakes the network thread from its read.
  ::shutdown(fd, shared.failed.load() ? SHUT_RDWR : SHUT_RD);
  network.join();
}

void serve(const std::vector<int>& fds, const LoadConfig& config, Shared& shared) {
  const int clients = static_cast<int>(fds.size());
  const int total = clients * config.dataNetsPerClient;
  FrameQueue queue;
  std::vector<Stream> streams(clients);
  const int poller = ::epoll_create1(0);
  for (int c = 0; c < clients; ++c) {
    streams[c].fd = fds[c];
    streams[c].client = c;
    ::fcntl(fds[c], F_SETFL, ::fcntl(fds[c], F_GETFL) | O_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = static_cast<uint32_t>(c);
    ::epoll_ctl(poller, EPOLL_CTL_ADD, fds[c], &event);
  }
  std::atomic<bool> done{false};
  std::thread network([&] {
    std::vector<uint8_t> chunk(kReadChunk);
    epoll_event events[64];
    while (!done.load() && !shared.failed.load()) {
      const int n = ::epoll_wait(poller, events, 64, 20);
      for (int i = 0; i < n; ++i) {
        Stream& s = streams[events[i].data.u32];
        // A bounded amount per turn, as the kit reads, so one peer cannot hold the others up.
        for (int reads = 0; reads < 4; ++reads) {
          const ssize_t got = ::recv(s.fd, chunk.data(), chunk.size(), 0);
          if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ::epoll_ctl(poller, EPOLL_CTL_DEL, s.fd, nullptr);
            break;
          }
          if (!feed(s, chunk.data(), static_cast<size_t>(got), queue)) shared.failed = true;
          if (static_cast<size_t>(got) < chunk.size()) break;
        }
      }
    }
    queue.close();
  });

  // The application thread: check each DataNet and send it back.
  std::vector<uint8_t> scratch(kDataNetMaxPayload), echo;
  std::deque<Frame> batch;
  int handled = 0;
  while (handled < total && !shared.failed.load() && queue.takeAll(batch)) {
    for (Frame& frame : batch) {
      DataNet dn;
      decodeDataNetHeader(frame.bytes.data(), dn);
      if (!matches(dn, frame.bytes.data() + kDataNetHeaderBytes, frame.client, frame.index, config, scratch)) {
        shared.failed = true;
        break;
      }
      encode(echo, dn.msg, frame.index, frame.bytes.data() + kDataNetHeaderBytes, dn.size);
      if (!writeAll(fds[frame.client], echo.data(), echo.size())) {
        shared.failed = true;
        break;
      }
      ++handled;
    }
    batch.clear();
  }
  done = true;
  network.join();
  ::close(poller);
  // Blocking again for the clients' last reads and the close.
  for (int fd : fds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (handled < total) shared.failed = true;
}

}  // namespace

LoadResult runEpollLoad(const LoadConfig& config) {
  return runWithClients(
      config, [&](const std::vector<int>& fds, Shared& shared) { serve(fds, config, shared); },
      [&](int fd, int client, Shared& shared, std::vector<double>& roundTrips) {
        runQueuedClient(fd, client, config, shared, roundTrips);
      });
}

}  // namespace bench
