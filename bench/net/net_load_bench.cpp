// Network throughput on loopback, as ratios within one run:
//   - the kit with 8 clients against a bare baseline doing the same exchange
//     (same sizes, framing, XOR, xxHash32 and checks) on plain blocking sockets;
//   - the kit with as many clients as its client limit against 8 clients, with
//     the same number of DataNets in all (per-client and total throughput).
// Each client sends DataNets of 0 to 64 KiB (one per 2,500 of the largest size)
// and keeps up to 16 in flight; the server checks each one and sends it back; the
// client checks the echo.
//   bench_net_load [dataNets per client with 8 clients] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bare_baseline.h"
#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "net/net_tcp.h"
#include "net_load_driver.h"

namespace {

using Halvex::netload::LoadConfig;
using Halvex::netload::LoadResult;

struct Figures {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
  }
  double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

double rate(const LoadResult& r) { return r.dataNets / r.seconds; }

bool report(const char* what, const LoadConfig& config, const LoadResult& r) {
  if (!r.ok) {
    std::printf("  %-22s failed: %s\n", what, r.failure.c_str());
    return false;
  }
  std::printf("  %-22s %3d clients x %5d each way, %2d in flight: %8.0f DataNets/s, %7.1f MiB/s, %6.0f DataNets/s per client\n",
              what, config.clients, config.dataNetsPerClient, config.window, rate(r), r.wireBytes / 1048576.0 / r.seconds,
              rate(r) / config.clients);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Halvex;
  LoadConfig eight;
  eight.clients = 8;
  if (argc > 1) eight.dataNetsPerClient = std::atoi(argv[1]);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  eight.timeLimitMs = 600000;

  Main* main = Main::Instance();
  main->getLogMgr()->get(0)->setup("bench_net_load", LL_ERROR, LM_STDOUT, "", "", "", "");
  NetTCP& server = *main->getNetTCP();
  // The same mix of sizes (one of the largest per 2,500) over the client limit's
  // number of clients, with no more DataNets in flight than the server's 512
  // reception slots hold.
  LoadConfig atLimit = eight;
  atLimit.clients = server.getLimits().clientLimit;
  atLimit.dataNetsPerClient = std::min(eight.dataNetsPerClient, eight.fullSizeEvery);
  atLimit.window = std::min(eight.window, 512 / atLimit.clients);

  Figures kitVsBare, perClient, total;
  bool ok = true;
  for (int round = 1; round <= rounds && ok; ++round) {
    std::printf("round %d\n", round);
    const LoadResult bare = bench::runBareLoad(eight);
    const LoadResult kit = netload::runLoad(server, eight);
    const LoadResult many = netload::runLoad(server, atLimit);
    ok = report("bare blocking sockets", eight, bare) && report("kit", eight, kit) &&
         report("kit at client limit", atLimit, many);
    if (!ok) break;
    kitVsBare.add(rate(kit) / rate(bare));
    perClient.add((rate(many) / atLimit.clients) / (rate(kit) / eight.clients));
    total.add(rate(many) / rate(kit));
  }
  Main::Terminate();
  if (!ok) return 1;
  std::printf("\nratios over %d rounds: median (lowest .. highest)\n", rounds);
  std::printf("  kit / bare, 8 clients, DataNets/s:             %.2f (%.2f .. %.2f)\n", kitVsBare.median(),
              kitVsBare.low(), kitVsBare.high());
  std::printf("  kit %d clients / 8 clients, per client:        %.2f (%.2f .. %.2f)\n", atLimit.clients,
              perClient.median(), perClient.low(), perClient.high());
  std::printf("  kit %d clients / 8 clients, all DataNets/s:    %.2f (%.2f .. %.2f)\n", atLimit.clients,
              total.median(), total.low(), total.high());
  return 0;
}
