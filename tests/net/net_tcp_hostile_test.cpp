// A NetTCP server against peers that try to stall it, lock others out or fill its
// memory, while a well-behaved client keeps logging in and exchanging DataNets:
// every round trip of that client stays under a second, and once the hostile
// peers are gone the server holds as many file descriptors and as much memory as
// before. Then the client role against servers that refuse, reset, send garbage
// or never answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/main.h"
#include "core/memory.h"
#include "net/net_tcp.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::contains;
using testing::KitSession;
using testing::occurrences;
using testing::RawPeer;
using testing::waitFor;
using testing::WellStream;
using testing::WireFrame;
using testing::wireBytes;
using Clock = std::chrono::steady_clock;

constexpr int kLoginTimeoutMs = 500;
constexpr long long kRoundTripLimitMs = 1000;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Network buffers and kit objects (connections, NetTCP instances) held now.
int64_t netMemory() {
  return memGetCategoryStats(MC_NET).netBytes + memGetCategoryStats(MC_OBJECT).netBytes;
}

// A client that logs in under a new name, makes a few round trips through the
// server's echo, closes, and starts again, until stopped. Every login and round
// trip is timed.
class GoodClient {
 public:
  explicit GoodClient(uint16_t port) : port_(port), thread_([this] { run(); }) {}
  ~GoodClient() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until `more` further round trips were made (false after timeoutMs).
  bool makesProgress(int more, int timeoutMs) {
    const int target = roundTrips.load() + more;
    return waitFor([&] { return roundTrips.load() >= target || !failure().empty(); }, timeoutMs) &&
           failure().empty();
  }
  std::string failure() {
    std::lock_guard<std::mutex> guard(mutex_);
    return failure_;
  }

  std::atomic<int> roundTrips{0};
  std::atomic<long long> slowestMs{0};

 private:
  void fail(const std::string& what) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (failure_.empty()) failure_ = what;
  }
  void timed(Clock::time_point start, const char* what) {
    const long long took = msSince(start);
    if (took > slowestMs.load()) slowestMs = took;
    if (took >= kRoundTripLimitMs) fail(std::string(what) + " took " + std::to_string(took) + " ms");
  }
  void run() {
    std::vector<uint8_t> payload(2048);
    for (int cycle = 0; !stop_; ++cycle) {
      NetTCP net;
      const std::string name = "good" + std::to_string(cycle);
      const auto loginStart = Clock::now();
      const int rc = net.startClient("127.0.0.1", port_, name.c_str(), 2000);
      if (rc != 0) {
        fail("login of " + name + " returned " + std::to_string(rc));
        return;
      }
      timed(loginStart, "login");
      for (int i = 0; i < 5 && !stop_; ++i) {
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<uint8_t>(b + i + cycle);
        DataNet dn{DN_USER | 5, 0, static_cast<uint32_t>(payload.size()), 0, payload.data()};
        const auto start = Clock::now();
        if (net.sendToServer(dn) <= 0) {
          fail("send of " + name + " failed");
          return;
        }
        // Notices of others leaving may come in between.
        bool echoed = false;
        ReceivedDataNet got;
        while (!echoed && net.pollDataNet(got, NR_CLIENT, 2000)) {
          echoed = got.dataNet.msg == (DN_USER | 5) && got.dataNet.size == payload.size() &&
                   std::memcmp(got.dataNet.data, payload.data(), payload.size()) == 0;
          net.releaseDataNet(got);
        }
        if (!echoed) {
          fail("no echo for " + name);
          return;
        }
        timed(start, "round trip");
        ++roundTrips;
      }
      net.close();
    }
  }

  uint16_t port_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string failure_;
  std::thread thread_;
};

class HostilePeers : public ::testing::Test {
 protected:
  void SetUp() override {
    memSetTrackingLevel(4);
    server = session.main()->getNetTCP();
    NetLimits limits;
    limits.loginTimeoutMs = kLoginTimeoutMs;
    server->setLimits(limits);
    const int bound = server->startServer("127.0.0.1", 0);
    ASSERT_GT(bound, 0);
    port = static_cast<uint16_t>(bound);
    ASSERT_TRUE(tcpStart());
    echo = std::thread([this] { runEcho(); });
    descriptorsBefore = openDescriptors();
    memoryBefore = netMemory();
    good = std::make_unique<GoodClient>(port);
    ASSERT_TRUE(good->makesProgress(3, 5000)) << good->failure();
  }
  void TearDown() override {
    if (good) good->stop();
    stopEcho = true;
    if (echo.joinable()) echo.join();
    server->close();
    tcpQuit();
    memSetTrackingLevel(0);
  }

  // The server's side of the good client's round trips.
  void runEcho() {
    while (!stopEcho) {
      ReceivedDataNet got;
      if (!server->pollDataNet(got, NR_SERVER, 20)) continue;
      DataNet back{got.dataNet.msg, 0, got.dataNet.size, 0, got.dataNet.data};
      server->sendToClient(got.from, back);
      server->releaseDataNet(got);
    }
  }

  // The good client was served quickly all along; with it stopped, the server
  // returns to the descriptors and memory it started with.
  void expectServedAndRecovered() {
    EXPECT_TRUE(good->makesProgress(3, 3000)) << good->failure();
    good->stop();
    EXPECT_EQ(good->failure(), "");
    EXPECT_LT(good->slowestMs.load(), kRoundTripLimitMs);
    EXPECT_TRUE(waitFor([&] { return server->getClientCount() == 0 && openDescriptors() == descriptorsBefore; },
                        3000))
        << openDescriptors() << " descriptors open, " << descriptorsBefore << " before";
    EXPECT_TRUE(waitFor([&] { return netMemory() == memoryBefore; }, 3000))
        << netMemory() << " bytes held, " << memoryBefore << " before";
  }

  KitSession session;
  NetTCP* server = nullptr;
  uint16_t port = 0;
  std::thread echo;
  std::atomic<bool> stopEcho{false};
  std::unique_ptr<GoodClient> good;
  int descriptorsBefore = 0;
  int64_t memoryBefore = 0;
};

// Reads what a peer was sent until the stream ends: whole frames, each with its
// hash, user DataNets in the sequence agreed at login. Returns the frames read.
std::vector<WireFrame> readUntilEnd(RawPeer& peer, uint32_t downSeed, std::string& problem) {
  std::vector<WireFrame> frames;
  WellStream down(downSeed);
  WireFrame frame;
  while (peer.readFrame(frame, 2000)) {
    if (frame.hash != testing::frameHash(frame.msg, frame.aux, frame.payload.data(), frame.size)) {
      problem = "frame " + std::to_string(frames.size()) + " has a wrong hash";
    } else if ((frame.msg & DN_USER) && frame.aux != down.next()) {
      problem = "frame " + std::to_string(frames.size()) + " is out of the Aux sequence";
    }
    if (!problem.empty()) break;
    frames.push_back(frame);
  }
  return frames;
}

TEST_F(HostilePeers, AClientThatStopsReadingIsLoggedOutAndNobodyWaitsForIt) {
  RawPeer sink;
  ASSERT_TRUE(sink.connect(port));
  ASSERT_TRUE(sink.login("sink"));
  ASSERT_TRUE(waitFor([&] { return server->hasClient("sink"); }, 2000));
  session.clear();

  // 1 MiB DataNets until its queue (16 MiB by default, after what the sockets
  // hold) is full: the send that does not fit is refused whole. The sink reads
  // nothing meanwhile, so the loop ends only because sends never wait.
  std::vector<uint8_t> payload(1 << 20, 0x5A);
  int result = 0;
  int sent = 0;
  while (sent < 200 && result >= 0) {
    DataNet dn{DN_USER | 9, 0, static_cast<uint32_t>(payload.size()), 0, payload.data()};
    result = server->sendToClient("sink", dn);
    if (result > 0) ++sent;
  }
  EXPECT_EQ(result, NE_SEND_FAILED);
  EXPECT_GE(sent, 16);
  ASSERT_TRUE(waitFor([&] { return !server->hasClient("sink"); }, 2000));
  EXPECT_TRUE(good->makesProgress(5, 3000)) << good->failure();

  const std::string text = session.text();
  EXPECT_NE(text.find("TX failed 'send: the peer does not take what is sent to it, its queue is full' "
                      "(ErrCode -2051)"),
            std::string::npos);
  EXPECT_TRUE(testing::inOrder(text, {"  [NetTCP Server] Warning: client 'sink' does not take what is sent to it (",
                                      "  [NetTCP Server] Info: client 'sink' logged out,it was using socket 0x"}));
  // What did reach it are whole, correct DataNets in sequence: nothing cut was
  // followed by more, and the refused DataNet took no Aux.
  std::string problem;
  const std::vector<WireFrame> frames = readUntilEnd(sink, sink.downSeed, problem);
  EXPECT_EQ(problem, "");
  EXPECT_GE(frames.size(), 1u);
  for (const WireFrame& frame : frames) {
    // Besides system notices (others leaving, its own logout): the DataNets sent.
    if (frame.msg & DN_SYSTEM) continue;
    EXPECT_EQ(frame.msg, DN_USER | 9);
    EXPECT_EQ(frame.payload, payload);
  }
  sink.close();
  expectServedAndRecovered();
}

TEST_F(HostilePeers, IdleConnectionsCannotLockOthersOut) {
  session.clear();
  for (int wave : {64, 200}) {
    SCOPED_TRACE(wave);
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < wave; ++i) {
      idle.push_back(std::make_unique<RawPeer>());
      ASSERT_TRUE(idle.back()->connect(port));
    }
    EXPECT_TRUE(good->makesProgress(5, 3000)) << good->failure();
    // Each is dropped: the oldest as newer ones come, the rest when their login
    // time is up.
    for (auto& peer : idle) EXPECT_TRUE(peer->waitClosed(kLoginTimeoutMs + 2000));
  }
  const std::string text = session.text();
  EXPECT_NE(text.find("connections are logging in.\n"), std::string::npos);
  EXPECT_NE(text.find("no login within 500 ms.\n"), std::string::npos);
  // 264 dropped connections make a few lines and a count, not a line each.
  EXPECT_LE(occurrences(text, "[NetTCP Server] Info: connection on socket"), 60) << text;
  EXPECT_TRUE(
      waitFor([&] { return contains(session.text(), "more connections ended before login in the last second"); }, 2000))
      << text;
  expectServedAndRecovered();
}

// One byte per second: those still logging in are dropped when their login time
// is up; a logged-in client trickling a DataNet keeps its connection (there is
// no idle timeout by default) and holds up nobody.
TEST_F(HostilePeers, SlowSendersHoldUpNobody) {
  std::vector<std::unique_ptr<RawPeer>> slow(8);
  const std::vector<uint8_t> login = wireBytes(DN_LOGIN, 0, "slow", 5);
  for (auto& peer : slow) {
    peer = std::make_unique<RawPeer>();
    ASSERT_TRUE(peer->connect(port));
  }
  RawPeer trickler;
  ASSERT_TRUE(trickler.connect(port));
  ASSERT_TRUE(trickler.login("trickler"));
  const std::vector<uint8_t> payload(1024, 7);
  const std::vector<uint8_t> dataNet =
      wireBytes(DN_USER, trickler.nextAux(), payload.data(), static_cast<uint32_t>(payload.size()));

  std::vector<bool> open(slow.size(), true);
  for (std::size_t byte = 0; byte < 3; ++byte) {
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (open[i]) open[i] = slow[i]->sendBytes({login[byte]});
    }
    ASSERT_TRUE(trickler.sendBytes({dataNet[byte]}));
    EXPECT_TRUE(good->makesProgress(1, 1500)) << good->failure();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  for (auto& peer : slow) EXPECT_TRUE(peer->waitClosed(2000));
  EXPECT_FALSE(server->hasClient("slow"));
  EXPECT_TRUE(server->hasClient("trickler"));
  // The rest of its DataNet arrives and is taken like any other: the echo comes
  // back (after notices of good clients leaving).
  ASSERT_TRUE(trickler.sendBytes(std::vector<uint8_t>(dataNet.begin() + 3, dataNet.end())));
  WireFrame echo;
  while (trickler.readFrame(echo, 2000) && (echo.msg & DN_SYSTEM)) {
  }
  EXPECT_EQ(echo.msg, DN_USER);
  EXPECT_EQ(echo.payload, payload);
  EXPECT_EQ(server->getStats(NR_SERVER).dropped, 0);
  slow.clear();
  trickler.close();
  expectServedAndRecovered();
}

TEST_F(HostilePeers, BeforeLoginOnlyALoginOfItsSizeIsTaken) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  const std::string sixteen(16, 'x');
  const std::vector<Case> cases = {
      {"4 MiB announced", wireBytes(DN_USER, 0, nullptr, 0, std::nullopt, kDataNetMaxPayload),
       "Size 4194288 is above the limit of 16."},
      {"login of 16 characters", wireBytes(DN_LOGIN, 0, sixteen.c_str(), 17), "Size 17 is above the limit of 16."},
      {"user DataNet", wireBytes(DN_USER, 0, "hello", 6), "user DataNet before login."},
      {"wrong hash", wireBytes(DN_LOGIN, 0, "name", 5, 0x1234u), "wrong hash 0x1234"},
  };
  session.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(peer.sendBytes(c.bytes));
    EXPECT_TRUE(peer.waitClosed(kLoginTimeoutMs / 2));
    EXPECT_TRUE(waitFor([&] { return session.text().find(c.logged) != std::string::npos; }, 1000))
        << session.text();
  }
  // 16 at once of each, every one stalling after its bytes: none keeps its
  // connection or the memory its header asks for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = server->getStats(NR_SERVER).dropped;
    std::vector<std::unique_ptr<RawPeer>> peers(16);
    for (auto& peer : peers) {
      peer = std::make_unique<RawPeer>();
      ASSERT_TRUE(peer->connect(port));
      ASSERT_TRUE(peer->sendBytes(c.bytes));
    }
    for (auto& peer : peers) EXPECT_TRUE(peer->waitClosed(kLoginTimeoutMs / 2));
    EXPECT_LT(memGetBlockStats().bigBytes, 4u << 20);
    EXPECT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).dropped == before + 16; }, 1000));
  }
  expectServedAndRecovered();
}

TEST_F(HostilePeers, GarbageIsCutOffAndSummarised) {
  session.clear();
  uint32_t x = 12345;
  std::vector<uint8_t> garbage(4096);
  for (int round = 0; round < 100; ++round) {
    for (uint8_t& b : garbage) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    peer.sendBytes(garbage);
    EXPECT_TRUE(peer.waitClosed(1000));
  }
  EXPECT_TRUE(good->makesProgress(3, 3000)) << good->failure();
  const std::string text = session.text();
  EXPECT_LE(occurrences(text, "Warning: DataNet dropped"), 40) << text;
  EXPECT_TRUE(waitFor([&] { return contains(session.text(), "more DataNets dropped in the last second"); }, 2000))
      << text;
  expectServedAndRecovered();
}

TEST_F(HostilePeers, WrongHashesFromALoggedInPeerEndItsConnectionOnly) {
  for (int peerIndex = 0; peerIndex < 4; ++peerIndex) {
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(peer.login("bad" + std::to_string(peerIndex)));
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(peer.sendBytes(wireBytes(DN_USER, 0, "x", 1, 0xBADu)));
    EXPECT_TRUE(peer.waitClosed(2000));
  }
  EXPECT_GE(server->getStats(NR_SERVER).dropped, 64);
  expectServedAndRecovered();
}

TEST_F(HostilePeers, TenThousandConnectionsComeAndGoQuietly) {
  session.clear();
  const auto start = Clock::now();
  int cycles = 0;
  for (; cycles < 10000 && msSince(start) < 60000; ++cycles) {
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port)) << "cycle " << cycles;
  }
  const long long took = msSince(start);
  EXPECT_EQ(cycles, 10000);
  RecordProperty("milliseconds", std::to_string(took));
  std::printf("10000 connect/disconnect cycles took %lld ms; slowest login or round trip so far %lld ms\n", took,
              good->slowestMs.load());
  EXPECT_TRUE(good->makesProgress(3, 3000)) << good->failure();
  // A handful of full lines per second, the rest counted.
  const std::string text = session.text();
  const long long seconds = took / 1000 + 2;
  EXPECT_LE(occurrences(text, "[NetTCP Server] Info: connection on socket"), 10 * seconds) << text.substr(0, 4000);
  expectServedAndRecovered();
}

TEST_F(HostilePeers, CloseEndsOnTimeWhileAClientDoesNotRead) {
  good->stop();
  ASSERT_EQ(good->failure(), "");
  RawPeer sink;
  ASSERT_TRUE(sink.connect(port));
  ASSERT_TRUE(sink.login("sink"));
  NetTCP reader;
  ASSERT_EQ(reader.startClient("127.0.0.1", port, "reader"), 0);
  ASSERT_TRUE(waitFor([&] { return server->getClientCount() == 2; }, 2000));
  std::vector<uint8_t> payload(1 << 20, 1);
  for (int i = 0; i < 12; ++i) {
    DataNet dn{DN_USER, 0, static_cast<uint32_t>(payload.size()), 0, payload.data()};
    ASSERT_GT(server->sendToClient("sink", dn), 0);
  }
  stopEcho = true;
  echo.join();
  session.clear();
  const auto start = Clock::now();
  EXPECT_EQ(server->close(), 0);
  const long long took = msSince(start);
  EXPECT_LT(took, 750 + 250);
  EXPECT_TRUE(testing::inOrder(session.text(), {"  [NetTCP] Warning: we are closing the server!\n",
                                                "  [NetTCP Server] Info: client 'sink' logged out,it was using socket 0x",
                                                "  [NetTCP Server] Info: client 'reader' logged out,it was using socket 0x",
                                                "  [NetTCP] Warning: server closed using the clean way.\n"}));
  // The client that reads hears of the other leaving, then of its own logout.
  ReceivedDataNet got;
  ASSERT_TRUE(reader.pollDataNet(got, NR_CLIENT, 2000));
  EXPECT_EQ(got.dataNet.msg, DN_CLIENT_LEFT);
  reader.releaseDataNet(got);
  ASSERT_TRUE(reader.pollDataNet(got, NR_CLIENT, 2000));
  EXPECT_EQ(got.dataNet.msg, DN_LOGGED_OUT);
  reader.releaseDataNet(got);
  reader.close();
}

TEST_F(HostilePeers, LimitsAreSettingsBroughtIntoRange) {
  NetTCP net;
  const NetLimits defaults = net.getLimits();
  EXPECT_EQ(defaults.clientLimit, 64);
  EXPECT_GE(defaults.sendQueueBytes, 3ull * kDataNetMaxFrameBytes);
  EXPECT_EQ(defaults.receiveQueueBytes, 64ull * kDataNetMaxFrameBytes);
  EXPECT_EQ(defaults.displaceSilentMs, 3000);
  NetLimits wild;
  wild.clientLimit = 1000;
  wild.loggingInLimit = 0;
  wild.loginTimeoutMs = 5;
  wild.idleTimeoutMs = -3;
  wild.sendQueueBytes = 10;
  wild.receiveQueueBytes = 10;
  wild.displaceSilentMs = -1;
  net.setLimits(wild);
  const NetLimits got = net.getLimits();
  EXPECT_EQ(got.clientLimit, 255);
  EXPECT_EQ(got.loggingInLimit, 1);
  EXPECT_EQ(got.loginTimeoutMs, 100);
  EXPECT_EQ(got.idleTimeoutMs, 0);
  EXPECT_EQ(got.sendQueueBytes, kDataNetMaxFrameBytes);
  EXPECT_EQ(got.receiveQueueBytes, kDataNetMaxFrameBytes);
  EXPECT_EQ(got.displaceSilentMs, 0);
}

// The client limit refuses logins beyond it; the idle timeout logs out a client
// that went silent.
TEST(NetTCPLimits, ClientLimitRefusesAndIdleTimeoutLogsOut) {
  KitSession session;
  NetTCP* server = session.main()->getNetTCP();
  NetLimits limits;
  limits.clientLimit = 2;
  limits.idleTimeoutMs = 400;
  server->setLimits(limits);
  const int port = server->startServer("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  NetTCP a, b, c;
  ASSERT_EQ(a.startClient("127.0.0.1", static_cast<uint16_t>(port), "a"), 0);
  ASSERT_EQ(b.startClient("127.0.0.1", static_cast<uint16_t>(port), "b"), 0);
  const auto start = Clock::now();
  EXPECT_EQ(c.startClient("127.0.0.1", static_cast<uint16_t>(port), "c"), NE_LOGIN_REFUSED);
  EXPECT_LT(msSince(start), 500);
  EXPECT_NE(session.text().find("refused: the server is full."), std::string::npos);

  // a keeps talking, b stays silent.
  const auto idleStart = Clock::now();
  while (msSince(idleStart) < 700) {
    char byte = 1;
    DataNet dn{DN_USER, 0, 1, 0, &byte};
    a.sendToServer(dn);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(waitFor([&] { return !server->hasClient("b"); }, 1000));
  EXPECT_TRUE(server->hasClient("a"));
  EXPECT_NE(session.text().find("client 'b' sent nothing for 400 ms, logging it out."), std::string::npos);
  EXPECT_TRUE(waitFor([&] { return !b.isLoggedIn(); }, 1000));
  a.close();
  b.close();
  server->close();
}

// Hand-made servers that misbehave towards a NetTCP client.
TEST(NetTCPHostileServers, RefusalsAndGarbageEndTheLoginAtOnceSilenceTimesOut) {
  KitSession session;
  ASSERT_TRUE(tcpStart());
  struct Case {
    const char* name;
    // What the server does with the accepted connection (already holding the login).
    std::function<void(RawPeer&)> act;
    int expected;
    long long atMostMs;
  };
  const std::vector<Case> cases = {
      {"closes", [](RawPeer& peer) { peer.close(); }, NE_LOGIN_REFUSED, 500},
      // Closing with the login still unread makes the system reset the connection.
      {"resets", [](RawPeer& peer) { peer.close(); }, NE_LOGIN_REFUSED, 500},
      {"sends garbage",
       [](RawPeer& peer) {
         std::vector<uint8_t> garbage(64);
         for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
         peer.sendBytes(garbage);
       },
       NE_LOGIN_REFUSED, 500},
      {"answers something else", [](RawPeer& peer) { peer.sendBytes(wireBytes(DN_CLIENT_LEFT, 0, "x", 2)); },
       NE_LOGIN_REFUSED, 500},
      {"never answers", [](RawPeer&) {}, NE_LOGIN_TIMEOUT, 300 + 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpSocket* listener = tcpListen("127.0.0.1", 0);
    ASSERT_NE(listener, nullptr);
    const uint16_t port = tcpLocalPort(listener);
    const bool readLogin = std::string(c.name) != "resets";
    std::thread hostile([&] {
      RawPeer peer;
      TcpSocket* accepted = nullptr;
      for (int i = 0; i < 300 && !accepted; ++i) {
        accepted = tcpAccept(listener);
        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      peer.adopt(accepted);
      std::vector<uint8_t> login;
      if (readLogin) peer.readRaw(login, 16 + 5, 2000);
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.act(peer);
      peer.waitClosed(1500);
    });
    NetTCP net;
    const auto start = Clock::now();
    EXPECT_EQ(net.startClient("127.0.0.1", port, "probe", 300), c.expected);
    EXPECT_LE(msSince(start), c.atMostMs);
    EXPECT_FALSE(net.isLoggedIn());
    hostile.join();
    tcpClose(listener);
  }
  tcpQuit();
}

}  // namespace
}  // namespace Halvex
