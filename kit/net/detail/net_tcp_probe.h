#pragma once
// Test seam for NetTCP: holds the role threads as if they had stopped answering,
// so that close's forced path and its timings can be seen. A held thread still
// resumes by itself after ten seconds, and at once when close stops it by force.
#include <SDL3/SDL_timer.h>

#include <cstdint>

#include "net/net_tcp.h"
#include "net/net_tcp_pimpl.h"

namespace Halvex {

class NetTCPProbe {
 public:
  // Asks the running role threads to stop at the top of their loop and waits (up
  // to a second) until they have; false when one did not. Passing false lets
  // them go on.
  static bool holdThreads(NetTCP& net, bool client, bool server) {
    NetTCP::PIMPL& p = *net.pimpl;
    p.holdClient = client;
    p.holdServer = server;
    const uint64_t until = SDL_GetTicks() + 1000;
    auto parked = [&] {
      return (!client || p.clientParked.load()) && (!server || p.serverParked.load());
    };
    while (!parked() && SDL_GetTicks() < until) SDL_Delay(1);
    return parked();
  }
  // 0 not started, 1 running, 2 finished cleanly, 3 finished after being forced.
  static uint8_t clientThreadState(NetTCP& net) { return net.pimpl->clientThreadState.load(); }
  static uint8_t serverThreadState(NetTCP& net) { return net.pimpl->serverThreadState.load(); }
};

}  // namespace Halvex
