// NetTCP: construction, settings, figures, the application's polling and the report.
#include "net/net_tcp.h"

#include <SDL3/SDL_timer.h>

#include <cstring>
#include <new>

#include "core/main.h"
#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"
#include "net/net_tcp_pimpl.h"
#include "net/tcp_socket.h"

namespace Halvex {


namespace {
// Version strings shown only as the headings of info's client and server blocks.
constexpr const char* kClientVersion = "NetTCP Client v0.98";
constexpr const char* kServerVersion = "NetTCP Server v0.98";

// What the summary line calls each kind of notice.
constexpr const char* kNoticeWords[net::kNoticeCount] = {
    "connections ended before login",
    "logins refused",
    "DataNets dropped",
    "peers disconnected for bad DataNets",
    "times the reception queue was full",
    "DataNets could not be sent",
};

// Each limiter gets its kind's own capacity from kNoticeFull, so the kinds are throttled
// independently.
void resetNotices(NoticeLimiter (&limiters)[net::kNoticeCount]) {
  for (int k = 0; k < net::kNoticeCount; ++k) limiters[k].reset(net::kNoticeFull[k]);
}
}  // namespace

bool NetTCP::PIMPL::admitNotice(int role, int kind) {
  // Row 1 holds the server's limiters and row 0 the client's; any role other than NR_SERVER,
  // NR_ANY included, counts as client.
  return notices[role == NR_SERVER ? 1 : 0][kind].admit(SDL_GetTicks());
}

void NetTCP::PIMPL::flushNotices(int role, bool all) {
  const int r = role == NR_SERVER ? 1 : 0;
  const uint64_t now = SDL_GetTicks();
  for (int k = 0; k < net::kNoticeCount; ++k) {
    // With all set, every held notice is reported at once; otherwise takeHeld decides from the
    // current time what is due, reported as the last second's summary.
    const int held = all ? notices[r][k].takeAllHeld() : notices[r][k].takeHeld(now);
    if (held <= 0) continue;
    kitMsg(LL_WARNING, all ? "  [NetTCP %s] Warning: %d more %s.\n" : "  [NetTCP %s] Warning: %d more %s in the last second.\n",
           r ? "Server" : "Client", held, kNoticeWords[k]);
  }
}

NetTCP::PIMPL::~PIMPL() { releaseAll(); }

bool NetTCP::PIMPL::bindTool() {
  // The Tool is looked up from Main only once and kept; with no Main the call fails and a later
  // call tries again.
  if (!tool) {
    Main* main = Main::Current();
    tool = main ? main->getTool() : nullptr;
  }
  return tool != nullptr;
}

bool NetTCP::PIMPL::startSockets() {
  // A failed tcpStart leaves socketsStarted false, so the next start call tries again; a success
  // is not repeated.
  if (!socketsStarted) socketsStarted = tcpStart();
  return socketsStarted;
}

// When both roles run, messages are labelled Server.
const char* NetTCP::PIMPL::roleWord() const { return serverActive.load() ? "Server" : "Client"; }

int NetTCP::PIMPL::simulatedDelayNow() {
  SpinGuard guard(settingsLock);
  return simulatedDelay;
}

NetLimits NetTCP::PIMPL::limitsNow() {
  SpinGuard guard(settingsLock);
  return limits;
}

void NetTCP::PIMPL::holdIfAsked(const std::atomic<bool>& hold, const std::atomic<bool>& forced,
                                std::atomic<bool>& parked) {
  // Returns at once when no hold is asked; otherwise parks, checking every 5 ms, until the hold
  // ends, the role is forced to stop or kHoldLimitMs passes, so a hold cannot keep a thread
  // forever. parked lets the holder see that the thread is waiting.
  if (!hold.load()) return;
  parked = true;
  const uint64_t until = SDL_GetTicks() + net::kHoldLimitMs;
  while (hold.load() && !forced.load() && SDL_GetTicks() < until) SDL_Delay(5);
  parked = false;
}

void NetTCP::PIMPL::releaseAll() {
  // Every list entry holds a reference, so each is released once; the last release of a connection
  // closes its socket.
  if (serverLink) serverLink->release();
  tcpPollerFree(clientPoller);
  for (int i = 0; i < clientCount; ++i) clients[i]->release();
  for (int i = 0; i < loggingIn.count; ++i) loggingIn.at[i]->release();
  for (int i = 0; i < closing.count; ++i) closing.at[i]->release();
  for (int i = 0; i < retired.count; ++i) retired.at[i]->release();
  for (int i = 0; i < released.count; ++i) released.at[i]->release();
  for (int i = 0; i < logOutRequests.count; ++i) logOutRequests.at[i]->release();
  tcpClose(listener);
  tcpPollerFree(serverPoller);
  queue.discardAll();
  queue.reset();
  memFree(workBuffer[0]);
  memFree(workBuffer[1]);
  // tcpQuit only balances a tcpStart that succeeded.
  if (socketsStarted) tcpQuit();

  // Every field, the settings and limits included, goes back to its initial value, so a later
  // start begins as on a fresh instance.
  initialized = false;
  socketsStarted = false;
  clientActive = false;
  serverActive = false;
  clientThreadState = net::kThreadNotStarted;
  serverThreadState = net::kThreadNotStarted;
  clientForced = false;
  serverForced = false;
  clientThread = nullptr;
  serverThread = nullptr;
  serverLink = nullptr;
  clientPoller = nullptr;
  std::memset(clientName, 0, sizeof(clientName));
  loginRefused = false;
  loggedOut = false;
  linkUp = false;
  announcedFeatures = 0;
  listener = nullptr;
  serverPoller = nullptr;
  std::memset(clients, 0, sizeof(clients));
  clientCount = 0;
  loggingIn = {};
  closing = {};
  retired = {};
  released = {};
  logOutRequests = {};
  resetNotices(notices[0]);
  resetNotices(notices[1]);
  seedSource = WellSequence();
  for (int r = 0; r < 2; ++r) {
    incoming[r] = TrafficCounters();
    outgoing[r] = TrafficCounters();
  }
  simulatedDelay = 0;
  serverFeatures = 0;
  limits = NetLimits();
  workBuffer[0] = workBuffer[1] = nullptr;
  holdClient = false;
  holdServer = false;
  clientParked = false;
  serverParked = false;
}

void NetTCP::PIMPL::finishIfIdle() {
  // Unlike releaseAll, this only ends the socket layer and keeps the settings; it does nothing
  // while either role runs or a thread handle remains, which is why failed starts call it.
  if (clientActive.load() || serverActive.load() || clientThread || serverThread) return;
  if (socketsStarted) tcpQuit();
  socketsStarted = false;
  initialized = false;
}

// With nothrow, a failed allocation leaves pimpl null instead of throwing.
NetTCP::NetTCP() : pimpl(new (std::nothrow) PIMPL()) {
  if (pimpl) {
    resetNotices(pimpl->notices[0]);
    resetNotices(pimpl->notices[1]);
  }
}

NetTCP::~NetTCP() {
  // Only an instance that started a role is closed here; one never started just frees its state.
  if (pimpl && pimpl->initialized) {
    kitMsg(LL_WARNING, "\n  [NetTCP] Warning: NetTCP was initialized but was not closed, doing it now.\n");
    close();
  }
  delete pimpl;
}

bool NetTCP::isLoggedIn() {
  // linkUp is read first, and the link's own flag is asked only while serverLink is set.
  return pimpl->linkUp.load() && pimpl->serverLink && pimpl->serverLink->loggedIn();
}

int NetTCP::getClientCount() {
  SpinGuard guard(pimpl->socketsLock);
  return pimpl->clientCount;
}

bool NetTCP::hasClient(const char* name) {
  NetConnection* client = pimpl->findClient(name);
  // findClient hands back a held reference; only its presence is needed, so it is released at
  // once.
  if (client) client->release();
  return client != nullptr;
}

bool NetTCP::pollDataNet(ReceivedDataNet& out, int role, int timeoutMs) {
  return pimpl->queue.pop(role, out, timeoutMs);
}

int NetTCP::pollDataNets(ReceivedDataNet* out, int max, int role, int timeoutMs) {
  if (!out) return 0;
  return pimpl->queue.popBatch(role, out, max, timeoutMs);
}

void NetTCP::releaseDataNet(ReceivedDataNet& dn) {
  memFree(dn.block);
  // Resetting the record leaves no pointer to the freed block behind.
  dn = ReceivedDataNet();
}

void NetTCP::setSimulatedDelay(int milliseconds) {
  SpinGuard guard(pimpl->settingsLock);
  // A negative delay is taken as none.
  pimpl->simulatedDelay = milliseconds < 0 ? 0 : milliseconds;
}

int NetTCP::getSimulatedDelay() { return pimpl->simulatedDelayNow(); }

void NetTCP::setServerFeatures(uint32_t features) {
  SpinGuard guard(pimpl->settingsLock);
  pimpl->serverFeatures = features;
}

uint32_t NetTCP::getServerFeatures() {
  SpinGuard guard(pimpl->settingsLock);
  return pimpl->serverFeatures;
}

void NetTCP::setLimits(const NetLimits& wanted) {
  // Values are clamped into [low, high]: a clientLimit of 0 becomes 1, and one above
  // net::kMaxClients becomes net::kMaxClients.
  auto clamp = [](int value, int low, int high) { return value < low ? low : value > high ? high : value; };
  NetLimits limits;
  limits.clientLimit = clamp(wanted.clientLimit, 1, net::kMaxClients);
  limits.loggingInLimit = clamp(wanted.loggingInLimit, 1, net::kMaxLoggingIn);
  limits.loginTimeoutMs = wanted.loginTimeoutMs < net::kMinLoginTimeoutMs ? net::kMinLoginTimeoutMs
                                                                           : wanted.loginTimeoutMs;
  limits.idleTimeoutMs = wanted.idleTimeoutMs < 0 ? 0 : wanted.idleTimeoutMs;
  // Both byte limits are raised to at least one largest frame, so a lone DataNet of any allowed
  // size fits.
  limits.sendQueueBytes = wanted.sendQueueBytes < kDataNetMaxFrameBytes ? kDataNetMaxFrameBytes
                                                                         : wanted.sendQueueBytes;
  limits.receiveQueueBytes = wanted.receiveQueueBytes < kDataNetMaxFrameBytes ? kDataNetMaxFrameBytes
                                                                               : wanted.receiveQueueBytes;
  limits.displaceSilentMs = wanted.displaceSilentMs < 0 ? 0 : wanted.displaceSilentMs;
  // The queue gets its byte limit directly, before settingsLock is taken, so the spin lock covers
  // only the copy.
  pimpl->queue.setByteLimit(limits.receiveQueueBytes);
  SpinGuard guard(pimpl->settingsLock);
  pimpl->limits = limits;
}

NetLimits NetTCP::getLimits() { return pimpl->limitsNow(); }

uint32_t NetTCP::getAnnouncedFeatures() { return pimpl->announcedFeatures.load(); }

NetStats NetTCP::getStats(int role) {
  // Any role but NR_SERVER reads the client's figures.
  const int r = role == NR_SERVER ? 1 : 0;
  NetStats stats;
  // Queue, incoming and outgoing figures come under three separate locks, so together they are not
  // one snapshot.
  const QueueCounters queued = pimpl->queue.counters(r);
  stats.queueWaiting = queued.waiting;
  stats.queueHighest = queued.highest;
  stats.dropped = queued.dropped;
  stats.queueBytes = queued.bytes;
  {
    SpinGuard guard(pimpl->incomingLock);
    stats.inSystem = pimpl->incoming[r].system;
    stats.inUser = pimpl->incoming[r].user;
    stats.inBytes = pimpl->incoming[r].bytes;
  }
  {
    SpinGuard guard(pimpl->outgoingLock);
    stats.outSystem = pimpl->outgoing[r].system;
    stats.outUser = pimpl->outgoing[r].user;
    stats.outBytes = pimpl->outgoing[r].bytes;
  }
  return stats;
}

bool NetTCP::info(int) {
  // Before any start or after close, nothing is printed and the report is refused.
  if (!pimpl->initialized) return false;
  kitMsg(LL_INFO, "\n  Network TCP Interface info:\n  |\n");

  // Each block is copied under its own lock; no two locks are held together.
  const NetStats client = getStats(NR_CLIENT);
  const NetStats server = getStats(NR_SERVER);
  uint32_t features;
  int delay;
  {
    SpinGuard guard(pimpl->settingsLock);
    features = pimpl->serverFeatures;
    delay = pimpl->simulatedDelay;
  }

  // A role that ran and finished is still reported until its thread state is reset to not started.
  const bool clientRan = pimpl->clientThreadState.load() != net::kThreadNotStarted;
  const bool serverRan = pimpl->serverThreadState.load() != net::kThreadNotStarted;
  if (clientRan) {
    kitMsg(LL_INFO, "  |   - %s info:\n", kClientVersion);
    kitMsg(LL_INFO, "  |     Simulated delay %d ms\n", delay);
    kitMsg(LL_INFO,
           "  |     Reception DN queue: Waiting %d - Maximum population %d/%d - DN dropped %d\n",
           client.queueWaiting, client.queueHighest + 1, ReceptionQueue::kSlots, client.dropped);
    kitMsg(LL_INFO, "  |     Incoming DNs: System %d - User %d - Total data received %llu bytes\n",
           client.inSystem, client.inUser, static_cast<unsigned long long>(client.inBytes));
    kitMsg(LL_INFO, "  |     Outgoing DNs: System %d - User %d - Total data sent %llu bytes\n",
           client.outSystem, client.outUser, static_cast<unsigned long long>(client.outBytes));
  }
  if (serverRan) {
    kitMsg(LL_INFO, "  |   - %s info:\n", kServerVersion);
    kitMsg(LL_INFO, "  |     Server features: 0x0%x\n", features);
    kitMsg(LL_INFO, "  |     Incoming DNs: System %d - User %d - Total data received %llu bytes\n",
           server.inSystem, server.inUser, static_cast<unsigned long long>(server.inBytes));
    kitMsg(LL_INFO, "  |     Outgoing DNs: System %d - User %d - Total data sent %llu bytes\n",
           server.outSystem, server.outUser, static_cast<unsigned long long>(server.outBytes));
  }
  if (!clientRan && !serverRan) kitMsg(LL_INFO, "  |   - Nothing to display\n");
  kitMsg(LL_INFO, "  |\n");
  return true;
}

}  // namespace Halvex
