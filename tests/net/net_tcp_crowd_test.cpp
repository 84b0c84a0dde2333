// A server among many peers: the bytes a role keeps for the application are
// bounded, failures that a crowd causes are summarised instead of logged once
// per event, the application can end one client, and clients that log in and
// say nothing cannot keep newcomers out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_net.h"
#include "core/main.h"
#include "net/net_tcp.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::ClientNet;
using testing::contains;
using testing::KitSession;
using testing::occurrences;
using testing::RawPeer;
using testing::waitFor;
using testing::WireFrame;
using testing::wireBytes;

class Crowd : public ::testing::Test {
 protected:
  void SetUp() override {
    server = session.main()->getNetTCP();
    const int bound = server->startServer("127.0.0.1", 0);
    ASSERT_GT(bound, 0);
    port = static_cast<uint16_t>(bound);
  }
  void TearDown() override { server->close(); }

  // `count` raw peers logged in as name0, name1, ...
  void logIn(std::vector<std::unique_ptr<RawPeer>>& peers, const std::string& name, int count) {
    for (int i = 0; i < count; ++i) {
      peers.push_back(std::make_unique<RawPeer>());
      ASSERT_TRUE(peers.back()->connect(port));
      ASSERT_TRUE(peers.back()->login(name + std::to_string(i)));
    }
  }

  KitSession session;
  NetTCP* server = nullptr;
  uint16_t port = 0;
};

// A server sending DataNets of the largest size to a client whose application
// does not poll: the client's queue keeps what its byte bound allows and drops
// the rest, instead of growing with every DataNet.
TEST_F(Crowd, TheReceptionQueueIsBoundedInBytes) {
  ClientNet client(new NetTCP());
  NetLimits limits;
  limits.receiveQueueBytes = 4ull * kDataNetMaxFrameBytes;
  client->setLimits(limits);
  ASSERT_EQ(client->startClient("127.0.0.1", port, "sink"), 0);
  ASSERT_TRUE(waitFor([&] { return server->hasClient("sink"); }, 2000));

  std::vector<uint8_t> payload(kDataNetMaxPayload, 0x3C);
  constexpr int kSent = 12;
  for (int i = 0; i < kSent; ++i) {
    payload[0] = static_cast<uint8_t>(i);
    DataNet dn{DN_USER | 3, 0, kDataNetMaxPayload, 0, payload.data()};
    ASSERT_GT(server->sendToClient("sink", dn), 0) << i;
    // One at a time, so the server's own send queue never fills.
    ASSERT_TRUE(waitFor([&] { return client->getStats(NR_CLIENT).inUser == i + 1; }, 5000)) << i;
  }
  const NetStats stats = client->getStats(NR_CLIENT);
  EXPECT_EQ(stats.queueWaiting, 4);
  EXPECT_EQ(stats.queueBytes, 4ull * kDataNetMaxFrameBytes);
  EXPECT_EQ(stats.dropped, kSent - 4);
  for (int i = 0; i < 4; ++i) {
    ReceivedDataNet got;
    ASSERT_TRUE(client->pollDataNet(got, NR_CLIENT, 0));
    ASSERT_EQ(got.dataNet.size, kDataNetMaxPayload);
    EXPECT_EQ(static_cast<const uint8_t*>(got.dataNet.data)[0], i);
    client->releaseDataNet(got);
  }
  EXPECT_EQ(client->getStats(NR_CLIENT).queueBytes, 0u);
}

// Thirty-two clients leave at once: the notices to peers that are already gone
// are summarised, not logged for every pair.
TEST_F(Crowd, ACrowdLeavingAtOnceLogsAFewLines) {
  constexpr int kPeers = 32;
  std::vector<std::unique_ptr<RawPeer>> peers;
  ASSERT_NO_FATAL_FAILURE(logIn(peers, "crowd", kPeers));
  ASSERT_TRUE(waitFor([&] { return server->getClientCount() == kPeers; }, 3000));
  session.clear();
  peers.clear();
  ASSERT_TRUE(waitFor([&] { return server->getClientCount() == 0; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a summary's second
  const std::string text = session.text();
  // One line per client that left, and a few more.
  EXPECT_EQ(occurrences(text, "' left (socket 0x"), kPeers) << text;
  EXPECT_LE(occurrences(text, "could not be sent to"), 3) << text;
  EXPECT_LE(occurrences(text, "\n  [NetTCP"), 2 * kPeers + 12) << text;
}

// Sends to a client that has just left, and a queue that is full again and
// again: the first is said in full, the rest are counted once a second.
TEST_F(Crowd, RepeatedFailuresAreSummarised) {
  session.clear();
  DataNet dn{DN_USER, 0, 0, 0, nullptr};
  for (int i = 0; i < 50; ++i) EXPECT_EQ(server->sendToClient("gone", dn), NE_BAD_ARGUMENT);
  EXPECT_TRUE(waitFor([&] { return contains(session.text(), "Warning: 49 more DataNets could not be sent in the last second.\n"); }, 3000))
      << session.text();
  EXPECT_EQ(occurrences(session.text(), "\n  [NetTCP Server] Error: TX failed (ErrCode -26).\n"), 1);

  // A lone peer fills every slot; then the application takes one DataNet at a
  // time and the peer sends two: each time the queue is full anew.
  RawPeer flood;
  ASSERT_TRUE(flood.connect(port));
  ASSERT_TRUE(flood.login("flood"));
  session.clear();
  std::vector<uint8_t> burst;
  for (int i = 0; i < 513; ++i) {
    const auto bytes = wireBytes(DN_USER, flood.nextAux(), "x", 1);
    burst.insert(burst.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(flood.sendBytes(burst));
  int expected = 513;
  ASSERT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).inUser == expected; }, 3000));
  for (int round = 0; round < 20; ++round) {
    ReceivedDataNet got;
    ASSERT_TRUE(server->pollDataNet(got, NR_SERVER, 0));
    server->releaseDataNet(got);
    ASSERT_TRUE(flood.sendUser(DN_USER, {1}));
    ASSERT_TRUE(flood.sendUser(DN_USER, {2}));
    expected += 2;
    ASSERT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).inUser == expected; }, 3000));
  }
  EXPECT_EQ(server->getStats(NR_SERVER).dropped, 21);
  EXPECT_LE(occurrences(session.text(), "the reception queue is full"), 3) << session.text();
}

// The application ends one client: it is unlisted at once, told it is logged
// out, and the others are told it left.
TEST_F(Crowd, TheApplicationCanEndOneClient) {
  ClientNet alpha(new NetTCP());
  ClientNet beta(new NetTCP());
  ASSERT_EQ(alpha->startClient("127.0.0.1", port, "alpha"), 0);
  ASSERT_EQ(beta->startClient("127.0.0.1", port, "beta"), 0);
  ASSERT_TRUE(waitFor([&] { return server->getClientCount() == 2; }, 2000));
  // Which connection a DataNet came from.
  auto connectionOf = [&](NetTCP& client) -> uint64_t {
    char byte = 1;
    DataNet hello{DN_USER, 0, 1, 0, &byte};
    if (client.sendToServer(hello) <= 0) return 0;
    ReceivedDataNet got;
    if (!server->pollDataNet(got, NR_SERVER, 2000)) return 0;
    const uint64_t connection = got.connection;
    server->releaseDataNet(got);
    return connection;
  };
  const uint64_t first = connectionOf(*alpha);
  ASSERT_NE(first, 0u);

  EXPECT_EQ(server->logOutClient("nobody"), NE_BAD_ARGUMENT);
  EXPECT_EQ(server->logOutClient("alpha"), 0);
  EXPECT_FALSE(server->hasClient("alpha"));
  EXPECT_EQ(server->getClientCount(), 1);
  EXPECT_EQ(server->logOutClient("alpha"), NE_BAD_ARGUMENT);
  DataNet dn{DN_USER, 0, 0, 0, nullptr};
  EXPECT_EQ(server->sendToClient("alpha", dn), NE_BAD_ARGUMENT);

  ReceivedDataNet got;
  ASSERT_TRUE(alpha->pollDataNet(got, NR_CLIENT, 2000));
  EXPECT_EQ(got.dataNet.msg, DN_LOGGED_OUT);
  alpha->releaseDataNet(got);
  EXPECT_TRUE(waitFor([&] { return !alpha->isLoggedIn(); }, 2000));
  ASSERT_TRUE(beta->pollDataNet(got, NR_CLIENT, 2000));
  EXPECT_EQ(got.dataNet.msg, DN_CLIENT_LEFT);
  EXPECT_STREQ(static_cast<const char*>(got.dataNet.data), "alpha");
  beta->releaseDataNet(got);
  EXPECT_TRUE(contains(session.text(), "Info: client 'alpha' logged out,it was using socket 0x")) << session.text();

  // The name is free again at once.
  alpha->close();
  ASSERT_EQ(alpha->startClient("127.0.0.1", port, "alpha"), 0);
  EXPECT_TRUE(waitFor([&] { return server->hasClient("alpha"); }, 2000));
  // Ending the earlier connection by its number leaves the new one alone.
  const uint64_t second = connectionOf(*alpha);
  EXPECT_NE(second, first);
  EXPECT_EQ(server->logOutClient("alpha", first), NE_BAD_ARGUMENT);
  EXPECT_TRUE(server->hasClient("alpha"));
  EXPECT_EQ(server->logOutClient("alpha", second), 0);
  EXPECT_FALSE(server->hasClient("alpha"));
}

// Logged-in clients that never say anything fill the server: a newcomer is
// refused while their silence is short, then takes the place of the quietest.
TEST_F(Crowd, SilentClientsCannotKeepNewcomersOut) {
  server->close();
  NetLimits limits;
  limits.clientLimit = 4;
  limits.displaceSilentMs = 400;
  server->setLimits(limits);
  const int bound = server->startServer("127.0.0.1", 0);
  ASSERT_GT(bound, 0);
  port = static_cast<uint16_t>(bound);
  std::vector<std::unique_ptr<RawPeer>> silent;
  ASSERT_NO_FATAL_FAILURE(logIn(silent, "mute", 4));
  RawPeer early;
  ASSERT_TRUE(early.connect(port));
  EXPECT_FALSE(early.login("early"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  RawPeer late;
  ASSERT_TRUE(late.connect(port));
  ASSERT_TRUE(late.login("late"));
  EXPECT_TRUE(waitFor([&] { return server->hasClient("late"); }, 2000));
  EXPECT_EQ(server->getClientCount(), 4);
  EXPECT_FALSE(server->hasClient("mute0"));  // silent the longest
  WireFrame frame;
  ASSERT_TRUE(silent[0]->readFrame(frame, 2000));
  EXPECT_EQ(frame.msg, DN_LOGGED_OUT);
  EXPECT_TRUE(contains(session.text(), "Warning: client 'mute0' sent nothing for ")) << session.text();
}

}  // namespace
}  // namespace Halvex
