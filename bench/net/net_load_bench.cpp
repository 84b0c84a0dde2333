// Network throughput on loopback: a server and 8 clients exchange 10,000 DataNets
// each way per client (0 to 64 KiB, four per client of the largest size), every
// one checked. Prints DataNets and bytes per second.
//   bench_net_load [clients] [dataNets per client]
#include <cstdio>
#include <cstdlib>

#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "net/net_tcp.h"
#include "net_load_driver.h"

int main(int argc, char** argv) {
  using namespace Halvex;
  netload::LoadConfig config;
  if (argc > 1) config.clients = std::atoi(argv[1]);
  if (argc > 2) config.dataNetsPerClient = std::atoi(argv[2]);
  config.timeLimitMs = 600000;

  Main* main = Main::Instance();
  main->getLogMgr()->get(0)->setup("bench_net_load", LL_ERROR, LM_STDOUT, "", "", "", "");
  const netload::LoadResult result = netload::runLoad(*main->getNetTCP(), config);
  Main::Terminate();
  if (!result.ok) {
    std::printf("load run failed: %s\n", result.failure.c_str());
    return 1;
  }
  std::printf("clients %d, %d DataNets per client each way, %d of 4194288 bytes\n", config.clients,
              config.dataNetsPerClient, result.fullSize);
  std::printf("%llu DataNets, %.1f MiB on the wire in %.2f s\n",
              static_cast<unsigned long long>(result.dataNets), result.wireBytes / 1048576.0, result.seconds);
  std::printf("%.0f DataNets/s, %.1f MiB/s\n", result.dataNets / result.seconds,
              result.wireBytes / 1048576.0 / result.seconds);
  return 0;
}
