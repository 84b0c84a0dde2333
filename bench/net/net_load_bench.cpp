// Network throughput and round trips on loopback, as ratios within one run:
//   - the kit against a bare baseline doing the same exchange (same sizes,
//     framing, XOR, xxHash32 and checks) on plain blocking sockets with a thread
//     per connection and direction;
//   - the kit against a bare epoll loop that hands whole frames to one
//     application thread through a queue, with clients of the same design (a
//     network thread handing frames to the client's application thread): the
//     kit's own design without the kit;
//   - both with 8 clients and with as many as the kit's client limit (64), the
//     latter with the same number of DataNets in all;
//   - round trips (send to checked echo, one DataNet in flight per client):
//     median and 99th percentile of each, at 8 and 64 clients.
// Each client sends DataNets of 0 to 64 KiB (one per 2,500 of the largest size)
// and keeps up to 16 in flight; the server checks each one and sends it back; the
// client checks the echo.
//   bench_net_load [dataNets per client with 8 clients] [rounds]
//   bench_net_load <dataNets per client> profile <kit|epoll|bare> [clients] [in flight]
// The second form runs one peer alone, once, for a profiler (strace -c, perf stat)
// to count what it spends per DataNet.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_baseline.h"
#include "bare_epoll.h"
#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "net/net_tcp.h"
#include "net_load_driver.h"

namespace {

using Halvex::netload::LoadConfig;
using Halvex::netload::LoadResult;
using Halvex::netload::percentile;

struct Figures {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() const { return percentile(values, 0.5); }
  double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
  void print(const char* what) const { std::printf("  %-52s %8.2f (%.2f .. %.2f)\n", what, median(), low(), high()); }
};

double rate(const LoadResult& r) { return r.dataNets / r.seconds; }

bool report(const char* what, const LoadConfig& config, const LoadResult& r) {
  if (!r.ok) {
    std::printf("  %-22s failed: %s\n", what, r.failure.c_str());
    return false;
  }
  std::printf("  %-22s %3d clients x %5d each way, %2d in flight: %8.0f DataNets/s, %7.1f MiB/s, "
              "round trip median %7.0f us, 99%% %7.0f us\n",
              what, config.clients, config.dataNetsPerClient, config.window, rate(r),
              r.wireBytes / 1048576.0 / r.seconds, percentile(r.roundTripUs, 0.5), percentile(r.roundTripUs, 0.99));
  return true;
}

// The three peers in one configuration; figures of the kit against the others.
struct Trio {
  Figures kitVsBare, kitVsEpoll, rate[3], median[3], p99[3];
};

bool runTrio(Halvex::NetTCP& server, const LoadConfig& config, Trio& t) {
  const LoadResult bare = bench::runBareLoad(config);
  const LoadResult epoll = bench::runEpollLoad(config);
  const LoadResult kit = Halvex::netload::runLoad(server, config);
  if (!report("bare blocking sockets", config, bare) || !report("bare epoll + queue", config, epoll) ||
      !report("kit", config, kit))
    return false;
  t.kitVsBare.add(rate(kit) / rate(bare));
  t.kitVsEpoll.add(rate(kit) / rate(epoll));
  const LoadResult* all[3] = {&bare, &epoll, &kit};
  for (int i = 0; i < 3; ++i) {
    t.rate[i].add(rate(*all[i]));
    t.median[i].add(percentile(all[i]->roundTripUs, 0.5));
    t.p99[i].add(percentile(all[i]->roundTripUs, 0.99));
  }
  return true;
}

// One peer alone: bench_net_load <dataNets per client> profile <kit|epoll|bare> [clients] [in flight];
// with one in flight, as the round trips are measured (none of the largest size).
int profileOne(Halvex::NetTCP& server, LoadConfig config, const std::string& peer) {
  LoadResult r;
  if (peer == "kit") r = Halvex::netload::runLoad(server, config);
  else if (peer == "epoll") r = bench::runEpollLoad(config);
  else if (peer == "bare") r = bench::runBareLoad(config);
  else {
    std::printf("unknown peer '%s': kit, epoll or bare\n", peer.c_str());
    return 2;
  }
  return report(peer.c_str(), config, r) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Halvex;
  LoadConfig eight;
  eight.clients = 8;
  if (argc > 1) eight.dataNetsPerClient = std::atoi(argv[1]);
  if (argc > 3 && std::string(argv[2]) == "profile") {
    LoadConfig config = eight;
    if (argc > 4) config.clients = std::max(1, std::atoi(argv[4]));
    if (argc > 5) config.window = std::max(1, std::atoi(argv[5]));
    if (config.window == 1) config.fullSizeEvery = 0;
    config.timeLimitMs = 600000;
    Main* main = Main::Instance();
    main->getLogMgr()->get(0)->setup("bench_net_load", LL_ERROR, LM_STDOUT, "", "", "", "");
    const int rc = profileOne(*main->getNetTCP(), config, argv[3]);
    Main::Terminate();
    return rc;
  }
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
  // Round trips: one DataNet in flight per client, none of the largest size.
  LoadConfig pingEight = eight, pingLimit = atLimit;
  pingEight.window = pingLimit.window = 1;
  pingEight.fullSizeEvery = pingLimit.fullSizeEvery = 0;
  pingEight.dataNetsPerClient = std::max(100, eight.dataNetsPerClient / 5);
  pingLimit.dataNetsPerClient = std::max(50, atLimit.dataNetsPerClient / 8);

  Trio many8, many64, ping8, ping64;
  bool ok = true;
  for (int round = 1; round <= rounds && ok; ++round) {
    std::printf("round %d\n", round);
    ok = runTrio(server, eight, many8) && runTrio(server, atLimit, many64) && runTrio(server, pingEight, ping8) &&
         runTrio(server, pingLimit, ping64);
  }
  Main::Terminate();
  if (!ok) return 1;
  std::printf("\nratios over %d rounds: median (lowest .. highest)\n", rounds);
  many8.kitVsBare.print("kit / bare blocking, 8 clients, DataNets/s");
  many8.kitVsEpoll.print("kit / bare epoll + queue, 8 clients, DataNets/s");
  std::printf("  (%d clients)\n", atLimit.clients);
  many64.kitVsBare.print("kit / bare blocking, DataNets/s");
  many64.kitVsEpoll.print("kit / bare epoll + queue, DataNets/s");
  Figures perClient, total;
  for (size_t i = 0; i < many8.rate[2].values.size(); ++i) {
    perClient.add((many64.rate[2].values[i] / atLimit.clients) / (many8.rate[2].values[i] / eight.clients));
    total.add(many64.rate[2].values[i] / many8.rate[2].values[i]);
  }
  perClient.print("kit, per client: many clients / 8 clients");
  total.print("kit, all DataNets/s: many clients / 8 clients");
  std::printf("\nround trips, one DataNet in flight per client: median over rounds of each round's\n"
              "median and 99th percentile, in microseconds (bare blocking / bare epoll / kit)\n");
  const char* names[3] = {"bare blocking", "bare epoll + queue", "kit"};
  for (int i = 0; i < 3; ++i) {
    std::printf("  %-20s  8 clients: %7.0f / %7.0f   %3d clients: %7.0f / %7.0f\n", names[i], ping8.median[i].median(),
                ping8.p99[i].median(), atLimit.clients, ping64.median[i].median(), ping64.p99[i].median());
  }
  return 0;
}
