// NetTCP's life cycle as the log shows it: a fresh instance, the report with both
// roles, the clean close and the warning when Main has to close it.
#include <gtest/gtest.h>

#include <string>

#include "core/main.h"
#include "log/log.h"
#include "net/net_tcp.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::waitFor;

// With no role started, close returns -1 and logs exactly one warning, and info reports nothing
// and logs nothing at all.
TEST(NetTCPLifecycle, FreshInstanceHasNothingToCloseOrReport) {
  KitSession session;
  NetTCP* net = session.main()->getNetTCP();
  ASSERT_NE(net, nullptr);
  // Clearing here keeps only the warning from close, so the log can be compared whole rather than
  // searched.
  session.clear();
  EXPECT_EQ(net->close(), -1);
  EXPECT_EQ(session.text(), "  [NetTCP] Warning: NetTCP is not initialized.\n");
  session.clear();
  EXPECT_FALSE(net->info(0));
  EXPECT_EQ(session.text(), "");
}

TEST(NetTCPLifecycle, ReportShowsBothRolesThenCleanCloseFreesWhatWaits) {
  KitSession session;
  NetTCP* net = session.main()->getNetTCP();
  // The features are set before the server starts and come back through the client's
  // getAnnouncedFeatures, so the welcome is what carries them to the client.
  net->setServerFeatures(0x2A);
  net->setSimulatedDelay(7);
  const int port = net->startServer("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // The instance talks to its own server: one client role, one server role.
  ASSERT_EQ(net->startClient("127.0.0.1", static_cast<uint16_t>(port), "alice"), 0);
  ASSERT_TRUE(waitFor([&] { return net->hasClient("alice"); }, 2000));
  EXPECT_EQ(net->getAnnouncedFeatures(), 0x2Au);

  char up[100] = {};
  DataNet toServer{DN_USER | 1, 0, sizeof(up), 0, up};
  // The result counts bytes on the wire: the 16-byte header plus the 100-byte payload, 116.
  ASSERT_EQ(net->sendToServer(toServer), 16 + 100);
  ReceivedDataNet got;
  ASSERT_TRUE(net->pollDataNet(got, NR_SERVER, 2000));
  EXPECT_STREQ(got.from, "alice");
  net->releaseDataNet(got);
  char down[50] = {};
  DataNet toClient{DN_USER | 2, 0, sizeof(down), 0, down};
  ASSERT_EQ(net->sendToClient("alice", toClient), 16 + 50);
  // The DataNet for alice stays unpolled in the client's reception queue. The report shows it as
  // "Waiting 1", and close later deletes it as the one DataNet not handled.
  ASSERT_TRUE(waitFor([&] { return net->getStats(NR_CLIENT).queueWaiting == 1; }, 2000));

  // Login 16 + 6, welcome 16 + 12.
  session.clear();
  EXPECT_TRUE(net->info(0));
  // Client received 94 = welcome 28 + 66 for the 50-byte DataNet. Client sent 138 = login 22 +
  // 116. The server's totals are the same two sums seen from the other side.
  EXPECT_EQ(session.text(),
            "\n  Network TCP Interface info:\n  |\n"
            "  |   - NetTCP Client v0.98 info:\n"
            "  |     Simulated delay 7 ms\n"
            "  |     Reception DN queue: Waiting 1 - Maximum population 1/512 - DN dropped 0\n"
            "  |     Incoming DNs: System 1 - User 1 - Total data received 94 bytes\n"
            "  |     Outgoing DNs: System 1 - User 1 - Total data sent 138 bytes\n"
            "  |   - NetTCP Server v0.98 info:\n"
            "  |     Server features: 0x02a\n"
            "  |     Incoming DNs: System 1 - User 1 - Total data received 138 bytes\n"
            "  |     Outgoing DNs: System 1 - User 1 - Total data sent 94 bytes\n"
            "  |\n");

  session.clear();
  // Close ends the client role before the server role, and only then deletes the DataNet still
  // waiting.
  EXPECT_EQ(net->close(), 0);
  EXPECT_TRUE(testing::inOrder(session.text(), {
                                    "  [NetTCP] Warning: we are closing the client!\n",
                                    "  [NetTCP] Warning: client closed using the clean way.\n",
                                    "  [NetTCP] Warning: we are closing the server!\n",
                                    "  [NetTCP] Warning: server closed using the clean way.\n",
                                    "  [NetTCP] Info: 1 DataNets were deleted before closing as they "
                                    "were not handled.\n",
                                }));
  // Everything is back to its initial state.
  EXPECT_FALSE(net->info(0));
  // After close, the delay, the features and the statistics are reset as well.
  EXPECT_EQ(net->getSimulatedDelay(), 0);
  EXPECT_EQ(net->getServerFeatures(), 0u);
  EXPECT_EQ(net->getStats(NR_CLIENT).inBytes, 0u);
  // The roles are gone, so a second close has nothing to close again.
  EXPECT_EQ(net->close(), -1);
}

// Terminate finds the server still running, closes it the clean way with a warning, and only then
// logs the kit's own close.
TEST(NetTCPLifecycle, TerminateClosesARunningInstanceWithAWarning) {
  KitSession session;
  NetTCP* net = session.main()->getNetTCP();
  ASSERT_GT(net->startServer("127.0.0.1", 0), 0);
  session.clear();
  Main::Terminate();
  EXPECT_TRUE(testing::inOrder(session.text(), {
                                    "\n  [NetTCP] Warning: NetTCP was initialized but was not closed, "
                                    "doing it now.\n",
                                    "  [NetTCP] Warning: server closed using the clean way.\n",
                                    "\n[Halvex] Info: GDK closed.\n",
                                }));
}

TEST(NetTCPLifecycle, FailedStartsLeaveTheInstanceUnused) {
  KitSession session;
  NetTCP* net = session.main()->getNetTCP();
  const int port = net->startServer("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // A second start in an active role is refused, and the running server is left intact: the close
  // that follows still returns 0.
  EXPECT_EQ(net->startServer("127.0.0.1", 0), NE_ROLE_ACTIVE);
  ASSERT_EQ(net->close(), 0);

  session.clear();
  // Nobody listens on the port of the closed server any more.
  EXPECT_EQ(net->startClient("127.0.0.1", static_cast<uint16_t>(port), "bob"), NE_CONNECT_FAILED);
  const std::string expected = "\n  [NetTCP Client] Error: couldn't connect to 127.0.0.1:" + std::to_string(port) + " 'connect: ";
  // Only the start of the line is compared; the system's error text after 'connect: ' is not
  // checked.
  EXPECT_EQ(session.text().rfind(expected, 0), 0u) << session.text();
  // Port 1 is never the cause here, because the name check answers first. An empty name and a
  // 16-character name are both refused, since a name and its terminator must fit 16 bytes.
  EXPECT_EQ(net->startClient("127.0.0.1", 1, ""), NE_BAD_NAME);
  EXPECT_EQ(net->startClient("127.0.0.1", 1, "sixteen-letters!"), NE_BAD_NAME);
  EXPECT_FALSE(net->info(0));
  EXPECT_EQ(net->close(), -1);
}

}  // namespace
}  // namespace Halvex
