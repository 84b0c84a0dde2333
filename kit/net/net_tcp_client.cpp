// NetTCP's client role: connecting, the login, the client thread that reads the
// server's DataNets, and the server's notices (welcome, refusal, clients leaving,
// being logged out).
#include <SDL3/SDL_thread.h>
#include <SDL3/SDL_timer.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"
#include "net/net_tcp_pimpl.h"
#include "net/tcp_socket.h"
#include "tool/tool.h"

namespace Halvex {

using net::Keep;

namespace {

// Largest DataNet taken from a server before its welcome: room for a refusal.
constexpr uint32_t kAnswerBytes = 256;

// Runs the client role: sends the login, then waits on the poller, writing queued frames when the
// socket is writable and reading when it is readable or failed, until the link closes or the role
// is stopped or forced. On the way out it unlists the link from the queue, drops its send queue
// and shuts the socket down.
int SDLCALL clientThreadMain(void* data) {
  auto& p = *static_cast<NetTCP::PIMPL*>(data);
  p.clientThreadState = net::kThreadRunning;
  NetConnection& link = *p.serverLink;
  const uint32_t nameBytes = static_cast<uint32_t>(std::strlen(p.clientName) + 1);
  // A failed login send leaves open false, so the loop never runs and the thread goes straight to
  // its cleanup.
  bool open = p.sendSystem(&link, DN_LOGIN, p.clientName, nameBytes, NR_CLIENT) > 0;
  TcpPollEvent events[4];
  while (open && p.clientActive.load() && !p.clientForced.load()) {
    p.holdIfAsked(p.holdClient, p.clientForced, p.clientParked);
    if (p.clientForced.load()) break;
    const int ready = tcpPollerWait(p.clientPoller, events, 4, net::kWaitMs);
    if (ready < 0) {
      kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: waiting for the server failed '%s'.\n", tcpLastError());
      // A failed wait is logged and retried after a pause instead of ending the role.
      SDL_Delay(net::kWaitMs);
      continue;
    }
    for (int i = 0; i < ready && open; ++i) {
      if (events[i].writable) {
        std::lock_guard<std::mutex> stream(link.writeLock);
        link.writeNow();
      }
      if ((events[i].readable || events[i].failed) && p.readConnection(NR_CLIENT, link) == Keep::Close) {
        open = false;
      }
    }
    // A write failure may come from an application thread's send, so it is checked after every
    // turn, not only on events.
    if (link.trouble.load() == Trouble::WriteFailed) open = false;
    p.flushNotices(NR_CLIENT, false);
    // The ending is reported only for a link that was logged in and not ended by logout, refusal
    // or force.
    if (!open && !p.loggedOut.load() && !p.loginRefused.load() && !p.clientForced.load() && link.loggedIn()) {
      kitMsg(LL_WARNING, "  [NetTCP Client] Warning: the connection to the server ended.\n");
    }
  }
  p.linkUp = false;
  p.queue.removeConnection(link.serial);
  {
    std::lock_guard<std::mutex> stream(link.writeLock);
    link.detach();
  }
  // Closing our end tells the server we left; the forced path has done it already.
  if (!p.clientForced.load()) {
    SpinGuard guard(p.socketsLock);
    tcpShutdown(link.socket());
  }
  // startClient's wait loop stops on any state from kThreadFinished up, so this store also ends
  // its wait.
  p.clientThreadState = p.clientForced.load() ? net::kThreadFinishedForced : net::kThreadFinished;
  return 0;
}

// A name carried in a DataNet: 1 to 15 characters ending with the only zero byte.
bool carriesName(const ReceivedFrame& frame) {
  // Example: "bob" arrives as size 4 with its zero last; sizes below 2 or above kDataNetNameMax +
  // 1, or a zero earlier in the text, are refused.
  if (frame.size < 2 || frame.size > kDataNetNameMax + 1) return false;
  const char* text = reinterpret_cast<const char*>(frame.block + kDataNetHeaderBytes);
  return text[frame.size - 1] == '\0' && std::strlen(text) == frame.size - 1;
}

}  // namespace

int NetTCP::startClient(const char* host, uint16_t port, const char* name, int timeoutMs) {
  PIMPL& p = *pimpl;
  const std::size_t nameLength = name ? std::strlen(name) : 0;
  if (nameLength == 0 || nameLength > kDataNetNameMax) {
    kitMsg(LL_WARNING, "\n  [NetTCP Client] Warning: a client name must have 1 to %u characters.\n",
           kDataNetNameMax);
    return NE_BAD_NAME;
  }
  // A thread handle left from an ended role also blocks a restart until close.
  if (p.clientActive.load() || p.clientThread) {
    kitMsg(LL_WARNING, "\n  [NetTCP Client] Warning: the client is already running.\n");
    return NE_ROLE_ACTIVE;
  }
  if (!p.bindTool()) return NE_NO_KIT;
  if (!p.startSockets()) {
    kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: the socket layer cannot start '%s'.\n", tcpLastError());
    return NE_SOCKETS;
  }
  const char* shownHost = host ? host : "";
  // One time limit covers the connection and the answer to the login.
  const uint64_t deadline = SDL_GetTicks() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  TcpSocket* socket = tcpConnect(host, port, timeoutMs);
  if (!socket) {
    kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: couldn't connect to %s:%u '%s'.\n", shownHost,
           static_cast<unsigned>(port), tcpLastError());
    p.finishIfIdle();
    return NE_CONNECT_FAILED;
  }
  auto* link = tcpSetNonBlocking(socket) ? new (std::nothrow) NetConnection(socket, p.tool) : nullptr;
  TcpPoller* poller = tcpPollerCreate();
  auto* staging = static_cast<uint8_t*>(memAlloc(net::kWorkBytes, MC_NET));
  if (!link || !poller || !staging) {
    // Once the NetConnection exists it owns the socket, so cleanup releases it; otherwise the bare
    // socket is closed.
    if (link) link->release();
    else tcpClose(socket);
    tcpPollerFree(poller);
    memFree(staging);
    p.finishIfIdle();
    return NE_NO_MEMORY;
  }
  // Until the welcome, only answers up to kAnswerBytes are taken; the welcome raises the limit.
  link->reader.setSizeLimit(kAnswerBytes);
  {
    std::lock_guard<std::mutex> stream(link->writeLock);
    link->attach(poller);
  }
  // All of these are set before the thread is created, since it reads them from its first line.
  p.serverLink = link;
  p.clientPoller = poller;
  memFree(p.workBuffer[0]);
  p.workBuffer[0] = staging;
  std::memcpy(p.clientName, name, nameLength + 1);
  // Only the client's row of notice limiters is reset; the server's row is left as it is.
  for (int k = 0; k < net::kNoticeCount; ++k) p.notices[0][k].reset(net::kNoticeFull[k]);
  p.loginRefused = false;
  p.loggedOut = false;
  p.announcedFeatures = 0;
  p.clientForced = false;
  p.linkUp = true;
  p.clientActive = true;
  p.initialized = true;
  p.clientThread = SDL_CreateThread(clientThreadMain, "NetTCP client", &p);
  if (!p.clientThread) {
    kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: the client thread cannot start '%s'.\n", SDL_GetError());
    p.stopFailedClient();
    return NE_NO_THREAD;
  }

  // Polls every millisecond until the thread marks the link logged in, the thread ends, or the
  // deadline passes.
  while (!link->loggedIn() && p.clientThreadState.load() < net::kThreadFinished &&
         SDL_GetTicks() < deadline) {
    SDL_Delay(1);
  }
  if (link->loggedIn()) {
    kitMsg(LL_INFO, "  [NetTCP Client] Info: logged in to %s:%u as '%s'.\n", shownHost,
           static_cast<unsigned>(port), name);
    return 0;
  }
  // Only a connection that stayed open without an answer has timed out; one the
  // server ended, reset or filled with something else was turned away.
  const bool ended = p.clientThreadState.load() >= net::kThreadFinished;
  const int result = ended ? NE_LOGIN_REFUSED : NE_LOGIN_TIMEOUT;
  if (!ended) {
    kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: no answer to the login from %s:%u within %d ms.\n",
           shownHost, static_cast<unsigned>(port), timeoutMs);
  } else if (!p.loginRefused.load()) {
    kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: %s:%u ended the connection without welcoming the login.\n",
           shownHost, static_cast<unsigned>(port));
  }
  p.stopFailedClient();
  return result;
}

void NetTCP::PIMPL::stopFailedClient() {
  // Clearing clientActive first lets the thread's loop end so the wait returns.
  clientActive = false;
  if (clientThread) SDL_WaitThread(clientThread, nullptr);
  clientThread = nullptr;
  queue.removeConnection(serverLink->serial);
  serverLink->release();
  serverLink = nullptr;
  tcpPollerFree(clientPoller);
  clientPoller = nullptr;
  memFree(workBuffer[0]);
  workBuffer[0] = nullptr;
  clientThreadState = net::kThreadNotStarted;
  linkUp = false;
  finishIfIdle();
}

Keep NetTCP::PIMPL::clientSystemDataNet(NetConnection& from, ReceivedFrame frame, const DataNet& dn,
                                        uint64_t arrivalNs) {
  const char* problem = nullptr;
  Keep keep = Keep::Open;
  switch (dn.msg) {
    case DN_WELCOME: {
      // A repeated welcome only counts as a bad DataNet; whether the link stays open is left to
      // dropDataNet.
      if (from.loggedIn()) {
        problem = "a second welcome";
        break;
      }
      if (frame.size != kDataNetWelcomeBytes) {
        problem = "a welcome of the wrong size";
        keep = Keep::Close;
        break;
      }
      // The payload is read as three little-endian words at offsets 0, 4 and 8: the outgoing seed,
      // the incoming seed and the feature bits.
      const uint8_t* payload = frame.block + kDataNetHeaderBytes;
      {
        // The outgoing sequence is shared with application threads that send, so it is seeded
        // under writeLock; the incoming one belongs to this thread.
        std::lock_guard<std::mutex> stream(from.writeLock);
        tool->seedWELL(getLE32(payload), from.outgoing.state);
        from.outgoing.index = 0;
      }
      tool->seedWELL(getLE32(payload + 4), from.incoming.state);
      from.incoming.index = 0;
      announcedFeatures = getLE32(payload + 8);
      from.reader.setSizeLimit(kDataNetMaxPayload);
      // The queue learns of the connection before loggedIn is published, so by the time
      // startClient returns the link's DataNets are accepted.
      queue.addConnection(from.serial, NR_CLIENT);
      from.setLoggedIn();
      memFree(frame.block);
      return Keep::Open;
    }
    case DN_REFUSED: {
      char reason[96] = {};
      // At most 95 bytes are copied, so the buffer always ends in zero, and non-printable bytes
      // become '?'; a 200-byte reason shows its first 95.
      const uint32_t length = frame.size < sizeof(reason) ? frame.size : sizeof(reason) - 1;
      if (length > 0) std::memcpy(reason, frame.block + kDataNetHeaderBytes, length);
      for (char& c : reason) {
        if (c != '\0' && (c < 0x20 || c > 0x7E)) c = '?';
      }
      kitMsg(LL_ERROR, "\n  [NetTCP Client] Error: the server refused the login: %s.\n", reason);
      loginRefused = true;
      memFree(frame.block);
      return Keep::Close;
    }
    case DN_CLIENT_LEFT:
      if (!from.loggedIn()) problem = "a notice before login";
      else if (!carriesName(frame)) problem = "a client-left notice without a valid name";
      if (problem) break;
      deliver(NR_CLIENT, from, frame, dn, arrivalNs);
      return Keep::Open;
    case DN_LOGGED_OUT:
      if (!from.loggedIn()) {
        problem = "a notice before login";
        break;
      }
      kitMsg(LL_INFO, "  [NetTCP Client] Info: logged out by the server.\n");
      loggedOut = true;
      // The logout notice still reaches the queue before the link is closed.
      deliver(NR_CLIENT, from, frame, dn, arrivalNs);
      return Keep::Close;
    default:
      problem = "not a DataNet a server may send";
      break;
  }
  memFree(frame.block);
  // Every rejected DataNet is counted through dropDataNet; a case that chose Close stays closed
  // whatever it answers.
  const bool tolerated = dropDataNet(NR_CLIENT, from, dn, problem);
  return (keep == Keep::Open && tolerated) ? Keep::Open : Keep::Close;
}

}  // namespace Halvex
