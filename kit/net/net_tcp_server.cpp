// NetTCP's server role: listening, accepting clients, their login, the server
// thread that reads every client through one socket set, and logging clients out.
#include <SDL3/SDL_thread.h>
#include <SDL3/SDL_timer.h>

#include <cstring>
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
constexpr int kAcceptsPerTurn = 16;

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

int SDLCALL serverThreadMain(void* data) {
  auto& p = *static_cast<NetTCP::PIMPL*>(data);
  p.serverThreadState = net::kThreadRunning;
  NetConnection* turn[net::kMaxClients];
  while (p.serverActive.load() && !p.serverForced.load()) {
    p.holdIfAsked(p.holdServer, p.serverForced, p.serverParked);
    if (p.serverForced.load()) break;
    const int ready = tcpSetWait(p.serverSet, net::kWaitMs);
    if (ready < 0) {
      kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: waiting for clients failed '%s'.\n", tcpLastError());
      SDL_Delay(net::kWaitMs);
      continue;
    }
    if (ready == 0) continue;
    if (tcpIsReady(p.listener)) p.acceptClients();

    // Records leave the list only on this thread, or on close's forced path,
    // which keeps them alive until this thread is gone.
    int count = 0;
    {
      SpinGuard guard(p.socketsLock);
      if (p.serverForced.load()) break;
      count = p.clientCount;
      std::memcpy(turn, p.clients, sizeof(NetConnection*) * count);
    }
    for (int i = 0; i < count && !p.serverForced.load(); ++i) {
      if (!tcpIsReady(turn[i]->socket())) continue;
      if (p.readConnection(NR_SERVER, *turn[i]) == Keep::Close) p.dropClient(turn[i], "left");
    }
  }
  if (!p.serverForced.load()) p.logOutAllClients(false);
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
  TcpSocketSet* set = tcpSetCreate(net::kMaxClients + 1);
  auto* staging = static_cast<uint8_t*>(memAlloc(net::kWorkBytes, MC_NET));
  if (!set || !staging) {
    tcpClose(listener);
    tcpSetFree(set);
    memFree(staging);
    p.finishIfIdle();
    return NE_NO_MEMORY;
  }
  tcpSetAdd(set, listener);
  p.listener = listener;
  p.serverSet = set;
  memFree(p.workBuffer[1]);
  p.workBuffer[1] = staging;
  // Login seeds come from their own sequence, drawn only by the server thread.
  p.seedSource = WellSequence();
  p.tool->seedWELL(p.tool->randMWC() ^ static_cast<uint32_t>(SDL_GetTicksNS()), p.seedSource.state);
  p.serverForced = false;
  p.serverActive = true;
  p.initialized = true;
  p.serverThread = SDL_CreateThread(serverThreadMain, "NetTCP server", &p);
  if (!p.serverThread) {
    kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: the server thread cannot start '%s'.\n", SDL_GetError());
    p.serverActive = false;
    tcpClose(p.listener);
    tcpSetFree(p.serverSet);
    p.listener = nullptr;
    p.serverSet = nullptr;
    p.finishIfIdle();
    return NE_NO_THREAD;
  }
  const uint16_t bound = tcpLocalPort(listener);
  kitMsg(LL_INFO, "  [NetTCP Server] Info: listening on %s:%u.\n", shownAddress, static_cast<unsigned>(bound));
  return bound;
}

void NetTCP::PIMPL::acceptClients() {
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    TcpSocket* socket = tcpAccept(listener);
    if (!socket) return;
    if (clientCount >= net::kMaxClients) {
      kitMsg(LL_WARNING, "  [NetTCP Server] Warning: %d clients already connected, socket 0x%llx refused.\n",
             net::kMaxClients, static_cast<unsigned long long>(tcpHandleOf(socket)));
      tcpClose(socket);
      continue;
    }
    tcpSetSendTimeout(socket, net::kSendTimeoutMs);
    auto* client = new (std::nothrow) NetConnection(socket, tool);
    if (!client) {
      tcpClose(socket);
      continue;
    }
    tcpSetAdd(serverSet, socket);
    SpinGuard guard(socketsLock);
    clients[clientCount++] = client;
  }
}

NetConnection* NetTCP::PIMPL::findClient(const char* name) {
  if (!name || !name[0]) return nullptr;
  SpinGuard guard(socketsLock);
  for (int i = 0; i < clientCount; ++i) {
    NetConnection* client = clients[i];
    if (client->loggedIn() && std::strcmp(client->name, name) == 0) {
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
    }
  }
  if (refusal) {
    kitMsg(LL_WARNING, "  [NetTCP Server] Warning: login on socket 0x%llx refused: %s.\n",
           static_cast<unsigned long long>(from.handle()), refusal);
    sendSystem(&from, DN_REFUSED, refusal, static_cast<uint32_t>(std::strlen(refusal) + 1), NR_SERVER);
    memFree(frame.block);
    return Keep::Close;
  }

  // Both sequences of the connection start from seeds sent in the welcome; the
  // application cannot reach the client before its name is set below, so the
  // welcome is on the stream before any user DataNet.
  const uint32_t upSeed = tool->randWELL(&seedSource.index, seedSource.state);
  const uint32_t downSeed = tool->randWELL(&seedSource.index, seedSource.state);
  tool->seedWELL(upSeed, from.incoming.state);
  from.incoming.index = 0;
  tool->seedWELL(downSeed, from.outgoing.state);
  from.outgoing.index = 0;
  uint32_t features;
  {
    SpinGuard guard(settingsLock);
    features = serverFeatures;
  }
  uint8_t payload[kDataNetWelcomeBytes];
  putLE32(payload, upSeed);
  putLE32(payload + 4, downSeed);
  putLE32(payload + 8, features);
  const bool sent = sendSystem(&from, DN_WELCOME, payload, sizeof(payload), NR_SERVER) > 0;
  if (sent) {
    SpinGuard guard(socketsLock);
    std::memcpy(from.name, name, frame.size);
    from.setLoggedIn();
  }
  memFree(frame.block);
  if (!sent) return Keep::Close;
  kitMsg(LL_INFO, "  [NetTCP Server] Info: client '%s' logged in on socket 0x%llx.\n", from.name,
         static_cast<unsigned long long>(from.handle()));
  return Keep::Open;
}

void NetTCP::PIMPL::notifyClientLeft(const char* name) {
  NetConnection* targets[net::kMaxClients];
  int count = 0;
  {
    SpinGuard guard(socketsLock);
    for (int i = 0; i < clientCount; ++i) {
      if (!clients[i]->name[0]) continue;
      clients[i]->retain();
      targets[count++] = clients[i];
    }
  }
  const uint32_t size = static_cast<uint32_t>(std::strlen(name) + 1);
  for (int i = 0; i < count; ++i) {
    if (sendSystem(targets[i], DN_CLIENT_LEFT, name, size, NR_SERVER) < 0) {
      kitMsg(LL_ERROR, "\n  [NetTCP Server] Error: DataNet could not be sent to '%s'.\n", targets[i]->name);
    }
    targets[i]->release();
  }
}

void NetTCP::PIMPL::dropClient(NetConnection* client, const char* why) {
  {
    SpinGuard guard(socketsLock);
    int at = -1;
    for (int i = 0; i < clientCount; ++i) {
      if (clients[i] == client) at = i;
    }
    // Gone already: close's forced path took it and will free it.
    if (at < 0) return;
    std::memmove(&clients[at], &clients[at + 1], sizeof(NetConnection*) * (clientCount - at - 1));
    --clientCount;
    tcpShutdown(client->socket());
  }
  tcpSetRemove(serverSet, client->socket());
  char name[kDataNetNameMax + 1];
  std::memcpy(name, client->name, sizeof(name));
  if (name[0]) {
    kitMsg(LL_INFO, "  [NetTCP Server] Info: client '%s' %s (socket 0x%llx).\n", name, why,
           static_cast<unsigned long long>(client->handle()));
  } else {
    kitMsg(LL_INFO, "  [NetTCP Server] Info: connection on socket 0x%llx closed before login.\n",
           static_cast<unsigned long long>(client->handle()));
  }
  client->release();
  if (name[0]) notifyClientLeft(name);
}

void NetTCP::PIMPL::logOutAllClients(bool forced) {
  const int level = forced ? LL_ERROR : LL_INFO;
  for (;;) {
    NetConnection* client = nullptr;
    char name[kDataNetNameMax + 1];
    {
      SpinGuard guard(socketsLock);
      // The server thread stops here once close has taken over by force.
      if (clientCount == 0 || (!forced && serverForced.load())) return;
      client = clients[0];
      std::memmove(&clients[0], &clients[1], sizeof(NetConnection*) * (clientCount - 1));
      --clientCount;
      if (forced) retired[retiredCount++] = client;
      std::memcpy(name, client->name, sizeof(name));
    }
    // A client that never logged in is not told: it has no name to be logged out by.
    if (name[0]) sendSystem(client, DN_LOGGED_OUT, nullptr, 0, NR_SERVER);
    {
      SpinGuard guard(socketsLock);
      tcpShutdown(client->socket());
    }
    if (!forced) tcpSetRemove(serverSet, client->socket());
    kitMsg(level, "  [NetTCP Server] Info: client '%s' logged out,it was using socket 0x%x.\n", name,
           static_cast<unsigned>(client->handle()));
    if (!forced) client->release();
    if (name[0]) notifyClientLeft(name);
  }
}

}  // namespace Halvex
