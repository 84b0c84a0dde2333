// A server and several clients (each its own NetTCP) on loopback: login, exchange,
// the simulated delay, clients leaving, and both ways of closing with their timings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client_net.h"
#include "core/main.h"
#include "net/detail/net_tcp_probe.h"
#include "net/net_tcp.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::waitFor;
using Clock = std::chrono::steady_clock;

using testing::ClientNet;

// A steady clock is used, so changes to the wall clock cannot shift the measured time.
long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Main's NetTCP as the server, and clients that log in one after another.
class ServerWithClients : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a port, and startServer returns the one it bound. The features
  // 0x30 are later read back by the clients.
  void SetUp() override {
    server = session.main()->getNetTCP();
    server->setServerFeatures(0x30);
    const int bound = server->startServer("127.0.0.1", 0);
    ASSERT_GT(bound, 0);
    port = static_cast<uint16_t>(bound);
  }
  // The clients go first, so each leaves while the server is still running.
  void TearDown() override {
    clients.clear();
    server->close();
  }

  // Returns null if the login fails or the server does not list the name within 2 s. Waiting for
  // the listing means each call's client is known to the server before the next one logs in, so
  // notices later follow the login order.
  NetTCP* addClient(const char* name) {
    ClientNet client(new NetTCP());
    if (client->startClient("127.0.0.1", port, name) != 0) return nullptr;
    if (!waitFor([&] { return server->hasClient(name); }, 2000)) return nullptr;
    clients.push_back(std::move(client));
    return clients.back().get();
  }

  // The next DataNet of the client role, as (Msg, text of its payload).
  static std::pair<int, std::string> nextNotice(NetTCP* client) {
    ReceivedDataNet got;
    // After 3 s with nothing, returns (0, "(nothing)"). Notice payloads are read as C strings:
    // DN_CLIENT_LEFT carries the leaving name, and a zero size gives "".
    if (!client->pollDataNet(got, NR_CLIENT, 3000)) return {0, "(nothing)"};
    std::pair<int, std::string> notice{
        got.dataNet.msg, got.dataNet.size ? static_cast<const char*>(got.dataNet.data) : ""};
    // The text was copied into the pair above, so releasing the DataNet here does not affect the
    // returned value.
    client->releaseDataNet(got);
    return notice;
  }

  KitSession session;
  NetTCP* server = nullptr;
  uint16_t port = 0;
  std::vector<ClientNet> clients;
};

TEST_F(ServerWithClients, ClientsLogInByNameAndExchangeDataNets) {
  NetTCP* alpha = addClient("alpha");
  NetTCP* beta = addClient("beta");
  ASSERT_TRUE(alpha && beta);
  EXPECT_TRUE(alpha->isLoggedIn());
  EXPECT_EQ(alpha->getAnnouncedFeatures(), 0x30u);
  EXPECT_EQ(server->getClientCount(), 2);

  for (NetTCP* client : {alpha, beta}) {
    const char text[] = "hello server";
    DataNet dn{DN_USER | 7, 0, sizeof(text), 0, const_cast<char*>(text)};
    // "hello server" with its terminator is 13 bytes, so 16 + 13 = 29 bytes go on the wire.
    ASSERT_EQ(client->sendToServer(dn), 16 + static_cast<int>(sizeof(text)));
  }
  // The test expects alpha's DataNet first, because alpha sent first.
  for (const char* name : {"alpha", "beta"}) {
    ReceivedDataNet got;
    ASSERT_TRUE(server->pollDataNet(got, NR_SERVER, 2000));
    EXPECT_STREQ(got.from, name);
    EXPECT_EQ(got.dataNet.msg, DN_USER | 7);
    EXPECT_STREQ(static_cast<const char*>(got.dataNet.data), "hello server");
    // Answer the sender by its name.
    DataNet reply{DN_USER | 8, 0, got.dataNet.size, 0, got.dataNet.data};
    EXPECT_GT(server->sendToClient(got.from, reply), 0);
    server->releaseDataNet(got);
  }
  for (NetTCP* client : {alpha, beta}) {
    ReceivedDataNet got;
    ASSERT_TRUE(client->pollDataNet(got, NR_CLIENT, 2000));
    EXPECT_EQ(got.dataNet.msg, DN_USER | 8);
    // DataNets received in the client role have an empty sender name.
    EXPECT_STREQ(got.from, "");
    client->releaseDataNet(got);
  }
  DataNet lost{DN_USER, 0, 0, 0, nullptr};
  session.clear();
  // An unknown name is refused as a bad argument, logged with ErrCode -26, and is not counted
  // among dropped DataNets.
  EXPECT_EQ(server->sendToClient("gamma", lost), NE_BAD_ARGUMENT);
  EXPECT_NE(session.text().find("\n  [NetTCP Server] Error: TX failed (ErrCode -26).\n"),
            std::string::npos);
  EXPECT_EQ(server->getStats(NR_SERVER).dropped, 0);
}

TEST_F(ServerWithClients, ANameInUseIsRefused) {
  ASSERT_NE(addClient("alpha"), nullptr);
  ClientNet second(new NetTCP());
  session.clear();
  EXPECT_EQ(second->startClient("127.0.0.1", port, "alpha"), NE_LOGIN_REFUSED);
  EXPECT_NE(session.text().find("refused: the name is in use."), std::string::npos)
      << session.text();
  EXPECT_FALSE(second->isLoggedIn());
  // A start that failed at login leaves no role behind, so close returns -1.
  EXPECT_EQ(second->close(), -1) << "a failed start leaves nothing to close";
  EXPECT_TRUE(waitFor([&] { return server->getClientCount() == 1; }, 2000));
}

// Once a client has its welcome, the server lists it and takes DataNets for it:
// checked right after each of many logins, by NetTCP clients and by raw peers
// that look the moment the welcome is read.
TEST_F(ServerWithClients, AWelcomedClientIsListedAtOnce) {
  // The tag is a 4-byte payload, so a successful send returns 16 + 4 = 20.
  auto sendTag = [&](const std::string& name, int32_t tag) {
    DataNet dn{DN_USER | 3, 0, sizeof(tag), 0, &tag};
    return server->sendToClient(name.c_str(), dn);
  };
  constexpr int kRounds = 3;
  constexpr int kPerRound = 16;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<ClientNet> batch;
    for (int i = 0; i < kPerRound; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "n%d_%d", round, i);
      ClientNet client(new NetTCP());
      ASSERT_EQ(client->startClient("127.0.0.1", port, name), 0) << name;
      // The listing is checked the moment startClient returns, with no wait in between.
      EXPECT_TRUE(server->hasClient(name)) << name;
      EXPECT_EQ(sendTag(name, i), 20) << name;
      batch.push_back(std::move(client));
    }
    for (int i = 0; i < kPerRound; ++i) {
      ReceivedDataNet got;
      ASSERT_TRUE(batch[i]->pollDataNet(got, NR_CLIENT, 2000)) << i;
      EXPECT_EQ(got.dataNet.msg, DN_USER | 3);
      ASSERT_EQ(got.dataNet.size, 4u);
      int32_t tag = 0;
      std::memcpy(&tag, got.dataNet.data, sizeof(tag));
      EXPECT_EQ(tag, i);
      batch[i]->releaseDataNet(got);
    }
    // Destroying the batch logs all 16 clients out; waiting for a count of 0 keeps rounds from
    // overlapping.
    batch.clear();
    ASSERT_TRUE(waitFor([&] { return server->getClientCount() == 0; }, 3000));
  }

  // Raw peers need the socket layer started here and stopped again at the end of the test.
  ASSERT_TRUE(tcpStart());
  constexpr int kRawLogins = 200;
  int unlisted = 0;
  int refused = 0;
  for (int i = 0; i < kRawLogins; ++i) {
    const std::string name = "raw" + std::to_string(i);
    testing::RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(peer.login(name)) << name;
    // Misses are counted rather than asserted, so all 200 logins run before the totals are
    // checked.
    if (!server->hasClient(name.c_str())) ++unlisted;
    if (sendTag(name, i) != 20) {
      ++refused;
    } else {
      testing::WireFrame frame;
      ASSERT_TRUE(peer.readFrame(frame, 2000)) << name;
      EXPECT_EQ(frame.msg, DN_USER | 3);
    }
    peer.close();
    // Waiting for the name to disappear means the next raw login starts with no leftover client.
    ASSERT_TRUE(waitFor([&] { return !server->hasClient(name.c_str()); }, 2000));
  }
  tcpQuit();
  EXPECT_EQ(unlisted, 0);
  EXPECT_EQ(refused, 0);
}

TEST_F(ServerWithClients, SimulatedDelayHoldsBackWhatTheClientReceives) {
  NetTCP* slow = addClient("slow");
  ASSERT_NE(slow, nullptr);
  // The delay is set on the receiving client after login, so only what it receives is held back.
  slow->setSimulatedDelay(150);
  char byte = 1;
  DataNet dn{DN_USER, 0, 1, 0, &byte};
  const auto sentAt = Clock::now();
  ASSERT_GT(server->sendToClient("slow", dn), 0);
  ReceivedDataNet got;
  ASSERT_TRUE(slow->pollDataNet(got, NR_CLIENT, 3000));
  EXPECT_GE(millisecondsSince(sentAt), 150);
  slow->releaseDataNet(got);
}

TEST_F(ServerWithClients, ALeavingClientIsAnnouncedToTheOthers) {
  NetTCP* alpha = addClient("alpha");
  NetTCP* beta = addClient("beta");
  ASSERT_TRUE(alpha && beta);
  // Closing alpha cleanly makes the server tell the remaining client beta, with alpha's name as
  // the payload.
  EXPECT_EQ(alpha->close(), 0);
  EXPECT_EQ(nextNotice(beta), std::make_pair(int(DN_CLIENT_LEFT), std::string("alpha")));
  EXPECT_EQ(server->getClientCount(), 1);
  EXPECT_FALSE(server->hasClient("alpha"));
}

TEST_F(ServerWithClients, ForcedServerCloseLogsEveryClientOutInTurn) {
  NetTCP* c0 = addClient("c0");
  NetTCP* c1 = addClient("c1");
  NetTCP* c2 = addClient("c2");
  ASSERT_TRUE(c0 && c1 && c2);
  // Holding the server's threads through the probe keeps the clean close from finishing, which
  // forces the path timed below.
  ASSERT_TRUE(NetTCPProbe::holdThreads(*server, false, true));
  session.clear();
  const auto start = Clock::now();
  EXPECT_EQ(server->close(), 0);
  const long long took = millisecondsSince(start);
  // 15 polls of 50 ms before the forced path.
  EXPECT_GE(took, 750);
  EXPECT_LT(took, 3000);

  const std::string text = session.text();
  EXPECT_NE(text.find("  [NetTCP] Warning: we are closing the server!\n"), std::string::npos);
  for (const char* name : {"c0", "c1", "c2"}) {
    EXPECT_NE(text.find(std::string("  [NetTCP Server] Info: client '") + name +
                        "' logged out,it was using socket 0x"),
              std::string::npos)
        << text;
  }
  EXPECT_NE(text.find("  [NetTCP Server] Info: server closed.\n"), std::string::npos);
  EXPECT_NE(text.find("  [NetTCP] Warning: server closed using the force way.\n"),
            std::string::npos);

  // Each client hears of those logged out before it, then of its own logout.
  const std::pair<int, std::string> loggedOut{DN_LOGGED_OUT, ""};
  // Clients are logged out in login order: c0 hears only its own logout, and c2 first hears of c0
  // and c1 leaving.
  EXPECT_EQ(nextNotice(c0), loggedOut);
  EXPECT_EQ(nextNotice(c1), std::make_pair(int(DN_CLIENT_LEFT), std::string("c0")));
  EXPECT_EQ(nextNotice(c1), loggedOut);
  EXPECT_EQ(nextNotice(c2), std::make_pair(int(DN_CLIENT_LEFT), std::string("c0")));
  EXPECT_EQ(nextNotice(c2), std::make_pair(int(DN_CLIENT_LEFT), std::string("c1")));
  EXPECT_EQ(nextNotice(c2), loggedOut);
  for (NetTCP* client : {c0, c1, c2}) {
    EXPECT_TRUE(waitFor([&] { return !client->isLoggedIn(); }, 2000));
  }
}

TEST_F(ServerWithClients, CleanServerCloseAlsoLogsClientsOut) {
  NetTCP* c0 = addClient("c0");
  NetTCP* c1 = addClient("c1");
  ASSERT_TRUE(c0 && c1);
  session.clear();
  // The clean close gives the same notice order as the forced close.
  EXPECT_EQ(server->close(), 0);
  EXPECT_NE(session.text().find("  [NetTCP] Warning: server closed using the clean way.\n"),
            std::string::npos);
  EXPECT_EQ(nextNotice(c0).first, DN_LOGGED_OUT);
  EXPECT_EQ(nextNotice(c1), std::make_pair(int(DN_CLIENT_LEFT), std::string("c0")));
  EXPECT_EQ(nextNotice(c1).first, DN_LOGGED_OUT);
}

TEST_F(ServerWithClients, ForcedClientCloseWaitsThreeTimesDelayPlus333) {
  NetTCP* late = addClient("late");
  ASSERT_NE(late, nullptr);
  late->setSimulatedDelay(100);
  // With the client's threads held, the close has to wait out its full allowance before forcing.
  ASSERT_TRUE(NetTCPProbe::holdThreads(*late, true, false));
  session.clear();
  const auto start = Clock::now();
  EXPECT_EQ(late->close(), 0);
  const long long took = millisecondsSince(start);
  // 26 polls of 50 ms cover 3 * (100 + 333) = 1299 ms.
  EXPECT_GE(took, 1300);
  EXPECT_LT(took, 3500);
  const std::string text = session.text();
  EXPECT_TRUE(testing::inOrder(text, {"  [NetTCP] Warning: we are closing the client!\n",
                                      "  [NetTCP Client] Info: client closed.\n",
                                      "  [NetTCP] Warning: client closed using the force way.\n"}));
  // The server sees the forced client go.
  EXPECT_TRUE(waitFor([&] { return server->getClientCount() == 0; }, 2000));
}

}  // namespace
}  // namespace Halvex
