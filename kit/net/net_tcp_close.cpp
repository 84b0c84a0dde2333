// NetTCP's shutdown: both roles are asked to stop and given time to do it cleanly;
// a role thread that does not finish in time has its sockets shut by force. The
// thread is still joined afterwards: with its sockets shut it ends within one
// wait, and joining it keeps it from outliving the state it reads.
#include <SDL3/SDL_thread.h>
#include <SDL3/SDL_timer.h>

#include "core/report.h"
#include "log/log.h"
#include "net/net_tcp_pimpl.h"
#include "net/tcp_socket.h"

namespace Halvex {


namespace {

constexpr int kPollMs = 50;
constexpr int kServerGraceMs = 750;

// Polls every 50 ms until the thread state reaches "finished cleanly" or the
// grace time has passed (at least one poll per started 50 ms).
bool waitFinished(const std::atomic<uint8_t>& state, int graceMs) {
  for (int waited = 0; state.load() != net::kThreadFinished && waited < graceMs; waited += kPollMs) {
    SDL_Delay(kPollMs);
  }
  return state.load() == net::kThreadFinished;
}

}  // namespace

void NetTCP::PIMPL::forceCloseClient() {
  if (clientThread) {
    clientForced = true;
    tcpPollerWake(clientPoller);
    {
      SpinGuard guard(socketsLock);
      if (serverLink) tcpShutdown(serverLink->socket());
    }
    kitMsg(LL_ERROR, "  [NetTCP %s] Info: client closed.\n", roleWord());
  }
  clientActive = false;
}

void NetTCP::PIMPL::forceCloseServer() {
  if (serverThread) {
    serverForced = true;
    tcpPollerWake(serverPoller);
    logOutAllClients(true);
    {
      // Connections still logging in or draining go with the listener.
      SpinGuard guard(socketsLock);
      while (loggingIn.count > 0) retired.add(loggingIn.removeAt(0));
      while (logOutRequests.count > 0) retired.add(logOutRequests.removeAt(0));
      while (closing.count > 0) retired.add(closing.removeAt(0));
      for (int i = 0; i < retired.count; ++i) tcpShutdown(retired.at[i]->socket());
      tcpShutdown(listener);
    }
    kitMsg(LL_ERROR, "  [NetTCP Server] Info: server closed.\n");
  }
  serverActive = false;
}

int NetTCP::close() {
  PIMPL& p = *pimpl;
  if (!p.initialized) {
    kitMsg(LL_WARNING, "  [NetTCP] Warning: NetTCP is not initialized.\n");
    return -1;
  }

  if (p.clientActive.load()) {
    kitMsg(LL_WARNING, "  [NetTCP] Warning: we are closing the client!\n");
    p.clientActive = false;
    const int delay = p.simulatedDelayNow();
    const bool clean = waitFinished(p.clientThreadState, 3 * (delay + 333));
    if (!clean) p.forceCloseClient();
    kitMsg(LL_WARNING, "  [NetTCP] Warning: client closed using the %s way.\n", clean ? "clean" : "force");
  }
  if (p.clientThread) SDL_WaitThread(p.clientThread, nullptr);
  p.clientThread = nullptr;

  if (p.serverActive.load()) {
    kitMsg(LL_WARNING, "  [NetTCP] Warning: we are closing the server!\n");
    p.serverActive = false;
    const bool clean = waitFinished(p.serverThreadState, kServerGraceMs);
    if (!clean) p.forceCloseServer();
    kitMsg(LL_WARNING, "  [NetTCP] Warning: server closed using the %s way.\n", clean ? "clean" : "force");
  }
  if (p.serverThread) SDL_WaitThread(p.serverThread, nullptr);
  p.serverThread = nullptr;

  // Notices still held back by a role that has ended are counted now.
  p.flushNotices(NR_CLIENT, true);
  p.flushNotices(NR_SERVER, true);
  const int unhandled = p.queue.discardAll();
  if (unhandled > 0) {
    kitMsg(LL_INFO, "  [NetTCP] Info: %d DataNets were deleted before closing as they were not handled.\n",
           unhandled);
  }
  p.releaseAll();
  return 0;
}

}  // namespace Halvex
