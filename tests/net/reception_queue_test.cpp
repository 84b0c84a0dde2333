// The reception queue's hand-off to consumers that wait: every DataNet stored
// wakes a consumer waiting for its role, however the store and the wait interleave,
// and a consumer with nothing to take returns when its time is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "net/reception_queue.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using Clock = std::chrono::steady_clock;
using testing::KitSession;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One consumer per role, each waiting for one DataNet at a time with a long timeout,
// and a producer that stores the next one only once the last was taken, so nearly
// every store meets a consumer on its way to sleep or asleep. A wake-up lost would
// hold its consumer to the timeout.
TEST(ReceptionQueueWait, EveryStoreWakesTheConsumerOfItsRole) {
  KitSession session;
  ReceptionQueue queue;
  queue.addConnection(1, NR_CLIENT);
  queue.addConnection(2, NR_SERVER);
  constexpr int kPerRole = 400;
  constexpr int kTimeoutMs = 20000;
  std::atomic<int> taken[2] = {0, 0};
  double longestWaitMs[2] = {0, 0};
  bool inOrder[2] = {true, true};
  auto consume = [&](int role) {
    const int r = role == NR_SERVER ? 1 : 0;
    for (int i = 0; i < kPerRole; ++i) {
      ReceivedDataNet got;
      const auto start = Clock::now();
      if (queue.popBatch(role, &got, 1, kTimeoutMs) != 1) break;
      longestWaitMs[r] = std::max(longestWaitMs[r], msSince(start));
      if (got.role != role || got.dataNet.aux != i) inOrder[r] = false;
      taken[r].fetch_add(1);
    }
  };
  std::thread client(consume, NR_CLIENT);
  std::thread server(consume, NR_SERVER);
  for (int i = 0; i < kPerRole; ++i) {
    for (int role : {NR_CLIENT, NR_SERVER}) {
      const int r = role == NR_SERVER ? 1 : 0;
      ReceivedDataNet item;
      item.role = role;
      item.dataNet.aux = i;
      ReceptionQueue::PushNote note;
      ASSERT_EQ(queue.push(item, role == NR_SERVER ? 2 : 1, 16, &note), ReceptionQueue::Push::Stored);
      const auto start = Clock::now();
      while (taken[r].load() <= i && msSince(start) < 2.0 * kTimeoutMs) std::this_thread::yield();
    }
  }
  client.join();
  server.join();
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(taken[r].load(), kPerRole) << "role " << r;
    EXPECT_TRUE(inOrder[r]) << "role " << r;
    // Far below the timeout even on a loaded machine; a lost wake-up waits it out.
    EXPECT_LT(longestWaitMs[r], kTimeoutMs / 4) << "role " << r;
  }
}

TEST(ReceptionQueueWait, NothingToTakeReturnsWhenTheTimeIsUp) {
  KitSession session;
  ReceptionQueue queue;
  ReceivedDataNet got;
  const auto start = Clock::now();
  EXPECT_EQ(queue.popBatch(NR_ANY, &got, 1, 60), 0);
  EXPECT_GE(msSince(start), 60.0);
  EXPECT_EQ(queue.popBatch(NR_ANY, &got, 1, 0), 0);
}

}  // namespace
}  // namespace Halvex
