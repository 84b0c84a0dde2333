// The loopback load run: a server and 8 clients exchange DataNets of mixed sizes,
// some of the largest size, each checked on arrival; none may be lost or altered.
// The same run, timed, is the network benchmark (bench/net).
#include <gtest/gtest.h>

#include "core/main.h"
#include "net/net_tcp.h"
#include "net_load_driver.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

TEST(NetTCPLoad, EightClientsExchangeMixedSizesWithoutLossOrDamage) {
  testing::KitSession session(LL_WARNING);
  netload::LoadConfig config;
  config.clients = 8;
  config.dataNetsPerClient = 10000;
  config.fullSizeEvery = 2500;
  config.timeLimitMs = 90000;
  const netload::LoadResult result = netload::runLoad(*session.main()->getNetTCP(), config);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(result.dataNets, 2u * 8 * 10000);
  EXPECT_EQ(result.fullSize, 2 * 8 * 4);
  // No failure or drop was reported on the way.
  EXPECT_EQ(session.text().find("Error"), std::string::npos) << session.text();
  EXPECT_EQ(session.text().find("dropped"), std::string::npos) << session.text();
  RecordProperty("seconds", std::to_string(result.seconds));
}

}  // namespace
}  // namespace Halvex
