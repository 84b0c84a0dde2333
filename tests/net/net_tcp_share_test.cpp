// The reception queue under a client that sends far faster than the application
// polls: that client keeps only its share of the slots, so the DataNets of the
// other clients all arrive, whole and in order, and every drop is its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_net.h"
#include "core/main.h"
#include "net/net_tcp.h"
#include "net/reception_queue.h"
#include "net_test_support.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::occurrences;
using testing::waitFor;
using Clock = std::chrono::steady_clock;

using testing::ClientNet;

// Sends `count` DataNets numbered 0.. to the server, one every `gapMs` (0: as
// fast as the calls go), or until `stop` is set; returns how many were sent.
int sendNumbered(NetTCP& client, int count, int gapMs, const std::atomic<bool>* stop) {
  int sent = 0;
  for (int32_t i = 0; i < count && !(stop && stop->load()); ++i) {
    DataNet dn{DN_USER | 5, 0, sizeof(i), 0, &i};
    if (client.sendToServer(dn) != 20) break;
    ++sent;
    if (gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  return sent;
}

// The queue's own bookkeeping: a connection at its share is refused while the
// others still find room, and every DataNet that leaves (taken or discarded)
// gives its connection room again.
TEST(ReceptionShare, TheQueueCountsWhatEachConnectionHasWaiting) {
  KitSession session;
  ReceptionQueue queue;
  using Push = ReceptionQueue::Push;
  auto push = [&](uint64_t serial, int share, bool* firstDrop = nullptr) {
    ReceivedDataNet item;
    item.role = NR_SERVER;
    item.dataNet.aux = static_cast<int32_t>(serial);
    bool first = false;
    const Push result = queue.push(item, serial, share, &first);
    if (firstDrop) *firstDrop = first;
    return result;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(push(1, 3), Push::Stored);
  EXPECT_EQ(push(1, 3), Push::OverShare);
  EXPECT_EQ(push(2, 3), Push::Stored);
  EXPECT_EQ(queue.counters(NR_SERVER).dropped, 1);
  EXPECT_EQ(queue.counters(NR_SERVER).waiting, 4);

  ReceivedDataNet out;
  ASSERT_TRUE(queue.pop(NR_SERVER, out, 0));
  EXPECT_EQ(out.dataNet.aux, 1);
  EXPECT_EQ(push(1, 3), Push::Stored);
  EXPECT_EQ(push(1, 3), Push::OverShare);

  EXPECT_EQ(queue.discardAll(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(push(1, 3), Push::Stored);
  queue.discardAll();

  // A share of every slot is no limit: the queue fills, and only the first drop
  // of the run asks for a message.
  for (int i = 0; i < ReceptionQueue::kSlots; ++i)
    ASSERT_EQ(push(7, ReceptionQueue::kSlots), Push::Stored);
  bool firstDrop = false;
  EXPECT_EQ(push(7, ReceptionQueue::kSlots, &firstDrop), Push::Full);
  EXPECT_TRUE(firstDrop);
  EXPECT_EQ(push(8, ReceptionQueue::kSlots, &firstDrop), Push::Full);
  EXPECT_FALSE(firstDrop);
  EXPECT_EQ(queue.discardAll(), ReceptionQueue::kSlots);

  // Many connections, each with DataNets waiting, never run out of table room.
  for (uint64_t serial = 100; serial < 100 + ReceptionQueue::kSlots; ++serial) {
    ASSERT_EQ(push(serial, ReceptionQueue::kMinShare), Push::Stored);
  }
  for (int i = 0; i < ReceptionQueue::kSlots; ++i) ASSERT_TRUE(queue.pop(NR_SERVER, out, 0));
  EXPECT_EQ(push(100, ReceptionQueue::kMinShare), Push::Stored);
  queue.discardAll();
}

TEST(ReceptionShare, AFloodingClientCannotCrowdOutTheOthers) {
  KitSession session;
  NetTCP* server = session.main()->getNetTCP();
  const int bound = server->startServer("127.0.0.1", 0);
  ASSERT_GT(bound, 0);
  const auto port = static_cast<uint16_t>(bound);

  const std::vector<std::string> politeNames = {"polite0", "polite1", "polite2"};
  std::vector<ClientNet> polite;
  for (const std::string& name : politeNames) {
    polite.emplace_back(new NetTCP());
    ASSERT_EQ(polite.back()->startClient("127.0.0.1", port, name.c_str()), 0);
  }
  ClientNet flooder(new NetTCP());
  ASSERT_EQ(flooder->startClient("127.0.0.1", port, "flooder"), 0);
  ASSERT_TRUE(waitFor([&] { return server->getClientCount() == 4; }, 2000));
  session.clear();

  // The polite clients send a DataNet every few milliseconds; the flooder sends
  // without pause for as long as they do (bounded in count).
  constexpr int kPoliteCount = 150;
  constexpr int kFloodMax = 200000;
  std::atomic<bool> politeDone{false};
  std::atomic<int> politeSenders{static_cast<int>(politeNames.size())};
  std::vector<int> politeSent(politeNames.size(), 0);
  int floodSent = 0;
  std::vector<std::thread> senders;
  for (std::size_t k = 0; k < polite.size(); ++k) {
    senders.emplace_back([&, k] {
      politeSent[k] = sendNumbered(*polite[k], kPoliteCount, 3, nullptr);
      if (politeSenders.fetch_sub(1) == 1) politeDone = true;
    });
  }
  senders.emplace_back([&] { floodSent = sendNumbered(*flooder, kFloodMax, 0, &politeDone); });

  // The application polls at a modest pace: a handful of DataNets per turn.
  std::vector<std::vector<int32_t>> politeGot(politeNames.size());
  int floodGot = 0;
  int floodOutOfOrder = 0;
  int32_t floodLast = -1;
  auto take = [&](ReceivedDataNet& got) {
    int32_t number = -1;
    if (got.dataNet.size == sizeof(number)) std::memcpy(&number, got.dataNet.data, sizeof(number));
    if (std::strcmp(got.from, "flooder") == 0) {
      ++floodGot;
      if (number <= floodLast) ++floodOutOfOrder;
      floodLast = number;
    } else {
      for (std::size_t k = 0; k < politeNames.size(); ++k) {
        if (politeNames[k] == got.from) politeGot[k].push_back(number);
      }
    }
    server->releaseDataNet(got);
  };
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!politeDone.load() && Clock::now() < deadline) {
    ReceivedDataNet got;
    for (int i = 0; i < 16 && server->pollDataNet(got, NR_SERVER, 0); ++i) take(got);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::thread& t : senders) t.join();
  ASSERT_TRUE(politeDone.load()) << "the polite clients did not finish in time";

  // Everything sent has reached the server: it is waiting or was dropped.
  int politeTotal = 0;
  for (int n : politeSent) politeTotal += n;
  ASSERT_TRUE(
      waitFor([&] { return server->getStats(NR_SERVER).inUser == politeTotal + floodSent; }, 10000))
      << server->getStats(NR_SERVER).inUser << " of " << politeTotal + floodSent;
  ReceivedDataNet got;
  while (server->pollDataNet(got, NR_SERVER, 0)) take(got);

  for (std::size_t k = 0; k < politeNames.size(); ++k) {
    SCOPED_TRACE(politeNames[k]);
    EXPECT_EQ(politeSent[k], kPoliteCount);
    std::vector<int32_t> expected(politeSent[k]);
    for (int i = 0; i < politeSent[k]; ++i) expected[i] = i;
    EXPECT_EQ(politeGot[k], expected);
  }
  // The flood overran its share, and what was dropped is exactly what the
  // flooder sent and the application never saw; the rest came in order.
  const NetStats stats = server->getStats(NR_SERVER);
  EXPECT_GT(stats.dropped, 0);
  EXPECT_EQ(floodGot + stats.dropped, floodSent);
  EXPECT_EQ(floodOutOfOrder, 0);
  EXPECT_EQ(stats.queueWaiting, 0);

  const std::string text = session.text();
  const int shareNotices = occurrences(text, "holds its whole share of the reception queue");
  EXPECT_GE(shareNotices, 1) << text;
  EXPECT_EQ(
      occurrences(text,
                  "Warning: 'flooder' holds its whole share of the reception queue (128 DataNets)"),
      shareNotices)
      << text;
  EXPECT_EQ(occurrences(text, "the reception queue is full"), 0) << text;
  for (const std::string& name : politeNames)
    EXPECT_EQ(occurrences(text, "'" + name + "'"), 0) << text;
  std::printf("  flood: %d sent, %d taken, %d dropped\n", floodSent, floodGot, stats.dropped);
}

}  // namespace
}  // namespace Halvex
