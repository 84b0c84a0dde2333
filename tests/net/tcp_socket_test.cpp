// The kit's socket layer on loopback: start/quit counting, listen/accept/connect,
// whole-buffer sends, receives with timeouts, socket sets and error texts.
#include "net/tcp_socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Halvex {
namespace {

// Holds one start of the layer for a test.
struct Started {
  // Each start is counted and must be matched by a quit, so every test that opens sockets holds
  // one of these for its whole scope.
  Started() { EXPECT_TRUE(tcpStart()); }
  ~Started() { tcpQuit(); }
};

// A listener on a free loopback port and one accepted connection to it.
struct Pair {
  TcpSocket* listener = nullptr;
  TcpSocket* client = nullptr;
  TcpSocket* server = nullptr;

  // Port 0 lets the system pick a free port. The one-socket set waits until the connection is
  // pending before accepting, so a slow connect does not turn into a failed accept. On any failure
  // the missing members stay null and ok() reports it.
  Pair() {
    listener = tcpListen("127.0.0.1", 0);
    if (!listener) return;
    client = tcpConnect("127.0.0.1", tcpLocalPort(listener), 2000);
    TcpSocketSet* set = tcpSetCreate(1);
    tcpSetAdd(set, listener);
    if (tcpSetWait(set, 2000) == 1) server = tcpAccept(listener);
    tcpSetFree(set);
  }
  ~Pair() {
    tcpClose(client);
    tcpClose(server);
    tcpClose(listener);
  }
  bool ok() const { return listener && client && server; }
};

TEST(TcpSocket, StartAndQuitAreCounted) {
  const int before = tcpStartCount();
  // Two starts and one quit leave one start outstanding, which is why the listen below still
  // succeeds.
  ASSERT_TRUE(tcpStart());
  ASSERT_TRUE(tcpStart());
  EXPECT_EQ(tcpStartCount(), before + 2);
  tcpQuit();
  EXPECT_EQ(tcpStartCount(), before + 1);
  TcpSocket* listener = tcpListen("127.0.0.1", 0);
  EXPECT_NE(listener, nullptr) << "one start is still outstanding";
  tcpClose(listener);
  tcpQuit();
  EXPECT_EQ(tcpStartCount(), before);
  // The layer is only fully stopped here when nothing else had started it before; otherwise the
  // "not started" checks would not hold.
  if (before == 0) {
    EXPECT_EQ(tcpListen("127.0.0.1", 0), nullptr);
    EXPECT_NE(std::string(tcpLastError()).find("not started"), std::string::npos) << tcpLastError();
    tcpQuit();  // an unmatched quit changes nothing
    EXPECT_EQ(tcpStartCount(), 0);
  }
}

TEST(TcpSocket, ListenAcceptConnectAndSendLargeBuffers) {
  Started started;
  Pair pair;
  ASSERT_TRUE(pair.ok()) << tcpLastError();
  EXPECT_NE(tcpLocalPort(pair.listener), 0);
  EXPECT_EQ(tcpAccept(pair.listener), nullptr) << "no second connection is waiting";

  // 8 MiB is far more than a socket buffer holds: the send has to go on after
  // partial writes while the other side drains it.
  std::vector<uint8_t> sent(8u << 20);
  // The value depends on both the low bits and i >> 13, so bytes that arrive out of place almost
  // surely differ. For example, byte 0 is 0 and byte 8192 is 1.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 31 + (i >> 13));
  int64_t sentCount = 0;
  // The send blocks until all 8 MiB are taken, which needs this thread to keep reading, so it runs
  // on its own thread.
  std::thread writer([&] { sentCount = tcpSend(pair.client, sent.data(), sent.size()); });
  std::vector<uint8_t> received(sent.size());
  uint64_t have = 0;
  while (have < received.size()) {
    // A timeout or a close (n <= 0) ends the loop, so a stalled transfer fails the size check
    // instead of hanging.
    const int64_t n = tcpReceive(pair.server, received.data() + have, 100000, 2000);
    if (n <= 0) break;
    have += static_cast<uint64_t>(n);
  }
  writer.join();
  EXPECT_EQ(sentCount, static_cast<int64_t>(sent.size()));
  ASSERT_EQ(have, received.size());
  EXPECT_TRUE(received == sent);
}

TEST(TcpSocket, ReceiveTellsTimeoutFromPeerClose) {
  Started started;
  Pair pair;
  ASSERT_TRUE(pair.ok()) << tcpLastError();
  uint8_t byte = 0;
  // A zero timeout polls once. TCP_TIMEOUT is kept apart from 0, which below means the peer
  // closed.
  EXPECT_EQ(tcpReceive(pair.server, &byte, 1, 0), TCP_TIMEOUT);
  EXPECT_EQ(tcpReceive(pair.server, &byte, 1, 30), TCP_TIMEOUT);
  const uint8_t one = 42;
  ASSERT_EQ(tcpSend(pair.client, &one, 1), 1);
  EXPECT_EQ(tcpReceive(pair.server, &byte, 1, 1000), 1);
  EXPECT_EQ(byte, 42);
  tcpClose(pair.client);
  // Cleared so the Pair destructor does not close the same socket a second time.
  pair.client = nullptr;
  EXPECT_EQ(tcpReceive(pair.server, &byte, 1, 1000), 0);
}

TEST(TcpSocket, SetWaitMarksOnlyTheReadySockets) {
  Started started;
  Pair a, b, c;
  ASSERT_TRUE(a.ok() && b.ok() && c.ok()) << tcpLastError();
  TcpSocketSet* set = tcpSetCreate(3);
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(tcpSetAdd(set, a.server));
  EXPECT_TRUE(tcpSetAdd(set, b.server));
  EXPECT_FALSE(tcpSetAdd(set, b.server)) << "already in the set";
  EXPECT_TRUE(tcpSetAdd(set, c.server));
  EXPECT_FALSE(tcpSetAdd(set, a.client)) << "the set is full";
  EXPECT_EQ(tcpSetCount(set), 3);

  EXPECT_EQ(tcpSetWait(set, 30), 0);
  const char text[] = "ping";
  ASSERT_EQ(tcpSend(b.client, text, sizeof(text)), static_cast<int64_t>(sizeof(text)));
  // The wait returns how many sockets are ready, and tcpIsReady reports each socket's state from
  // that last wait.
  EXPECT_EQ(tcpSetWait(set, 2000), 1);
  EXPECT_FALSE(tcpIsReady(a.server));
  EXPECT_TRUE(tcpIsReady(b.server));
  EXPECT_FALSE(tcpIsReady(c.server));

  // A peer's close makes its socket ready too (the read then returns 0).
  tcpClose(c.client);
  c.client = nullptr;
  // Two are ready: b still holds its unread "ping", and c now sees the close.
  EXPECT_EQ(tcpSetWait(set, 2000), 2);
  EXPECT_TRUE(tcpIsReady(c.server));

  EXPECT_TRUE(tcpSetRemove(set, b.server));
  EXPECT_FALSE(tcpSetRemove(set, b.server));
  // With b out of the set, only c is counted.
  EXPECT_EQ(tcpSetWait(set, 2000), 1);
  EXPECT_TRUE(tcpIsReady(c.server));
  tcpSetFree(set);
}

TEST(TcpSocket, FailuresLeaveATextForTheThread) {
  Started started;
  TcpSocket* listener = tcpListen("127.0.0.1", 0);
  ASSERT_NE(listener, nullptr);
  const uint16_t port = tcpLocalPort(listener);
  EXPECT_EQ(tcpListen("127.0.0.1", port), nullptr) << "the port is taken";
  EXPECT_NE(std::string(tcpLastError()).find("listen"), std::string::npos) << tcpLastError();
  tcpClose(listener);

  // With the listener closed the connect is refused. The text starts with "connect: " and the
  // system's reason follows it.
  EXPECT_EQ(tcpConnect("127.0.0.1", port, 1000), nullptr) << "nobody listens any more";
  const std::string text = tcpLastError();
  EXPECT_EQ(text.rfind("connect: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::strlen("connect: ")) << "the system's reason follows";

  // Another thread's failures do not overwrite ours.
  std::thread([] { tcpSend(nullptr, "x", 1); }).join();
  // The last error text is kept per thread, so the other thread's failed send leaves this thread's
  // text unchanged.
  EXPECT_EQ(tcpLastError(), text);
}

TEST(TcpSocket, SendToAClosedPeerFailsWithoutSignal) {
  Started started;
  Pair pair;
  ASSERT_TRUE(pair.ok()) << tcpLastError();
  // With the server side closed, the client's writes start failing once the reset arrives. The
  // process reaching the checks below shows the failed write did not end it with a signal.
  tcpClose(pair.server);
  pair.server = nullptr;
  std::vector<uint8_t> data(4u << 20, 7);
  int64_t sent = static_cast<int64_t>(data.size());
  // The first writes may still be taken before the reset arrives.
  for (int i = 0; i < 20 && sent == static_cast<int64_t>(data.size()); ++i) {
    sent = tcpSend(pair.client, data.data(), data.size());
  }
  EXPECT_LT(sent, static_cast<int64_t>(data.size()));
  EXPECT_EQ(std::string(tcpLastError()).rfind("send: ", 0), 0u) << tcpLastError();
}

}  // namespace
}  // namespace Halvex
