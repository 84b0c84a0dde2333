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
using testing::RawPeer;
using testing::wireBytes;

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
// others still find room, every DataNet that leaves (taken or discarded) gives
// its connection room again, and the shares shrink as connections log in.
TEST(ReceptionShare, TheQueueCountsWhatEachConnectionHasWaiting) {
  KitSession session;
  ReceptionQueue queue;
  using Push = ReceptionQueue::Push;
  auto push = [&](uint64_t serial, uint64_t bytes = 20, ReceptionQueue::PushNote* note = nullptr) {
    ReceivedDataNet item;
    item.role = NR_SERVER;
    item.dataNet.aux = static_cast<int32_t>(serial);
    ReceptionQueue::PushNote ignored;
    return queue.push(item, serial, bytes, note ? note : &ignored);
  };
  // 170 connections: a share of 3 slots each.
  for (uint64_t serial = 1; serial <= 170; ++serial) queue.addConnection(serial, NR_SERVER);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(push(1), Push::Stored);
  ReceptionQueue::PushNote note;
  EXPECT_EQ(push(1, 20, &note), Push::OverShare);
  EXPECT_EQ(note.share, 3);
  EXPECT_EQ(push(2), Push::Stored);
  EXPECT_EQ(queue.counters(NR_SERVER).dropped, 1);
  EXPECT_EQ(queue.counters(NR_SERVER).waiting, 4);
  EXPECT_EQ(queue.counters(NR_SERVER).bytes, 80u);

  ReceivedDataNet out;
  ASSERT_TRUE(queue.pop(NR_SERVER, out, 0));
  EXPECT_EQ(out.dataNet.aux, 1);
  EXPECT_EQ(push(1), Push::Stored);
  EXPECT_EQ(push(1), Push::OverShare);

  EXPECT_EQ(queue.discardAll(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(push(1), Push::Stored);
  queue.discardAll();
  for (uint64_t serial = 1; serial <= 170; ++serial) queue.removeConnection(serial);

  // Shares never add up past the slots, however many connections there are.
  struct ShareCase {
    int connections;
    int share;
  } shares[] = {{1, 512}, {2, 256}, {16, 32}, {17, 30}, {64, 8}, {255, 2}, {256, 2}};
  for (const ShareCase& c : shares) {
    EXPECT_EQ(ReceptionQueue::shareOf(c.connections), c.share) << c.connections;
    EXPECT_LE(ReceptionQueue::shareOf(c.connections) * c.connections, ReceptionQueue::kSlots);
  }

  // A lone connection may fill every slot; only the first drop of the run asks
  // for a message. When a second one logs in, the first holds far beyond its new
  // share: its newest DataNets make room for the newcomer's.
  queue.addConnection(7, NR_SERVER);
  for (int i = 0; i < ReceptionQueue::kSlots; ++i) ASSERT_EQ(push(7), Push::Stored);
  EXPECT_EQ(push(7, 20, &note), Push::Full);
  EXPECT_TRUE(note.firstDrop);
  queue.addConnection(8, NR_SERVER);
  EXPECT_EQ(push(8, 20, &note), Push::Stored);
  EXPECT_EQ(note.evicted, 1);
  // A connection that never logged in holds no part: it finds no room.
  EXPECT_EQ(push(9, 20, &note), Push::Full);
  EXPECT_TRUE(note.firstDrop);
  EXPECT_EQ(push(9, 20, &note), Push::Full);
  EXPECT_FALSE(note.firstDrop);
  // What is left of connection 7 is its oldest, in order.
  for (int i = 0; i < ReceptionQueue::kSlots - 1; ++i) {
    ASSERT_TRUE(queue.pop(NR_SERVER, out, 0));
    ASSERT_EQ(out.dataNet.aux, 7) << i;
  }
  ASSERT_TRUE(queue.pop(NR_SERVER, out, 0));
  EXPECT_EQ(out.dataNet.aux, 8);
  queue.removeConnection(7);
  queue.removeConnection(8);
}

// Bytes per role are bounded beside the slots; a connection within its part of
// the bytes gets room from one that holds more than its part.
TEST(ReceptionShare, BytesAreBoundedPerRoleAndShared) {
  KitSession session;
  ReceptionQueue queue;
  using Push = ReceptionQueue::Push;
  constexpr uint64_t kLimit = 4ull * kDataNetMaxFrameBytes;
  queue.setByteLimit(kLimit);
  auto push = [&](uint64_t serial, int role, uint64_t bytes, ReceptionQueue::PushNote* note) {
    ReceivedDataNet item;
    item.role = role;
    item.dataNet.aux = static_cast<int32_t>(serial);
    return queue.push(item, serial, bytes, note);
  };
  ReceptionQueue::PushNote note;
  queue.addConnection(1, NR_CLIENT);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(push(1, NR_CLIENT, kDataNetMaxFrameBytes, &note), Push::Stored);
  EXPECT_EQ(push(1, NR_CLIENT, 16, &note), Push::Full);
  EXPECT_EQ(queue.counters(NR_CLIENT).bytes, kLimit);
  // The other role has bytes of its own.
  queue.addConnection(2, NR_SERVER);
  EXPECT_EQ(push(2, NR_SERVER, kDataNetMaxFrameBytes, &note), Push::Stored);
  // A second connection of the client role is owed half the bytes: the first
  // one's newest DataNets go to make room for it.
  queue.addConnection(3, NR_CLIENT);
  EXPECT_EQ(push(3, NR_CLIENT, kDataNetMaxFrameBytes, &note), Push::Stored);
  EXPECT_EQ(note.evicted, 1);
  EXPECT_EQ(push(3, NR_CLIENT, kDataNetMaxFrameBytes, &note), Push::Stored);
  EXPECT_EQ(push(3, NR_CLIENT, 16, &note), Push::Full);
  EXPECT_EQ(queue.counters(NR_CLIENT).bytes, kLimit);
  EXPECT_EQ(queue.counters(NR_CLIENT).dropped, 4);  // two refused, two made room
  EXPECT_EQ(queue.counters(NR_CLIENT).waiting, 4);
  ReceivedDataNet batch[8];
  EXPECT_EQ(queue.popBatch(NR_ANY, batch, 8, 0), 5);
  EXPECT_EQ(queue.counters(NR_CLIENT).bytes, 0u);
  EXPECT_EQ(queue.counters(NR_SERVER).bytes, 0u);

  // By default, 64 clients of a server can each have a DataNet of the largest
  // size waiting at once.
  ReceptionQueue fresh;
  for (uint64_t serial = 100; serial < 164; ++serial) fresh.addConnection(serial, NR_SERVER);
  for (uint64_t serial = 100; serial < 164; ++serial) {
    ReceivedDataNet item;
    item.role = NR_SERVER;
    ASSERT_EQ(fresh.push(item, serial, kDataNetMaxFrameBytes, &note), Push::Stored) << serial;
  }
  fresh.discardAll();
}

// However many connections share the queue, each keeps its part: with the
// application paused, flooders fill theirs and the polite client still finds
// room for everything it sends.
TEST(ReceptionShare, EveryConnectionKeepsItsPartWhateverTheCount) {
  KitSession session(LL_ERROR);
  NetTCP* server = session.main()->getNetTCP();
  constexpr int kBurst = 40;  // beyond every share below
  for (int flooders : {16, 40, 63}) {
    SCOPED_TRACE(std::to_string(flooders) + " flooders");
    const int bound = server->startServer("127.0.0.1", 0);
    ASSERT_GT(bound, 0);
    const auto port = static_cast<uint16_t>(bound);
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int i = 0; i < flooders; ++i) {
      flood.push_back(std::make_unique<RawPeer>());
      ASSERT_TRUE(flood.back()->connect(port));
      ASSERT_TRUE(flood.back()->login("flood" + std::to_string(i)));
    }
    RawPeer polite;
    ASSERT_TRUE(polite.connect(port));
    ASSERT_TRUE(polite.login("polite"));
    ASSERT_TRUE(waitFor([&] { return server->getClientCount() == flooders + 1; }, 3000));

    for (auto& peer : flood) {
      std::vector<uint8_t> burst;
      for (int32_t i = 0; i < kBurst; ++i) {
        const auto bytes = wireBytes(DN_USER, peer->nextAux(), &i, sizeof(i));
        burst.insert(burst.end(), bytes.begin(), bytes.end());
      }
      ASSERT_TRUE(peer->sendBytes(burst));
    }
    const int flooded = flooders * kBurst;
    ASSERT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).inUser == flooded; }, 10000));
    for (int32_t i = 0; i < 5; ++i) {
      std::vector<uint8_t> payload(sizeof(i));
      std::memcpy(payload.data(), &i, sizeof(i));
      ASSERT_TRUE(polite.sendUser(DN_USER | 1, payload));
    }
    ASSERT_TRUE(waitFor([&] { return server->getStats(NR_SERVER).inUser == flooded + 5; }, 5000));

    const int share = ReceptionQueue::shareOf(flooders + 1);
    std::vector<int32_t> politeGot;
    int floodGot = 0;
    ReceivedDataNet got;
    while (server->pollDataNet(got, NR_SERVER, 0)) {
      int32_t number = -1;
      std::memcpy(&number, got.dataNet.data, sizeof(number));
      if (std::strcmp(got.from, "polite") == 0) politeGot.push_back(number);
      else ++floodGot;
      server->releaseDataNet(got);
    }
    EXPECT_EQ(politeGot, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(floodGot, flooders * share);
    EXPECT_EQ(server->getStats(NR_SERVER).dropped, flooded - flooders * share);
    flood.clear();
    polite.close();
    server->close();
  }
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
