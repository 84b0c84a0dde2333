// The client role against a server written by hand: the exact bytes NetTCP puts
// on the wire (checked against an independent xxHash32 and XOR), the Aux sequence
// from the seeds of the welcome, the size limit and the send failures.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/main.h"
#include "net/detail/net_tcp_probe.h"
#include "net/net_tcp.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::RawPeer;
using testing::WellStream;
using testing::WireFrame;
using testing::wireBytes;

constexpr uint32_t kUpSeed = 0x01234567;
constexpr uint32_t kDownSeed = 0x89ABCDEF;

// A hand-written server with one NetTCP client logged in to it as "wire".
class HandServer : public ::testing::Test {
 protected:
  void SetUp() override {
    net = session.main()->getNetTCP();
    ASSERT_TRUE(tcpStart());
    listener = tcpListen("127.0.0.1", 0);
    ASSERT_NE(listener, nullptr);
    int started = 1;
    std::thread client([&] { started = net->startClient("127.0.0.1", tcpLocalPort(listener), "wire"); });
    TcpSocketSet* set = tcpSetCreate(1);
    tcpSetAdd(set, listener);
    if (tcpSetWait(set, 3000) == 1) peer.adopt(tcpAccept(listener));
    tcpSetFree(set);

    // The login, byte for byte.
    std::vector<uint8_t> login;
    const bool gotLogin = peer.readRaw(login, 16 + 5, 3000);
    if (gotLogin) {
      uint8_t welcome[12];
      const uint32_t fields[3] = {kUpSeed, kDownSeed, 0x5};
      for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 4; ++i) welcome[4 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
      }
      peer.sendBytes(wireBytes(DN_WELCOME, 0, welcome, sizeof(welcome)));
    }
    client.join();
    ASSERT_TRUE(gotLogin);
    EXPECT_EQ(login, wireBytes(DN_LOGIN, 0, "wire", 5));
    ASSERT_EQ(started, 0);
    EXPECT_EQ(net->getAnnouncedFeatures(), 0x5u);
  }

  void TearDown() override {
    net->close();
    peer.close();
    tcpClose(listener);
    tcpQuit();
  }

  KitSession session;
  NetTCP* net = nullptr;
  TcpSocket* listener = nullptr;
  RawPeer peer;
};

TEST_F(HandServer, UserDataNetsCarryTheAgreedSequenceAndAnIndependentHash) {
  WellStream expectedAux(kUpSeed);
  const char text[] = "the same payload twice";
  DataNet first{DN_USER | 3, 0, sizeof(text), 0, const_cast<char*>(text)};
  DataNet second = first;
  ASSERT_EQ(net->sendToServer(first), 16 + static_cast<int>(sizeof(text)));
  ASSERT_EQ(net->sendToServer(second), 16 + static_cast<int>(sizeof(text)));

  // Consecutive values of the sequence, hence two different hashes for the same content.
  EXPECT_EQ(first.aux, expectedAux.next());
  EXPECT_EQ(second.aux, expectedAux.next());
  EXPECT_NE(first.aux, second.aux);
  EXPECT_NE(first.hash, second.hash);
  EXPECT_EQ(first.hash, testing::frameHash(first.msg, first.aux, text, sizeof(text)));

  for (const DataNet* sent : {&first, &second}) {
    std::vector<uint8_t> wire;
    ASSERT_TRUE(peer.readRaw(wire, 16 + sizeof(text), 2000));
    EXPECT_EQ(wire, wireBytes(sent->msg, sent->aux, text, sizeof(text)));
  }
}

TEST_F(HandServer, SizeLimitIsSixteenBytesUnderFourMebibytes) {
  WellStream expectedAux(kUpSeed);
  std::vector<uint8_t> payload(kDataNetMaxPayload + 1);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + (i >> 16));

  DataNet largest{DN_USER, 0, kDataNetMaxPayload, 0, payload.data()};
  ASSERT_EQ(kDataNetMaxPayload, 4194288u);
  int sent = 0;
  std::thread writer([&] { sent = net->sendToServer(largest); });
  std::vector<uint8_t> wire;
  const bool got = peer.readRaw(wire, 4194304, 10000);
  writer.join();
  EXPECT_EQ(sent, 4194304);
  ASSERT_TRUE(got);
  EXPECT_TRUE(wire == wireBytes(DN_USER, expectedAux.next(), payload.data(), kDataNetMaxPayload));

  session.clear();
  DataNet tooLarge{DN_USER, 1234, kDataNetMaxPayload + 1, 0, payload.data()};
  EXPECT_EQ(net->sendToServer(tooLarge), NE_TOO_LARGE);
  const std::string text = session.text();
  EXPECT_EQ(text.rfind("\n  [NetTCP Client] Error: TX failed (ErrCode -30).\n", 0), 0u) << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(  \[NetTCP Client\] Info: DataNet 0x[0-9a-f]+: - Msg: 64 - Aux: 1234 - )"
                       R"(Size: 4194289 - Hash: '[ 0-9a-fx]{8,}\n)")))
      << text;

  // The refused DataNet took no value of the sequence.
  const char small[] = "after";
  DataNet next{DN_USER, 0, sizeof(small), 0, const_cast<char*>(small)};
  ASSERT_GT(net->sendToServer(next), 0);
  EXPECT_EQ(next.aux, expectedAux.next());
}

// A server that stops reading: sends never wait, the DataNet that does not fit
// is refused whole and takes no Aux, and what was queued arrives whole and in
// sequence once the server reads again.
TEST_F(HandServer, AFullQueueRefusesWholeDataNetsWithoutTakingAux) {
  WellStream expectedAux(kUpSeed);
  std::vector<uint8_t> payload(1 << 20);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13);
  // The peer reads nothing meanwhile: the loop ends only because sends never wait.
  int result = 0;
  int queued = 0;
  while (queued < 200 && result >= 0) {
    DataNet dn{DN_USER | 2, 0, static_cast<uint32_t>(payload.size()), 0, payload.data()};
    result = net->sendToServer(dn);
    if (result > 0) ++queued;
  }
  EXPECT_EQ(result, NE_SEND_FAILED);
  EXPECT_GE(queued, 16);
  EXPECT_TRUE(net->isLoggedIn()) << "the client role keeps its connection";

  for (int i = 0; i < queued; ++i) {
    WireFrame frame;
    ASSERT_TRUE(peer.readFrame(frame, 5000)) << "DataNet " << i;
    EXPECT_EQ(frame.aux, expectedAux.next()) << "DataNet " << i;
    EXPECT_EQ(frame.hash, testing::frameHash(frame.msg, frame.aux, frame.payload.data(), frame.size));
    ASSERT_EQ(frame.payload, payload);
  }
  const char small[] = "room again";
  DataNet next{DN_USER, 0, sizeof(small), 0, const_cast<char*>(small)};
  ASSERT_GT(net->sendToServer(next), 0);
  WireFrame frame;
  ASSERT_TRUE(peer.readFrame(frame, 2000));
  EXPECT_EQ(frame.aux, expectedAux.next());
  EXPECT_EQ(frame.aux, next.aux);
}

TEST_F(HandServer, DataNetsFromTheServerAreCheckedAgainstTheirOwnSequence) {
  WellStream downAux(kDownSeed);
  const std::vector<uint8_t> good = {1, 2, 3, 4, 5};
  const int32_t firstAux = downAux.next();
  ASSERT_TRUE(peer.sendBytes(wireBytes(DN_USER | 9, firstAux + 1, good.data(), 5)));  // wrong Aux
  ASSERT_TRUE(peer.sendBytes(wireBytes(DN_USER | 9, firstAux, good.data(), 5)));
  ReceivedDataNet got;
  ASSERT_TRUE(net->pollDataNet(got, NR_CLIENT, 2000));
  EXPECT_EQ(got.role, NR_CLIENT);
  EXPECT_EQ(got.dataNet.msg, DN_USER | 9);
  EXPECT_EQ(got.dataNet.aux, firstAux);
  ASSERT_EQ(got.dataNet.size, 5u);
  EXPECT_EQ(std::memcmp(got.dataNet.data, good.data(), 5), 0);
  net->releaseDataNet(got);
  EXPECT_EQ(net->getStats(NR_CLIENT).dropped, 1);
  EXPECT_NE(session.text().find("from the server: wrong Aux " + std::to_string(firstAux + 1) +
                                ", expected " + std::to_string(firstAux) + "."),
            std::string::npos)
      << session.text();
}

TEST_F(HandServer, SendFailuresReturnTheirCodesAndSayWhy) {
  session.clear();
  DataNet system{DN_SYSTEM | 5, 0, 0, 0, nullptr};
  EXPECT_EQ(net->sendToServer(system), NE_BAD_ARGUMENT);
  DataNet missingPayload{DN_USER, 0, 10, 0, nullptr};
  EXPECT_EQ(net->sendToServer(missingPayload), NE_BAD_ARGUMENT);
  EXPECT_NE(session.text().find("\n  [NetTCP Client] Error: TX failed (ErrCode -26).\n"), std::string::npos);

  // The client thread is held, so it does not notice the server go away before
  // the application's send runs into the closed connection.
  ASSERT_TRUE(NetTCPProbe::holdThreads(*net, true, false));
  peer.close();
  std::vector<uint8_t> payload(kDataNetMaxPayload, 1);
  DataNet large{DN_USER, 0, kDataNetMaxPayload, 0, payload.data()};
  session.clear();
  int result = 0;
  for (int i = 0; i < 10 && result >= 0; ++i) result = net->sendToServer(large);
  EXPECT_EQ(result, NE_SEND_FAILED);
  EXPECT_TRUE(std::regex_search(session.text(),
                                std::regex(R"(\n  \[NetTCP Client\] Error: TX failed 'send: [^']+' \(ErrCode -2051\)\.\n)")))
      << session.text();
  NetTCPProbe::holdThreads(*net, false, false);
}

}  // namespace
}  // namespace Halvex
