// NetTCP's server role: listening, accepting connections, their login, the server
// thread that serves every connection from one readiness loop, the limits and
// timeouts that keep one peer from holding up the others, and logging clients out.
#include <SDL3/SDL_thread.h>
#include <SDL3/SDL_timer.h>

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

// Accepted per wake-up, so a burst of connections does not starve the others.
constexpr int kAcceptsPerTurn = 64;
constexpr int kEventsPerTurn = 64;
constexpr uint64_t kChoresMs = 10;
// Largest login payload: a 15-character name and its zero.
constexpr uint32_t kLoginBytes = kDataNetNameMax + 1;

// The reason a login name is refused, or null when it is fine.
const char* checkLoginName(const ReceivedFrame& frame) {
  if (frame.size < 2 || frame.size > kDataNetNameMax + 1) return "the name must have 1 to 15 characters";
  const char* name = reinterpret_cast<const char*>(frame.block + kDataNetHeaderBytes);
  if (name[frame.size - 1] != '\0' || std::strlen(name) != frame.size - 1) {
    return "the name must end with its only zero byte";
  }
  for (uint32_t i = 0; i + 1 < frame.size; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7E) return "the name must be printable text";
  }
  return nullptr;
}

unsigned long long handleOf(const NetConnection* c) { return static_cast<unsigned long long>(c->handle()); }

// Connection bookkeeping of the server thread that the readiness loop needs.
struct ServerLoop {
  NetTCP::PIMPL& p;

  // Shuts the socket and lets the connection go at the end of the turn. The
  // caller has taken it out of its list.
  void closeNow(NetConnection* c) {
    {
      std::lock_guard<std::mutex> stream(c->writeLock);
      c->detach();
    }
    {
      SpinGuard guard(p.socketsLock);
      tcpShutdown(c->socket());
    }
    c->stage = Stage::Gone;
    p.released.add(c);
  }

  // A closing connection whose last DataNets are out (or whose time is up).
  void finishClosing(NetConnection* c) {
    {
      SpinGuard guard(p.socketsLock);
      if (!p.closing.remove(c)) return;  // taken by close's forced path
    }
    closeNow(c);
  }

  // One event of the loop for a connection.
  void service(NetConnection* c, const TcpPollEvent& event) {
    if (c->stage == Stage::Gone) return;
    // Ended by the application: the next turn's start logs it out.
    if (c->stage == Stage::LoggedIn && c->loggedOutByServer.load()) return;
    if (c->stage == Stage::Closing) {
      bool drained;
      {
        std::lock_guard<std::mutex> stream(c->writeLock);
        if (event.writable) c->writeNow();
        drained = c->idle() || c->trouble.load() == Trouble::WriteFailed;
      }
      if (drained || event.failed || event.readable) finishClosing(c);
      return;
    }
    if (event.writable) {
      std::lock_guard<std::mutex> stream(c->writeLock);
      c->writeNow();
    }
    if (!event.readable && !event.failed) return;
    if (p.readConnection(NR_SERVER, *c) == Keep::Open) return;
    if (c->stage == Stage::LoggedIn) {
      p.dropClient(c, "left");
    } else if (c->stage == Stage::LoggingIn) {
      if (p.admitNotice(NR_SERVER, net::kNoticeEnded)) {
        kitMsg(LL_INFO, "  [NetTCP Server] Info: connection on socket 0x%llx closed before login.\n", handleOf(c));
      }
      p.endConnection(c);
    }
  }

  void releaseTurn() {
    for (int i = 0; i < p.released.count; ++i) p.released.at[i]->release();
    p.released.count = 0;
  }

  // After the clients were logged out: their last DataNets get a short time to
  // leave, then every remaining connection is closed.
  void drainAndCloseAll() {
    tcpPollerRemove(p.serverPoller, p.listener);
    closeEveryOneIn(p.loggingIn);
    const uint64_t until = SDL_GetTicks() + net::kDrainMs;
    TcpPollEvent events[kEventsPerTurn];
    while (p.closing.count > 0 && SDL_GetTicks() < until && !p.serverForced.load()) {
      const int n = tcpPollerWait(p.serverPoller, events, kEventsPerTurn, 5);
      for (int i = 0; i < n; ++i) {
        if (events[i].token != p.listener) service(static_cast<NetConnection*>(events[i].token), events[i]);
      }
      releaseTurn();
    }
    closeEveryOneIn(p.closing);
    releaseTurn();
  }

  // Takes the connections of `list` one at a time (the forced path of close may
  // take them too) and closes each.
  template <int Capacity>
  void closeEveryOneIn(net::ConnectionList<Capacity>& list) {
    for (;;) {
      NetConnection* c = nullptr;
      {
        SpinGuard guard(p.socketsLock);
        if (list.count > 0) c = list.removeAt(0);
      }
      if (!c) break;
      closeNow(c);
    }
  }
};

int SDLCALL serverThreadMain(void* data) {
  auto& p = *static_cast<NetTCP::PIMPL*>(data);
  ServerLoop loop{p};
  p.serverThreadState = net::kThreadRunning;
  TcpPollEvent events[kEventsPerTurn];
  uint64_t lastChoresMs = 0;
  while (p.serverActive.load() && !p.serverForced.load()) {
    p.holdIfAsked(p.holdServer, p.serverForced, p.serverParked);
    if (p.serverForced.load()) break;
    const NetLimits limits = p.limitsNow();
    const int ready = tcpPollerWait(p.serverPoller, events, kEventsPerTurn, net::kWaitMs);
    if (ready < 0) {
      kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: waiting for clients failed '%s'.\n", tcpLastError());
      SDL_Delay(net::kWaitMs);
      continue;
    }
    // Clients the application ended go first: nothing more of theirs is read.
    p.serveLogOutRequests();
    for (int i = 0; i < ready && !p.serverForced.load(); ++i) {
      if (events[i].token == p.listener) p.acceptClients(limits);
      else loop.service(static_cast<NetConnection*>(events[i].token), events[i]);
    }
    // Timeouts and the like need no finer grain than this, however busy the loop.
    const uint64_t now = SDL_GetTicks();
    if (!p.serverForced.load() && now >= lastChoresMs + kChoresMs) {
      p.serverHousekeeping(limits);
      lastChoresMs = now;
    }
    loop.releaseTurn();
  }
  if (!p.serverForced.load()) {
    p.serveLogOutRequests();
    p.logOutAllClients(false);
    loop.drainAndCloseAll();
    p.flushNotices(NR_SERVER, true);
  }
  loop.releaseTurn();
  p.serverThreadState = p.serverForced.load() ? net::kThreadFinishedForced : net::kThreadFinished;
  return 0;
}

}  // namespace

int NetTCP::startServer(const char* address, uint16_t port) {
  PIMPL& p = *pimpl;
  const char* shownAddress = (address && address[0]) ? address : "*";
  if (p.serverActive.load() || p.serverThread) {
    kitMsg(LL_WARNING, "\n  [NetTCP Server] Warning: the server is already running.\n");
    return NE_ROLE_ACTIVE;
  }
  if (!p.bindTool()) return NE_NO_KIT;
  if (!p.startSockets()) {
    kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: the socket layer cannot start '%s'.\n", tcpLastError());
    return NE_SOCKETS;
  }
  TcpSocket* listener = tcpListen(address, port);
  if (!listener) {
    kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: couldn't listen on %s:%u '%s'.\n", shownAddress,
           static_cast<unsigned>(port), tcpLastError());
    p.finishIfIdle();
    return NE_LISTEN_FAILED;
  }
  TcpPoller* poller = tcpPollerCreate();
  auto* staging = static_cast<uint8_t*>(memAlloc(net::kWorkBytes, MC_NET));
  if (!poller || !staging || !tcpPollerAdd(poller, listener, listener, true, false)) {
    tcpClose(listener);
    tcpPollerFree(poller);
    memFree(staging);
    p.finishIfIdle();
    return NE_NO_MEMORY;
  }
  p.listener = listener;
  p.serverPoller = poller;
  memFree(p.workBuffer[1]);
  p.workBuffer[1] = staging;
  // Login seeds come from their own sequence, drawn only by the server thread.
  p.seedSource = WellSequence();
  p.tool->seedWELL(p.tool->randMWC() ^ static_cast<uint32_t>(SDL_GetTicksNS()), p.seedSource.state);
  for (int k = 0; k < net::kNoticeCount; ++k) p.notices[1][k].reset(net::kNoticeFull[k]);
  p.serverForced = false;
  p.serverActive = true;
  p.initialized = true;
  p.serverThread = SDL_CreateThread(serverThreadMain, "NetTCP server", &p);
  if (!p.serverThread) {
    kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: the server thread cannot start '%s'.\n", SDL_GetError());
    p.serverActive = false;
    tcpClose(p.listener);
    tcpPollerFree(p.serverPoller);
    p.listener = nullptr;
    p.serverPoller = nullptr;
    p.finishIfIdle();
    return NE_NO_THREAD;
  }
  const uint16_t bound = tcpLocalPort(listener);
  kitMsg(LL_INFO, "  [NetTCP Server] Info: listening on %s:%u.\n", shownAddress, static_cast<unsigned>(bound));
  return bound;
}

void NetTCP::PIMPL::serveLoggingIn() {
  NetConnection* turn[net::kMaxLoggingIn];
  int count = 0;
  {
    SpinGuard guard(socketsLock);
    count = loggingIn.copyTo(turn);
  }
  for (int i = 0; i < count; ++i) {
    NetConnection* c = turn[i];
    if (c->stage != Stage::LoggingIn || readConnection(NR_SERVER, *c) == Keep::Open) continue;
    if (c->stage == Stage::LoggedIn) {
      dropClient(c, "left");
      continue;
    }
    if (admitNotice(NR_SERVER, net::kNoticeEnded)) {
      kitMsg(LL_INFO, "  [NetTCP Server] Info: connection on socket 0x%llx closed before login.\n", handleOf(c));
    }
    endConnection(c);
  }
}

void NetTCP::PIMPL::acceptClients(const NetLimits& limits) {
  const uint64_t now = SDL_GetTicks();
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    TcpSocket* socket = tcpAccept(listener);
    if (!socket) return;
    auto* c = tcpSetNonBlocking(socket) ? new (std::nothrow) NetConnection(socket, tool) : nullptr;
    if (!c) {
      tcpClose(socket);
      continue;
    }
    c->openedMs = c->heardMs = now;
    c->reader.setSizeLimit(kLoginBytes);
    // Room for the newcomer: connections that idle before their login cannot
    // lock anybody out. Those whose login (or close) has arrived are served
    // first; of the rest, the oldest goes.
    if (loggingIn.count >= limits.loggingInLimit) serveLoggingIn();
    while (loggingIn.count >= limits.loggingInLimit) {
      NetConnection* oldest = loggingIn.at[0];
      if (admitNotice(NR_SERVER, net::kNoticeEnded)) {
        kitMsg(LL_INFO, "  [NetTCP Server] Info: connection on socket 0x%llx dropped, %d connections are logging in.\n",
               handleOf(oldest), loggingIn.count);
      }
      endConnection(oldest);
    }
    {
      SpinGuard guard(socketsLock);
      loggingIn.add(c);
    }
    std::lock_guard<std::mutex> stream(c->writeLock);
    c->attach(serverPoller);
  }
}

int NetTCP::logOutClient(const char* name, uint64_t connection) {
  PIMPL& p = *pimpl;
  NetConnection* client = p.findClient(name);
  if (!client) return NE_BAD_ARGUMENT;
  if (connection != 0 && client->serial != connection) {
    client->release();
    return NE_BAD_ARGUMENT;
  }
  client->loggedOutByServer = true;
  bool queued = false;
  {
    SpinGuard guard(p.socketsLock);
    // Taken off the list and handed to the server thread in one step, so that
    // the thread (or close's forced path) finds it in exactly one place.
    int at = -1;
    for (int i = 0; i < p.clientCount; ++i) {
      if (p.clients[i] == client) at = i;
    }
    if (at >= 0 && !p.logOutRequests.full()) {
      std::memmove(&p.clients[at], &p.clients[at + 1], sizeof(NetConnection*) * (p.clientCount - at - 1));
      --p.clientCount;
      p.logOutRequests.add(client);
      queued = true;
    }
  }
  const uint64_t serial = client->serial;
  client->release();
  if (!queued) return NE_BAD_ARGUMENT;
  p.queue.removeConnection(serial);
  tcpPollerWake(p.serverPoller);
  return 0;
}

NetConnection* NetTCP::PIMPL::findClient(const char* name) {
  if (!name || !name[0]) return nullptr;
  SpinGuard guard(socketsLock);
  for (int i = 0; i < clientCount; ++i) {
    NetConnection* client = clients[i];
    if (std::strcmp(client->name, name) == 0) {
      client->retain();
      return client;
    }
  }
  return nullptr;
}

Keep NetTCP::PIMPL::serverSystemDataNet(NetConnection& from, ReceivedFrame frame, const DataNet& dn) {
  if (dn.msg != DN_LOGIN) {
    memFree(frame.block);
    return dropDataNet(NR_SERVER, from, dn, "not a DataNet a client may send") ? Keep::Open : Keep::Close;
  }
  if (from.loggedIn()) {
    memFree(frame.block);
    return dropDataNet(NR_SERVER, from, dn, "a second login") ? Keep::Open : Keep::Close;
  }
  const char* refusal = checkLoginName(frame);
  const char* name = reinterpret_cast<const char*>(frame.block + kDataNetHeaderBytes);
  if (!refusal) {
    NetConnection* other = findClient(name);
    if (other) {
      other->release();
      refusal = "the name is in use";
    } else {
      const NetLimits limits = limitsNow();
      bool full;
      {
        SpinGuard guard(socketsLock);
        full = clientCount >= limits.clientLimit;
      }
      if (full && !makeRoomForLogin(limits)) refusal = "the server is full";
    }
  }
  if (refusal) {
    if (admitNotice(NR_SERVER, net::kNoticeRefused)) {
      kitMsg(LL_WARNING, "  [NetTCP Server] Warning: login on socket 0x%llx refused: %s.\n", handleOf(&from),
             refusal);
    }
    sendSystem(&from, DN_REFUSED, refusal, static_cast<uint32_t>(std::strlen(refusal) + 1), NR_SERVER);
    memFree(frame.block);
    return Keep::Close;
  }

  // Both sequences of the connection start from seeds sent in the welcome. The
  // client is listed while the welcome is queued, under the connection's write
  // lock: the application can reach the client as soon as its peer can see the
  // welcome, and no user DataNet can be queued before it.
  const uint32_t upSeed = tool->randWELL(&seedSource.index, seedSource.state);
  const uint32_t downSeed = tool->randWELL(&seedSource.index, seedSource.state);
  tool->seedWELL(upSeed, from.incoming.state);
  from.incoming.index = 0;
  {
    std::lock_guard<std::mutex> stream(from.writeLock);
    tool->seedWELL(downSeed, from.outgoing.state);
    from.outgoing.index = 0;
  }
  uint32_t features;
  {
    SpinGuard guard(settingsLock);
    features = serverFeatures;
  }
  uint8_t payload[kDataNetWelcomeBytes];
  putLE32(payload, upSeed);
  putLE32(payload + 4, downSeed);
  putLE32(payload + 8, features);
  DataNet welcome;
  welcome.msg = DN_WELCOME;
  welcome.size = sizeof(payload);
  welcome.data = payload;
  const bool listed = sendDataNet(&from, &welcome, NR_SERVER, name) > 0;
  memFree(frame.block);
  if (!listed) return Keep::Close;
  from.stage = Stage::LoggedIn;
  from.heardMs = SDL_GetTicks();
  from.reader.setSizeLimit(kDataNetMaxPayload);
  kitMsg(LL_INFO, "  [NetTCP Server] Info: client '%s' logged in on socket 0x%llx.\n", from.name, handleOf(&from));
  return Keep::Open;
}

bool NetTCP::PIMPL::listClient(NetConnection& c, const char* name) {
  SpinGuard guard(socketsLock);
  if (clientCount >= net::kMaxClients || !loggingIn.remove(&c)) return false;
  std::strncpy(c.name, name, kDataNetNameMax);
  c.setLoggedIn();
  clients[clientCount++] = &c;
  queue.addConnection(c.serial, NR_SERVER);
  return true;
}

void NetTCP::PIMPL::notifyClientLeft(const char* name) {
  NetConnection* targets[net::kMaxClients];
  int count = 0;
  {
    SpinGuard guard(socketsLock);
    for (int i = 0; i < clientCount; ++i) {
      clients[i]->retain();
      targets[count++] = clients[i];
    }
  }
  const uint32_t size = static_cast<uint32_t>(std::strlen(name) + 1);
  for (int i = 0; i < count; ++i) {
    // A peer that is leaving too (a crowd going at once) cannot take the notice:
    // that is said once a second, with a count of the rest, not once per pair.
    const char* why = nullptr;
    const int sent = sendSystem(targets[i], DN_CLIENT_LEFT, name, size, NR_SERVER, &why);
    if (sent < 0 && (!why || admitNotice(NR_SERVER, net::kNoticeUnsent))) {
      if (why) {
        DataNet dn;
        dn.msg = DN_CLIENT_LEFT;
        dn.size = size;
        txFailed(sent, &dn, why);
      }
      kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: DataNet could not be sent to '%s'.\n", targets[i]->name);
    }
    targets[i]->release();
  }
}

void NetTCP::PIMPL::endConnection(NetConnection* c) {
  {
    SpinGuard guard(socketsLock);
    if (!loggingIn.remove(c)) return;  // taken by close's forced path
  }
  retireConnection(c);
}

void NetTCP::PIMPL::retireConnection(NetConnection* c) {
  bool drained;
  {
    std::lock_guard<std::mutex> stream(c->writeLock);
    c->stopAccepting();
    drained = c->idle();
  }
  if (drained || closing.full()) {
    ServerLoop{*this}.closeNow(c);
    return;
  }
  c->stage = Stage::Closing;
  c->closeByMs = SDL_GetTicks() + net::kDrainMs;
  SpinGuard guard(socketsLock);
  closing.add(c);
}

bool NetTCP::PIMPL::unlistClient(NetConnection* client, bool forced) {
  {
    SpinGuard guard(socketsLock);
    int at = -1;
    for (int i = 0; i < clientCount; ++i) {
      if (clients[i] == client) at = i;
    }
    // Gone already: close's forced path took it and will free it.
    if (at < 0) return false;
    std::memmove(&clients[at], &clients[at + 1], sizeof(NetConnection*) * (clientCount - at - 1));
    --clientCount;
    if (forced) retired.add(client);
  }
  queue.removeConnection(client->serial);
  return true;
}

void NetTCP::PIMPL::dropClient(NetConnection* client, const char* why) {
  if (!unlistClient(client, false)) return;
  char name[kDataNetNameMax + 1];
  std::memcpy(name, client->name, sizeof(name));
  kitMsg(LL_INFO, "  [NetTCP Server] Info: client '%s' %s (socket 0x%llx).\n", name, why, handleOf(client));
  ServerLoop{*this}.closeNow(client);
  notifyClientLeft(name);
}

void NetTCP::PIMPL::logOutClient(NetConnection* client, bool forced) {
  if (unlistClient(client, forced)) finishLogOut(client, forced);
}

void NetTCP::PIMPL::finishLogOut(NetConnection* client, bool forced) {
  char name[kDataNetNameMax + 1];
  std::memcpy(name, client->name, sizeof(name));
  const bool notReading = client->trouble.load() == Trouble::QueueFull;
  if (notReading) {
    // Only the frame being written stays (never cut): the notice goes right after it.
    std::lock_guard<std::mutex> stream(client->writeLock);
    client->dropUnstarted();
  }
  sendSystem(client, DN_LOGGED_OUT, nullptr, 0, NR_SERVER);
  if (forced) {
    {
      std::lock_guard<std::mutex> stream(client->writeLock);
      client->stopAccepting();
    }
    SpinGuard guard(socketsLock);
    tcpShutdown(client->socket());
  } else {
    retireConnection(client);
  }
  kitMsg(forced || notReading ? LL_ERROR : LL_INFO,
         "  [NetTCP Server] Info: client '%s' logged out,it was using socket 0x%x.\n", name,
         static_cast<unsigned>(client->handle()));
  notifyClientLeft(name);
}

void NetTCP::PIMPL::serveLogOutRequests() {
  for (;;) {
    NetConnection* c = nullptr;
    {
      SpinGuard guard(socketsLock);
      if (logOutRequests.count > 0) c = logOutRequests.removeAt(0);
    }
    if (!c) return;
    // The request's reference is the list's: the connection now belongs to the
    // closing path like any logged-out client.
    finishLogOut(c, false);
  }
}

bool NetTCP::PIMPL::makeRoomForLogin(const NetLimits& limits) {
  if (limits.displaceSilentMs <= 0) return false;
  const uint64_t now = SDL_GetTicks();
  NetConnection* quietest = nullptr;
  {
    SpinGuard guard(socketsLock);
    for (int i = 0; i < clientCount; ++i) {
      NetConnection* c = clients[i];
      if (now < c->heardMs + static_cast<uint64_t>(limits.displaceSilentMs)) continue;
      if (!quietest || c->heardMs < quietest->heardMs) quietest = c;
    }
    if (quietest) quietest->retain();
  }
  if (!quietest) return false;
  kitMsg(LL_WARNING,
         "  [NetTCP Server] Warning: client '%s' sent nothing for %llu ms, logging it out to make room for a login.\n",
         quietest->name, static_cast<unsigned long long>(now - quietest->heardMs));
  logOutClient(quietest, false);
  quietest->release();
  return true;
}

void NetTCP::PIMPL::logOutAllClients(bool forced) {
  for (;;) {
    NetConnection* client = nullptr;
    {
      SpinGuard guard(socketsLock);
      // The server thread stops here once close has taken over by force.
      if (clientCount == 0 || (!forced && serverForced.load())) return;
      client = clients[0];
    }
    logOutClient(client, forced);
  }
}

void NetTCP::PIMPL::serverHousekeeping(const NetLimits& limits) {
  const uint64_t now = SDL_GetTicks();
  NetConnection* turn[net::kMaxRetired];
  int count = 0;

  // Connections that did not log in in time, oldest first.
  {
    SpinGuard guard(socketsLock);
    count = loggingIn.copyTo(turn);
  }
  for (int i = 0; i < count; ++i) {
    NetConnection* c = turn[i];
    if (now < c->openedMs + static_cast<uint64_t>(limits.loginTimeoutMs)) break;
    if (admitNotice(NR_SERVER, net::kNoticeEnded)) {
      kitMsg(LL_INFO, "  [NetTCP Server] Info: connection on socket 0x%llx dropped, no login within %d ms.\n",
             handleOf(c), limits.loginTimeoutMs);
    }
    endConnection(c);
  }

  // Clients that stopped reading, whose connection broke, or that went silent.
  count = 0;
  {
    SpinGuard guard(socketsLock);
    for (int i = 0; i < clientCount; ++i) {
      clients[i]->retain();
      turn[count++] = clients[i];
    }
  }
  for (int i = 0; i < count; ++i) {
    NetConnection* c = turn[i];
    const Trouble trouble = c->trouble.load();
    if (trouble == Trouble::QueueFull) {
      uint64_t waiting;
      {
        std::lock_guard<std::mutex> stream(c->writeLock);
        waiting = c->queuedBytes();
      }
      kitMsg(LL_WARNING,
             "  [NetTCP Server] Warning: client '%s' does not take what is sent to it (%llu bytes waiting), "
             "logging it out.\n",
             c->name, static_cast<unsigned long long>(waiting));
      logOutClient(c, false);
    } else if (trouble == Trouble::WriteFailed) {
      dropClient(c, "left");
    } else if (limits.idleTimeoutMs > 0 && now >= c->heardMs + static_cast<uint64_t>(limits.idleTimeoutMs)) {
      kitMsg(LL_WARNING, "  [NetTCP Server] Warning: client '%s' sent nothing for %d ms, logging it out.\n",
             c->name, limits.idleTimeoutMs);
      logOutClient(c, false);
    }
    c->release();
  }

  // Closing connections whose last DataNets are out or whose time is up.
  count = 0;
  {
    SpinGuard guard(socketsLock);
    count = closing.copyTo(turn);
  }
  ServerLoop loop{*this};
  for (int i = 0; i < count; ++i) {
    NetConnection* c = turn[i];
    bool done;
    {
      std::lock_guard<std::mutex> stream(c->writeLock);
      done = c->idle() || c->trouble.load() == Trouble::WriteFailed;
    }
    if (done || now >= c->closeByMs) loop.finishClosing(c);
  }

  flushNotices(NR_SERVER, false);
}

}  // namespace Halvex
