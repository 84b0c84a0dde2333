/*
 * Runs the loopback load exchange. runLoad starts the given NetTCP as server on a system-chosen
 * port, logs in config.clients client NetTCPs named load0, load1, ..., and starts one runClient
 * thread per client while the calling thread plays the server. Every DataNet's Msg, Size and
 * payload follow from messageOf, payloadSize and fillPayload keyed by client and index, so both
 * ends rebuild and compare it without sharing buffers. All threads share one Failure: the first
 * one raised stops every loop, and runLoad joins the threads before it sums drops and round trips.
 */
#include "net_load_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client_net.h"
#include "net/net_tcp.h"

namespace Halvex::netload {

namespace {

using Clock = std::chrono::steady_clock;
// An empty poll fails the run once this long has passed since the last checked DataNet, or once
// the overall deadline has passed.
constexpr auto kStallLimit = std::chrono::seconds(15);
// DataNets the application takes from NetTCP at once.
constexpr int kBatch = 64;

// The low three bits cycle with the index, so a swapped or reordered DataNet usually shows as a
// wrong Msg: index 9 gives DN_USER | 1.
int32_t messageOf(int index) {
  return DN_USER | (index & 7);
}

// First failure wins; everyone stops at it.
struct Failure {
  // Every loop reads this without the mutex; raise sets it only after the text is stored.
  std::atomic<bool> raised{false};
  std::mutex mutex;
  std::string text;

  void raise(const std::string& what) {
    std::lock_guard<std::mutex> guard(mutex);
    // A later failure leaves the first text in place.
    if (text.empty()) text = what;
    raised = true;
  }
};

// Builds, for example, "client check: DataNet 7 of client 2: wrong Size"; snprintf cuts anything
// past 159 characters.
std::string describe(const char* who, int client, int index, const char* what) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s: DataNet %d of client %d: %s", who, index, client, what);
  return text;
}

// Checks a received DataNet against what DataNet `index` of `client` must be.
const char* mismatch(const ReceivedDataNet& got, int client, int index, const LoadConfig& config,
                     std::vector<uint8_t>& scratch) {
  // Returns nullptr on a match, otherwise a short reason; the payload is compared only after Msg
  // and Size agree.
  if (got.dataNet.msg != messageOf(index)) return "wrong Msg";
  const uint32_t size = payloadSize(client, index, config);
  if (got.dataNet.size != size) return "wrong Size";
  // A zero-size DataNet must arrive with a null data pointer.
  if (size == 0) return got.dataNet.data ? "payload where none was sent" : nullptr;
  // scratch must hold kDataNetMaxPayload bytes, since the expected payload is rebuilt into it.
  fillPayload(scratch.data(), size, client, index);
  return std::memcmp(scratch.data(), got.dataNet.data, size) == 0 ? nullptr : "payload differs";
}

// Sends DataNets 0 to dataNetsPerClient-1 of one client and checks each echo as DataNet number
// received, so echoes must return in send order; it returns on a send failure or stall, or ends
// when every echo is checked or another thread raised a failure.
void runClient(NetTCP& net, int client, const LoadConfig& config, Failure& failure,
               Clock::time_point deadline, std::vector<double>& roundTripUs) {
  std::vector<uint8_t> outgoing(kDataNetMaxPayload);
  std::vector<uint8_t> scratch(kDataNetMaxPayload);
  std::vector<Clock::time_point> sentAt(config.dataNetsPerClient);
  roundTripUs.reserve(config.dataNetsPerClient);
  int sent = 0;
  int received = 0;
  auto lastProgress = Clock::now();
  ReceivedDataNet batch[kBatch];
  while (received < config.dataNetsPerClient && !failure.raised) {
    // With window 16, sending pauses once sent reaches received + 16.
    while (sent < config.dataNetsPerClient && sent - received < config.window && !failure.raised) {
      const uint32_t size = payloadSize(client, sent, config);
      fillPayload(outgoing.data(), size, client, sent);
      DataNet dn{messageOf(sent), 0, size, 0, size ? outgoing.data() : nullptr};
      sentAt[sent] = Clock::now();
      // A successful send returns the whole frame length: a 16-byte header plus the payload.
      if (net.sendToServer(dn) != static_cast<int>(16 + size)) {
        failure.raise(describe("client send", client, sent, "failed"));
        return;
      }
      ++sent;
    }
    const int n = net.pollDataNets(batch, kBatch, NR_CLIENT, 100);
    const auto now = Clock::now();
    for (int i = 0; i < n; ++i) {
      // After a failure every DataNet is still released, but no longer checked or timed.
      const char* wrong = failure.raised ? nullptr : mismatch(batch[i], client, received, config, scratch);
      net.releaseDataNet(batch[i]);
      if (failure.raised) continue;
      if (wrong) {
        failure.raise(describe("client check", client, received, wrong));
        continue;
      }
      // The round trip ends when the poll that delivered the echo returned, so every echo in one
      // batch shares the same end time.
      roundTripUs.push_back(std::chrono::duration<double, std::micro>(now - sentAt[received]).count());
      ++received;
      lastProgress = now;
    }
    // Only an empty poll can end the client for lack of time.
    if (n == 0 && (Clock::now() - lastProgress > kStallLimit || Clock::now() > deadline)) {
      failure.raise(describe("client", client, received, "no echo in time"));
      return;
    }
  }
}

}  // namespace

// Nearest rank, rounded half up: five values with share 0.5 give 0.5 * 4 + 0.5 = 2.5, so index 2,
// the median.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return values[at];
}

// Eight bytes at a time.
void fillPayload(uint8_t* out, uint32_t size, int client, int index) {
  uint64_t x = (static_cast<uint64_t>(client) << 40) ^
               (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull);
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    std::memcpy(out + i, &x, 8);
  }
  // One more step supplies the tail, low byte first: with size 11 the loop writes eight bytes,
  // then out[8] to out[10] take bytes 0 to 2 of the new state. Size 0 writes nothing.
  x = x * 6364136223846793005ull + 1442695040888963407ull;
  for (; i < size; ++i) out[i] = static_cast<uint8_t>(x >> (8 * (i & 7)));
}

uint32_t payloadSize(int client, int index, const LoadConfig& config) {
  // This test runs before the fixed cases, so with fullSizeEvery 2500 the indexes 1250, 3750, ...
  // are full size; a value of 0 or less turns it off.
  if (config.fullSizeEvery > 0 && index % config.fullSizeEvery == config.fullSizeEvery / 2) {
    return kDataNetMaxPayload;
  }
  if (index == 0) return 0;
  if (index == 3) return 65536;
  const uint32_t h =
      static_cast<uint32_t>(index) * 2654435761u ^ static_cast<uint32_t>(client) * 40503u;
  // The low two bits pick the range: index 5 gives h % 1024, and index 7 gives up to 65536 bytes.
  switch (index & 3) {
    case 0:
      return h % 64;
    case 1:
      return h % 1024;
    case 2:
      return h % 16384;
    default:
      return h % 65537;
  }
}

LoadResult runLoad(NetTCP& server, const LoadConfig& config) {
  LoadResult result;
  // startServer returns the bound port, or 0 or less if it cannot start.
  const int port = server.startServer("127.0.0.1", 0);
  if (port <= 0) {
    result.failure = "the server cannot start";
    return result;
  }
  std::vector<testing::ClientNet> clients;
  for (int c = 0; c < config.clients; ++c) {
    // Each ClientNet closes and deletes its NetTCP when clients is cleared or destroyed, on the
    // early returns below too.
    clients.emplace_back(new NetTCP());
    char name[16];
    std::snprintf(name, sizeof(name), "load%d", c);
    if (clients.back()->startClient("127.0.0.1", static_cast<uint16_t>(port), name) != 0) {
      result.failure = std::string("client cannot log in: ") + name;
      server.close();
      return result;
    }
  }
  // Gives the server about two seconds to list every login; the run goes on even if it has not.
  for (int wait = 0; server.getClientCount() < config.clients && wait < 2000; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Failure failure;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(config.timeLimitMs);
  std::vector<std::thread> threads;
  std::vector<std::vector<double>> roundTrips(config.clients);
  for (int c = 0; c < config.clients; ++c) {
    threads.emplace_back(runClient, std::ref(*clients[c]), c, std::cref(config), std::ref(failure),
                         deadline, std::ref(roundTrips[c]));
  }

  // The server side: check every DataNet and send it back to its client.
  std::vector<int> received(config.clients, 0);
  std::vector<uint8_t> scratch(kDataNetMaxPayload);
  const int total = config.clients * config.dataNetsPerClient;
  auto lastProgress = Clock::now();
  ReceivedDataNet batch[kBatch];
  // Ends when every DataNet has been echoed or a failure is raised; the client threads then leave
  // their loops.
  for (int done = 0; done < total && !failure.raised;) {
    const int n = server.pollDataNets(batch, kBatch, NR_SERVER, 100);
    if (n == 0) {
      if (Clock::now() - lastProgress > kStallLimit || Clock::now() > deadline) {
        failure.raise("server: no DataNet in time");
      }
      continue;
    }
    for (int i = 0; i < n; ++i) {
      ReceivedDataNet& got = batch[i];
      if (failure.raised) {
        server.releaseDataNet(got);
        continue;
      }
      int client = -1;
      if (std::sscanf(got.from, "load%d", &client) != 1 || client < 0 || client >= config.clients) {
        failure.raise(std::string("server: DataNet from an unknown client '") + got.from + "'");
        server.releaseDataNet(got);
        continue;
      }
      // Counting per client assumes each client's DataNets arrive in send order.
      const int index = received[client]++;
      const char* wrong = mismatch(got, client, index, config, scratch);
      if (wrong) {
        failure.raise(describe("server check", client, index, wrong));
        server.releaseDataNet(got);
        continue;
      }
      // The echo reuses the received payload pointer, so the DataNet is released only after
      // sendToClient returns.
      DataNet back{got.dataNet.msg, 0, got.dataNet.size, 0, got.dataNet.data};
      const int written = server.sendToClient(got.from, back);
      server.releaseDataNet(got);
      if (written != static_cast<int>(16 + back.size)) {
        failure.raise(describe("server echo", client, index, "failed"));
        continue;
      }
      ++done;
    }
    // Any poll that returned something counts as progress, even if every entry in it failed.
    lastProgress = Clock::now();
  }
  for (std::thread& thread : threads) thread.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& trips : roundTrips) result.roundTripUs.insert(result.roundTripUs.end(), trips.begin(), trips.end());

  // Drops on either side fail a run that had no other failure.
  int dropped = server.getStats(NR_SERVER).dropped;
  for (auto& client : clients) dropped += client->getStats(NR_CLIENT).dropped;
  if (!failure.raised && dropped != 0)
    failure.raise(std::to_string(dropped) + " DataNets were dropped");

  // Counted from the config rather than measured, once per direction: a 100-byte DataNet adds 2 *
  // 116 bytes.
  for (int c = 0; c < config.clients; ++c) {
    for (int i = 0; i < config.dataNetsPerClient; ++i) {
      const uint32_t size = payloadSize(c, i, config);
      result.wireBytes += 2 * (16ull + size);
      result.fullSize += size == kDataNetMaxPayload ? 2 : 0;
    }
  }
  result.dataNets = 2ull * static_cast<uint64_t>(total);
  result.failure = failure.text;
  result.ok = !failure.raised;
  // The clients are closed before the server.
  clients.clear();
  server.close();
  return result;
}

}  // namespace Halvex::netload
