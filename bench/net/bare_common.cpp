/*
 * Frames DataNets by hand as the kit does and drives them over plain blocking loopback sockets.
 * encode and decode wrap and unwrap a frame, matches checks its contents, and sendAll and
 * receiveAll move whole buffers. runWithClients has connectPairs make one pair per client, then
 * runs a server function beside one client thread per pair, runClient unless another is given, all
 * sharing one failed flag; it then works out the figures.
 */
#include "bare_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/datanet.h"

namespace bench {

using namespace Halvex;
using netload::LoadConfig;
using netload::LoadResult;

using Clock = std::chrono::steady_clock;

bool sendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // send may take only part of the buffer, hence the loop; MSG_NOSIGNAL makes a closed peer an
    // error return instead of SIGPIPE, and a zero return also counts as failure.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
bool receiveAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void noDelay(int fd) {
  int on = 1;
  // Turns off Nagle's algorithm so each small frame leaves at once instead of waiting to be
  // coalesced.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}
}  // namespace

void encode(std::vector<uint8_t>& frame, int32_t msg, int32_t aux, const uint8_t* payload, uint32_t size) {
  frame.resize(kDataNetHeaderBytes + size);
  // The zero is the hash slot: XXH32 over the header with it zeroed plus the payload, seeded with
  // Aux, goes into bytes 12 to 15 before every byte is XORed.
  DataNet dn{msg, aux, size, 0, nullptr};
  encodeDataNetHeader(dn, frame.data());
  if (size) std::memcpy(frame.data() + kDataNetHeaderBytes, payload, size);
  putLE32(frame.data() + 12, XXH32(frame.data(), frame.size(), static_cast<uint32_t>(aux)));
  for (uint8_t& b : frame) b ^= kDataNetXorKey;
}

bool decode(int fd, std::vector<uint8_t>& frame, int32_t expectedAux, DataNet& dn) {
  uint8_t header[kDataNetHeaderBytes];
  if (!receiveAll(fd, header, sizeof(header))) return false;
  for (uint8_t& b : header) b ^= kDataNetXorKey;
  decodeDataNetHeader(header, dn);
  // Size and Aux are checked before the payload is read, so an oversized or out-of-order frame
  // fails early.
  if (dn.size > kDataNetMaxPayload || dn.aux != expectedAux) return false;
  frame.resize(kDataNetHeaderBytes + dn.size);
  if (!receiveAll(fd, frame.data() + kDataNetHeaderBytes, dn.size)) return false;
  for (size_t i = kDataNetHeaderBytes; i < frame.size(); ++i) frame[i] ^= kDataNetXorKey;
  // Zeroing the hash field and putting the header at the frame's front rebuilds the bytes encode
  // hashed; the frame keeps that zero afterwards.
  putLE32(header + 12, 0);
  std::memcpy(frame.data(), header, sizeof(header));
  return XXH32(frame.data(), frame.size(), static_cast<uint32_t>(dn.aux)) == dn.hash;
}

bool matches(const DataNet& dn, const uint8_t* payload, int client, int index, const LoadConfig& config,
             std::vector<uint8_t>& scratch) {
  const uint32_t size = netload::payloadSize(client, index, config);
  // Index 10 expects msg DN_USER | 2; the payload is rebuilt in scratch, which must hold its size,
  // and compared byte for byte.
  if (dn.msg != (DN_USER | (index & 7)) || dn.size != size) return false;
  netload::fillPayload(scratch.data(), size, client, index);
  return std::memcmp(scratch.data(), payload, size) == 0;
}


void runClient(int fd, int client, const LoadConfig& config, Shared& shared, std::vector<double>& roundTripUs) {
  std::mutex mutex;
  std::condition_variable room;
  int received = 0;
  // Send times, written before the DataNet leaves and read once its echo is back.
  std::vector<std::atomic<int64_t>> sentAt(config.dataNetsPerClient);
  roundTripUs.reserve(config.dataNetsPerClient);
  auto nowNs = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); };
  std::thread reader([&] {
    std::vector<uint8_t> frame, scratch(kDataNetMaxPayload);
    for (int i = 0; i < config.dataNetsPerClient && !shared.failed; ++i) {
      DataNet dn;
      if (!decode(fd, frame, i, dn) || !matches(dn, frame.data() + kDataNetHeaderBytes, client, i, config, scratch)) {
        shared.failed = true;
      } else {
        // The send time was stored before the frame left, so it is in place when its echo arrives;
        // only this thread fills roundTripUs.
        roundTripUs.push_back((nowNs() - sentAt[i].load(std::memory_order_relaxed)) / 1000.0);
        std::lock_guard<std::mutex> guard(mutex);
        ++received;
      }
      // Notifying after every frame, failed or not, wakes a writer waiting on the window; the
      // notify after the loop covers a reader that stops early.
      room.notify_one();
    }
    room.notify_one();
  });
  std::vector<uint8_t> payload(kDataNetMaxPayload), frame;
  for (int i = 0; i < config.dataNetsPerClient && !shared.failed; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // With window 4 and 2 echoes back, the writer may send up to index 5 and waits at 6.
      room.wait(lock, [&] { return i - received < config.window || shared.failed; });
    }
    const uint32_t size = netload::payloadSize(client, i, config);
    netload::fillPayload(payload.data(), size, client, i);
    encode(frame, DN_USER | (i & 7), i, payload.data(), size);
    sentAt[i].store(nowNs(), std::memory_order_relaxed);
    if (!sendAll(fd, frame.data(), frame.size())) shared.failed = true;
  }
  // Shutdown wakes the reader from its blocking recv so the join cannot hang.
  if (shared.failed) ::shutdown(fd, SHUT_RDWR);
  reader.join();
}


bool connectPairs(int count, std::vector<int>& clientFds, std::vector<int>& serverFds, std::string& failure) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Port zero lets the system pick a free port, which getsockname reads back into address for the
  // connects.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener, 256) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    failure = "cannot listen";
    if (listener >= 0) ::close(listener);
    return false;
  }
  for (int c = 0; c < count; ++c) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      failure = "cannot connect";
      if (fd >= 0) ::close(fd);
      break;
    }
    noDelay(fd);
    clientFds.push_back(fd);
    // Accepting right after each connect keeps clientFds and serverFds paired index by index.
    const int accepted = ::accept(listener, nullptr, nullptr);
    noDelay(accepted);
    serverFds.push_back(accepted);
  }
  ::close(listener);
  return failure.empty();
}

LoadResult runWithClients(const LoadConfig& config, const ServeFn& serve, const ClientFn& client) {
  LoadResult result;
  std::vector<int> clientFds, serverFds;
  if (connectPairs(config.clients, clientFds, serverFds, result.failure)) {
    Shared shared;
    std::vector<std::vector<double>> roundTrips(config.clients);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    threads.emplace_back([&] { serve(serverFds, shared); });
    for (int c = 0; c < config.clients; ++c) {
      if (client) {
        threads.emplace_back(client, clientFds[c], c, std::ref(shared), std::ref(roundTrips[c]));
      } else {
        threads.emplace_back(runClient, clientFds[c], c, std::cref(config), std::ref(shared), std::ref(roundTrips[c]));
      }
    }
    for (std::thread& thread : threads) thread.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.ok = !shared.failed;
    if (shared.failed) result.failure = "a DataNet was lost or altered";
    for (const auto& trips : roundTrips) result.roundTripUs.insert(result.roundTripUs.end(), trips.begin(), trips.end());
    for (int c = 0; c < config.clients; ++c) {
      for (int i = 0; i < config.dataNetsPerClient; ++i) {
        const uint32_t size = netload::payloadSize(c, i, config);
        // Each DataNet crosses twice, out and echoed, as 16 header bytes plus payload; fullSize
        // counts maximum-size frames in both directions.
        result.wireBytes += 2 * (16ull + size);
        result.fullSize += size == kDataNetMaxPayload ? 2 : 0;
      }
    }
    result.dataNets = 2ull * config.clients * config.dataNetsPerClient;
  }
  for (int fd : clientFds) ::close(fd);
  for (int fd : serverFds) ::close(fd);
  return result;
}

}  // namespace bench
