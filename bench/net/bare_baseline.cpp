/*
 * Serves the bare baseline's echo exchange: runWithClients makes the loopback pairs and runs the
 * blocking clients, while the server side given here starts one thread per server end, each
 * reading, checking and re-framing its client's DataNets in order and sending them back.
 */
#include "bare_baseline.h"

#include <sys/socket.h>

#include <thread>
#include <vector>

#include "bare_common.h"

namespace bench {

using namespace Halvex;
using netload::LoadConfig;
using netload::LoadResult;

namespace {

// The server side of one connection: check every DataNet and send it back.
void serveOne(int fd, int client, const LoadConfig& config, Shared& shared) {
  std::vector<uint8_t> frame, echo, scratch(kDataNetMaxPayload);
  // A failure on any connection stops this thread before its next DataNet.
  for (int i = 0; i < config.dataNetsPerClient && !shared.failed; ++i) {
    DataNet dn;
    if (!decode(fd, frame, i, dn) || !matches(dn, frame.data() + kDataNetHeaderBytes, client, i, config, scratch)) {
      shared.failed = true;
      break;
    }
    encode(echo, dn.msg, i, frame.data() + kDataNetHeaderBytes, dn.size);
    if (!sendAll(fd, echo.data(), echo.size())) shared.failed = true;
  }
}

}  // namespace

LoadResult runBareLoad(const LoadConfig& config) {
  return runWithClients(config, [&](const std::vector<int>& fds, Shared& shared) {
    std::vector<std::thread> threads;
    for (int c = 0; c < static_cast<int>(fds.size()); ++c) {
      threads.emplace_back(serveOne, fds[c], c, std::cref(config), std::ref(shared));
    }
    for (std::thread& thread : threads) thread.join();
  });
}

}  // namespace bench
