// A NetTCP server against peers that send crafted bytes. Every bad DataNet is
// dropped with a count and one message, a peer whose stream cannot be followed is
// disconnected, and a well-behaved client is served all along.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/main.h"
#include "net/net_tcp.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::occurrences;
using testing::RawPeer;
using testing::waitFor;
using testing::WireFrame;
using testing::wireBytes;

// Each test gets a server on the session Main's NetTCP at a system-chosen port, plus one logged-in
// client named good that shows other peers are still served after each bad input.
class BadPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    server = session.main()->getNetTCP();
    const int bound = server->startServer("127.0.0.1", 0);
    ASSERT_GT(bound, 0);
    port = static_cast<uint16_t>(bound);
    ASSERT_TRUE(tcpStart());
    good.reset(new NetTCP());
    ASSERT_EQ(good->startClient("127.0.0.1", port, "good"), 0);
    // The test waits until the server lists good, so later counts and sends start from a known
    // state.
    ASSERT_TRUE(waitFor([&] { return server->hasClient("good"); }, 2000));
  }
  void TearDown() override {
    // The client is closed before its NetTCP is deleted and before the server closes; tcpQuit
    // comes last.
    good->close();
    good.reset();
    server->close();
    tcpQuit();
  }

  // The count covers the whole life of this server, so tests compare it with a value read before
  // the bad input.
  int dropped() { return server->getStats(NR_SERVER).dropped; }

  // The good client still gets a DataNet through, both ways.
  void expectGoodClientServed() {
    const char text[] = "still here";
    // sizeof includes the terminating zero, so the payload is 11 bytes.
    DataNet dn{DN_USER | 1, 0, sizeof(text), 0, const_cast<char*>(text)};
    ASSERT_GT(good->sendToServer(dn), 0);
    ReceivedDataNet got;
    ASSERT_TRUE(server->pollDataNet(got, NR_SERVER, 2000));
    EXPECT_STREQ(got.from, "good");
    server->releaseDataNet(got);
    DataNet back{DN_USER | 2, 0, 0, 0, nullptr};
    ASSERT_GT(server->sendToClient("good", back), 0);
    ASSERT_TRUE(good->pollDataNet(got, NR_CLIENT, 2000));
    good->releaseDataNet(got);
  }

  // The next DataNet the server queued comes from `from` with this payload.
  void expectQueued(const char* from, const std::vector<uint8_t>& payload) {
    ReceivedDataNet got;
    ASSERT_TRUE(server->pollDataNet(got, NR_SERVER, 2000));
    EXPECT_STREQ(got.from, from);
    ASSERT_EQ(got.dataNet.size, payload.size());
    // The bytes are compared only after the sizes match, so equal reads no further than the
    // received payload.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), static_cast<uint8_t*>(got.dataNet.data)));
    server->releaseDataNet(got);
  }

  KitSession session;
  NetTCP* server = nullptr;
  uint16_t port = 0;
  std::unique_ptr<NetTCP> good;
};

// A frame that fails a check is dropped alone: the peer stays connected and its
// next correct DataNet goes through (the sequence did not move for the bad one).
TEST_F(BadPeers, IntegrityFailuresDropOnlyTheBadDataNet) {
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  ASSERT_TRUE(peer.login("raw"));
  const std::vector<uint8_t> payload = {9, 8, 7, 6};

  // Each case is built from the Aux the server expects next.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(int32_t)> bytes;
    std::function<std::string(int32_t)> logged;
  };
  // Each case gives the bytes to send and the text the log must contain; if the expected Aux is 5,
  // the wrong Aux case sends 6 and looks for "wrong Aux 6, expected 5.".
  const std::vector<Case> cases = {
      {"wrong hash",
       [&](int32_t aux) { return wireBytes(DN_USER, aux, payload.data(), 4, 0xDEADBEEF); },
       [](int32_t) { return std::string("from 'raw': wrong hash 0xdeadbeef, expected 0x"); }},
      {"wrong Aux", [&](int32_t aux) { return wireBytes(DN_USER, aux + 1, payload.data(), 4); },
       [](int32_t aux) {
         return "from 'raw': wrong Aux " + std::to_string(aux + 1) + ", expected " + std::to_string(aux) + ".";
       }},
      {"unknown kind", [&](int32_t) { return wireBytes(0x10, 0, payload.data(), 4); },
       [](int32_t) { return std::string("from 'raw': neither a system nor a user DataNet."); }},
      {"system DataNet of a server", [](int32_t) { return wireBytes(DN_CLIENT_LEFT, 0, "x", 2); },
       [](int32_t) { return std::string("from 'raw': not a DataNet a client may send."); }},
      {"second login", [](int32_t) { return wireBytes(DN_LOGIN, 0, "raw", 4); },
       [](int32_t) { return std::string("from 'raw': a second login."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the captured log for each case lets the drop warning be counted as exactly one per
    // case.
    session.clear();
    const int before = dropped();
    // peekAux reads the expected Aux without sending, so the bad frame and the correct one after
    // it are both built from it.
    const int32_t expected = peer.peekAux();
    ASSERT_TRUE(peer.sendBytes(c.bytes(expected)));
    ASSERT_TRUE(waitFor([&] { return dropped() == before + 1; }, 2000));
    EXPECT_EQ(occurrences(session.text(), "Warning: DataNet dropped"), 1) << session.text();
    EXPECT_NE(session.text().find(c.logged(expected)), std::string::npos) << session.text();
    // This goes through only if the bad frame left the expected sequence unchanged and the peer is
    // still connected.
    ASSERT_TRUE(peer.sendUser(DN_USER | 4, payload));
    expectQueued("raw", payload);
  }
  expectGoodClientServed();
}

TEST_F(BadPeers, UserDataNetsBeforeLoginAreDroppedWithTheConnection) {
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  const char text[] = "early";
  // The peer never logged in, so the server drops this DataNet and closes the connection.
  ASSERT_TRUE(peer.sendBytes(wireBytes(DN_USER, 0, text, sizeof(text))));
  ASSERT_TRUE(waitFor([&] { return dropped() == 1; }, 2000));
  EXPECT_TRUE(peer.waitClosed(2000));
  EXPECT_NE(session.text().find(": user DataNet before login."), std::string::npos) << session.text();
  // Nothing from the unnamed peer reached the reception queue.
  EXPECT_EQ(server->getStats(NR_SERVER).queueWaiting, 0);
  expectGoodClientServed();
}

// Streams that cannot be followed any more end the connection.
TEST_F(BadPeers, BrokenStreamsAreDisconnected) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string logged;
  };
  const char body[10] = "012345678";
  // The last wireBytes argument sets the announced Size; the logged limit shows kDataNetMaxPayload
  // is 4194288, so one above it is 4194289.
  const std::vector<Case> cases = {
      {"Size one byte above the limit", wireBytes(DN_USER, 0, nullptr, 0, std::nullopt, kDataNetMaxPayload + 1),
       "Size 4194289 is above the limit of 4194288."},
      {"Size far above the limit", wireBytes(DN_USER, 0, nullptr, 0, std::nullopt, 0xFFFFFFF0u),
       "Size 4294967280 is above the limit of 4194288."},
      // The header announces 1000 bytes; 10 come, then the peer goes.
      {"frame cut short", [&] {
         // 16 header bytes plus 10 payload bytes make the 26 in the log, in a frame of 16 + 1000 =
         // 1016 bytes.
         auto bytes = wireBytes(DN_USER, 0, body, 10, std::nullopt, 1000);
         return bytes;
       }(),
       "connection ended 26 bytes into a 1016-byte frame."},
      {"header cut short", [&] {
         auto bytes = wireBytes(DN_USER, 0, nullptr, 0);
         // Only 7 of the 16 header bytes are sent.
         bytes.resize(7);
         return bytes;
       }(),
       "connection ended 7 bytes into a 16-byte frame."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.clear();
    const int before = dropped();
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(peer.login("raw"));
    ASSERT_TRUE(peer.sendBytes(c.bytes));
    // With a cut-short frame the server waits for more bytes, so the peer closes itself; with an
    // oversized Size the server ends the connection.
    const bool cutShort = c.logged.find("connection ended") != std::string::npos;
    if (cutShort) peer.close();
    else EXPECT_TRUE(peer.waitClosed(2000)) << "the server ends the connection";
    ASSERT_TRUE(waitFor([&] { return dropped() == before + 1; }, 2000));
    // Every case logs in as raw again, so the previous raw must be unlisted first.
    EXPECT_TRUE(waitFor([&] { return !server->hasClient("raw"); }, 2000));
    EXPECT_NE(session.text().find(c.logged), std::string::npos) << session.text();
  }
  expectGoodClientServed();
}

TEST_F(BadPeers, StalledPartialFrameDoesNotHoldUpOthers) {
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  ASSERT_TRUE(peer.login("stall"));
  // A large DataNet is announced and a little of it sent; the peer then waits.
  std::vector<uint8_t> part = wireBytes(DN_USER, 0, nullptr, 0, std::nullopt, 3000000);
  // Sends the 16-byte header and 1000 zero bytes of the 3000000 announced, which leaves the frame
  // open.
  part.resize(16 + 1000, 0);
  ASSERT_TRUE(peer.sendBytes(part));
  // Three round trips of the good client while the partial frame is pending show that the frame
  // does not block the server.
  for (int i = 0; i < 3; ++i) expectGoodClientServed();
  // An unfinished frame is not counted as a drop.
  EXPECT_EQ(dropped(), 0);
}

TEST_F(BadPeers, BadLoginsAreRefusedAndDisconnected) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const char noZero[3] = {'a', 'b', 'c'};
  const char control[4] = {'a', '\t', 'b', 0};
  const char twoZeros[4] = {'a', 0, 'b', 0};
  // Each reason is both the payload of the refusal and the text the log must show after "refused:
  // ".
  const std::vector<Case> cases = {
      {"empty name", wireBytes(DN_LOGIN, 0, "", 1), "the name must have 1 to 15 characters"},
      {"no payload", wireBytes(DN_LOGIN, 0, nullptr, 0), "the name must have 1 to 15 characters"},
      {"no zero byte", wireBytes(DN_LOGIN, 0, noZero, 3), "the name must end with its only zero byte"},
      {"two zero bytes", wireBytes(DN_LOGIN, 0, twoZeros, 4), "the name must end with its only zero byte"},
      {"control character", wireBytes(DN_LOGIN, 0, control, 4), "the name must be printable text"},
      {"name in use", wireBytes(DN_LOGIN, 0, "good", 5), "the name is in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.clear();
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(peer.sendBytes(c.bytes));
    WireFrame answer;
    ASSERT_TRUE(peer.readFrame(answer, 2000));
    EXPECT_EQ(answer.msg, DN_REFUSED);
    // The reason arrives with its terminating zero.
    EXPECT_EQ(std::string(answer.payload.begin(), answer.payload.end()), std::string(c.reason) + '\0');
    EXPECT_TRUE(peer.waitClosed(2000));
    EXPECT_NE(session.text().find(std::string("refused: ") + c.reason + "."), std::string::npos) << session.text();
  }
  // Only good is listed; no refused peer was counted.
  EXPECT_EQ(server->getClientCount(), 1);
  expectGoodClientServed();
}

// A burst far beyond what the application takes: the peer keeps its share of the
// queue (all of it when it is the only client), the rest is dropped with one
// message, and the peer is served again once the application takes what waits.
TEST_F(BadPeers, AFloodKeepsItsShareOfTheQueueAndTheRestIsDropped) {
  struct Case {
    const char* name;
    bool alone;
    int kept;
    const char* message;
  };
  // With good logged in, flood keeps 256 DataNets; alone it keeps 512, and the message names the
  // full queue instead.
  const Case cases[] = {
      {"beside the good client", false, 256,
       "Warning: 'flood' holds its whole share of the reception queue (256 DataNets), dropping its DataNets"},
      {"alone", true, 512, "Warning: the reception queue is full (512 DataNets waiting)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.alone) {
      // Closing good in the second case leaves flood as the only client.
      good->close();
      ASSERT_TRUE(waitFor([&] { return server->getClientCount() == 0; }, 2000));
    }
    const NetStats before = server->getStats(NR_SERVER);
    RawPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(peer.login("flood"));
    // The log is cleared after the login, so only messages caused by the burst are counted.
    session.clear();
    const int sent = 600;
    std::vector<uint8_t> burst;
    for (int i = 0; i < sent; ++i) {
      // Each payload carries i in two bytes, low byte first, and the loop below checks it in
      // order.
      const std::vector<uint8_t> payload = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
      // nextAux advances the peer's sequence for each frame, so all 600 frames pass the integrity
      // checks and only the queue bound drops them.
      const auto bytes = wireBytes(DN_USER, peer.nextAux(), payload.data(), 2);
      burst.insert(burst.end(), bytes.begin(), bytes.end());
    }
    ASSERT_TRUE(peer.sendBytes(burst));
    // inUser counts every user DataNet that arrived, whether kept or dropped: 600.
    ASSERT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).inUser == before.inUser + sent; }, 3000));
    // Beside good, 600 - 256 = 344 are dropped; alone, 600 - 512 = 88.
    ASSERT_TRUE(waitFor([&] { return dropped() == before.dropped + sent - c.kept; }, 3000));
    EXPECT_EQ(server->getStats(NR_SERVER).queueWaiting, c.kept);
    EXPECT_EQ(occurrences(session.text(), c.message), 1) << session.text();
    // All the drops together produce a single warning line.
    EXPECT_EQ(occurrences(session.text(), "Warning:"), 1) << session.text();

    // The other client still finds room while the flood waits.
    const char text[] = "still here";
    if (!c.alone) {
      DataNet dn{DN_USER | 1, 0, sizeof(text), 0, const_cast<char*>(text)};
      ASSERT_GT(good->sendToServer(dn), 0);
      // The good client's DataNet still finds room, so flood's share did not take the whole queue.
      ASSERT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).queueWaiting == c.kept + 1; }, 2000));
    }
    // The first ones are kept, in order.
    for (int i = 0; i < c.kept; ++i) {
      ReceivedDataNet got;
      // The DataNets are already queued, so a zero wait is enough.
      ASSERT_TRUE(server->pollDataNet(got, NR_SERVER, 0));
      ASSERT_STREQ(got.from, "flood");
      const auto* bytes = static_cast<const uint8_t*>(got.dataNet.data);
      ASSERT_EQ(bytes[0] | bytes[1] << 8, i);
      server->releaseDataNet(got);
    }
    // good's DataNet was queued after the flood's kept ones, so it comes out next.
    if (!c.alone) expectQueued("good", std::vector<uint8_t>(text, text + sizeof(text)));
    // With room again, the same peer is served.
    ASSERT_TRUE(peer.sendUser(DN_USER, {1, 2, 3}));
    expectQueued("flood", {1, 2, 3});
    peer.close();
    // Waiting until flood is unlisted lets the next case log in under the same name.
    ASSERT_TRUE(waitFor([&] { return !server->hasClient("flood"); }, 2000));
  }
}

TEST_F(BadPeers, APeerThatKeepsFailingIsDisconnected) {
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  ASSERT_TRUE(peer.login("noisy"));
  // Every frame carries the wrong hash 0x1234, so each is dropped, and the sixteenth ends the
  // connection.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(peer.sendBytes(wireBytes(DN_USER, 0, "x", 1, 0x1234u)));
  EXPECT_TRUE(peer.waitClosed(2000));
  // All 16 frames are counted as drops, including the last one before the disconnect.
  EXPECT_EQ(dropped(), 16);
  EXPECT_NE(session.text().find("'noisy' sent 16 bad DataNets, disconnecting it."), std::string::npos);
  expectGoodClientServed();
}

}  // namespace
}  // namespace Halvex
