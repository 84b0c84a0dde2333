#pragma once
// NetTCP's private state and the operations its source files share.
//
// Locks: five spin locks, never two held at once: sockets (the server's connection
// lists, socket shutdown and closing), reception queue (inside ReceptionQueue),
// outgoing statistics, incoming statistics, settings. Flags the role threads read
// are atomics. Each connection also has a write lock that keeps whole DataNets
// together on its stream; it may be taken with the sockets lock free only, and the
// sockets lock may be taken inside it (a client is listed as its welcome is queued).
#include <atomic>
#include <cstdint>

#include "core/base.h"
#include "core/spin_lock.h"
#include "net/net_connection.h"
#include "net/net_tcp.h"
#include "net/notice_limiter.h"
#include "net/reception_queue.h"

struct SDL_Thread;

namespace Halvex {

class Tool;
struct TcpSocket;
struct TcpPoller;

namespace net {
constexpr int kMaxClients = 255;         // what the 8-bit client count holds
constexpr int kMaxLoggingIn = 255;
constexpr int kMaxClosing = 512;         // connections draining their last DataNets
constexpr int kMaxRetired = 2 * kMaxClients + kMaxLoggingIn + kMaxClosing;  // listed, being logged out, ...
constexpr int kWaitMs = 20;              // role threads look at their flags this often
constexpr uint64_t kWorkBytes = 64 * 1024;     // receive staging buffer per role
constexpr uint64_t kReadBudget = 256 * 1024;   // bytes read from one peer per turn
constexpr int kMaxStrikes = 16;          // bad DataNets tolerated from one logged-in peer
constexpr uint32_t kHoldLimitMs = 10000; // a held thread resumes after this
constexpr uint64_t kDrainMs = 250;       // a closing connection's last DataNets may take this long
constexpr int kMinLoginTimeoutMs = 100;

// Thread states.
constexpr uint8_t kThreadNotStarted = 0;
constexpr uint8_t kThreadRunning = 1;
constexpr uint8_t kThreadFinished = 2;      // ended cleanly
constexpr uint8_t kThreadFinishedForced = 3;  // ended after being stopped by force

// What a role thread does with a connection after reading from it.
enum class Keep { Open, Close };

// Kinds of repeated notices a peer can cause, each summarised on its own (per role).
enum Notice : int {
  kNoticeEnded,      // connections ended before login
  kNoticeRefused,    // logins refused
  kNoticeDropped,    // DataNets dropped
  kNoticeStrikes,    // peers disconnected for bad DataNets
  kNoticeQueueFull,  // the reception queue was full
  kNoticeUnsent,     // DataNets that could not be sent to a peer (gone, or not reading)
  kNoticeCount
};
// Notices of each kind printed in full per second before the rest are counted.
constexpr int kNoticeFull[kNoticeCount] = {10, 10, 10, 10, 1, 1};

// A fixed list of connection pointers in arrival order.
template <int N>
struct ConnectionList {
  NetConnection* at[N] = {};
  int count = 0;

  bool full() const { return count >= N; }
  // Copies the list into `out` (room for N) and returns how many; the caller
  // holds the lock that guards the list and works on the copy after it.
  int copyTo(NetConnection** out) const {
    for (int i = 0; i < count; ++i) out[i] = at[i];
    return count;
  }
  void add(NetConnection* c) { at[count++] = c; }
  int find(const NetConnection* c) const {
    for (int i = 0; i < count; ++i) {
      if (at[i] == c) return i;
    }
    return -1;
  }
  NetConnection* removeAt(int i) {
    NetConnection* c = at[i];
    for (int j = i + 1; j < count; ++j) at[j - 1] = at[j];
    at[--count] = nullptr;
    return c;
  }
  bool remove(const NetConnection* c) {
    const int i = find(c);
    if (i < 0) return false;
    removeAt(i);
    return true;
  }
};
}  // namespace net

struct TrafficCounters {
  int32_t system = 0;
  int32_t user = 0;
  uint64_t bytes = 0;
};

class NetTCP::PIMPL : public PIMPL_B {
 public:
  PIMPL() = default;
  ~PIMPL() override;

  // --- net_tcp.cpp ---
  // The kit's Tool, looked up on the application thread when a role starts.
  bool bindTool();
  bool startSockets();
  // "Server" while the server role is active, "Client" otherwise.
  const char* roleWord() const;
  int simulatedDelayNow();
  NetLimits limitsNow();
  // Parks a role thread while a test holds it (see NetTCPProbe); `parked` tells
  // the test the thread has stopped.
  void holdIfAsked(const std::atomic<bool>& hold, const std::atomic<bool>& forced,
                   std::atomic<bool>& parked);
  // Frees everything and returns every field to its initial value.
  void releaseAll();
  // After a failed start: when no role runs any more, back to not initialized.
  void finishIfIdle();

  // --- net_tcp_send.cpp ---
  // Queues one DataNet whole on a connection and writes what the socket takes at
  // once: the frame's bytes or a NetResult (logged). With `listAs` (the server's
  // welcome) the connection is listed as the logged-in client of that name in the
  // same step, before anything can be queued after the welcome; when it can no
  // longer be listed nothing is queued and NE_SEND_FAILED comes back unlogged.
  // With `quietWhy` a refusal by the connection (it has ended, or its queue is
  // full) is not logged: its reason is left there for the caller.
  int sendDataNet(NetConnection* to, DataNet* dn, int role, const char* listAs = nullptr,
                  const char** quietWhy = nullptr);
  int sendSystem(NetConnection* to, int32_t msg, const void* payload, uint32_t size, int role,
                 const char** quietWhy = nullptr);
  // Logs a failed send; `why` replaces the socket layer's text for platform codes.
  // A failure a peer causes (`perPeer`: it is gone or does not read) is
  // summarised: the first of each second in full, the rest counted.
  int txFailed(int code, const DataNet* dn, const char* why = nullptr, bool perPeer = false);

  // --- net_tcp_receive.cpp ---
  // Reads what one peer has sent (a bounded amount per turn) and handles every
  // frame completed by it.
  net::Keep readConnection(int role, NetConnection& from);
  // The receive path of one frame: hash, Aux, kind, then the role's handling.
  net::Keep handleFrame(int role, NetConnection& from, ReceivedFrame frame, uint64_t arrivalNs);
  // Drops a DataNet: counted, one message (summarised under a flood); false when
  // the connection is to be given up (a peer that is not logged in, or one that
  // has failed too often).
  bool dropDataNet(int role, NetConnection& from, const DataNet& dn, const char* why);
  void deliver(int role, NetConnection& from, ReceivedFrame frame, const DataNet& dn,
               uint64_t arrivalNs);
  void countIncoming(int role, const DataNet& dn);

  // --- net_tcp_server.cpp ---
  void acceptClients(const NetLimits& limits);
  // Reads once from every connection still logging in (a full list makes room
  // for a newcomer only after this).
  void serveLoggingIn();
  net::Keep serverSystemDataNet(NetConnection& from, ReceivedFrame frame, const DataNet& dn);
  // Moves a connection logging in to the logged-in clients as `name`; false when
  // it is no longer logging in (close's forced path took it) or there is no room.
  bool listClient(NetConnection& c, const char* name);
  // Ends a connection still logging in: its last queued DataNets (a refusal) may
  // still drain for a moment, then the socket is shut.
  void endConnection(NetConnection* c);
  // The same for a connection already out of its list.
  void retireConnection(NetConnection* c);
  // Removes a logged-in client whose connection ended (server thread).
  void dropClient(NetConnection* client, const char* why);
  // Takes a client out of the logged-in list (under the sockets lock) and out of
  // the reception queue's shares; false when it was no longer listed.
  bool unlistClient(NetConnection* client, bool forced);
  // The rest of a logout once the client is unlisted: DN_LOGGED_OUT to it,
  // closing, DN_CLIENT_LEFT to the others.
  void finishLogOut(NetConnection* client, bool forced);
  // Logs out the clients the application asked to end (server thread).
  void serveLogOutRequests();
  // When the server is full: logs out the client silent for longest, if that is
  // longer than the limits allow, to make room for a login. True when room was made.
  bool makeRoomForLogin(const NetLimits& limits);
  // Logs one client out: DN_LOGGED_OUT to it, DN_CLIENT_LEFT to the others.
  // `forced` is close's forced path on the application thread.
  void logOutClient(NetConnection* client, bool forced);
  // Logs out every client in turn, then (server thread) lets the last DataNets drain.
  void logOutAllClients(bool forced);
  // Sends DN_CLIENT_LEFT with `name` to every logged-in client.
  void notifyClientLeft(const char* name);
  // Timeouts, connections in trouble, draining connections and summaries.
  void serverHousekeeping(const NetLimits& limits);
  NetConnection* findClient(const char* name);  // retained, or null
  // A notice of a kind that floods: true when it may be printed in full now.
  bool admitNotice(int role, int kind);
  // Prints the counts of notices held back in a second that is over (`all`: every
  // count, at the end of a role).
  void flushNotices(int role, bool all);

  // --- net_tcp_client.cpp ---
  net::Keep clientSystemDataNet(NetConnection& from, ReceivedFrame frame, const DataNet& dn,
                                uint64_t arrivalNs);
  // Undoes a client start whose login did not succeed.
  void stopFailedClient();

  // --- net_tcp_close.cpp ---
  void forceCloseClient();
  void forceCloseServer();

  Tool* tool = nullptr;
  bool initialized = false;
  bool socketsStarted = false;

  std::atomic<bool> clientActive{false};
  std::atomic<bool> serverActive{false};
  std::atomic<uint8_t> clientThreadState{net::kThreadNotStarted};
  std::atomic<uint8_t> serverThreadState{net::kThreadNotStarted};
  std::atomic<bool> clientForced{false};
  std::atomic<bool> serverForced{false};
  SDL_Thread* clientThread = nullptr;
  SDL_Thread* serverThread = nullptr;

  // Client role.
  NetConnection* serverLink = nullptr;
  TcpPoller* clientPoller = nullptr;
  char clientName[kDataNetNameMax + 1] = {};
  std::atomic<bool> loginRefused{false};
  std::atomic<bool> loggedOut{false};
  std::atomic<bool> linkUp{false};
  std::atomic<uint32_t> announcedFeatures{0};

  // Server role. The lists change only under the sockets lock; the server thread
  // owns them, close's forced path takes them over once the thread is stopped.
  TcpSocket* listener = nullptr;
  TcpPoller* serverPoller = nullptr;
  NetConnection* clients[net::kMaxClients] = {};  // logged in
  uint8_t clientCount = 0;
  net::ConnectionList<net::kMaxLoggingIn> loggingIn;
  net::ConnectionList<net::kMaxClosing> closing;
  // Records taken out by the forced path; freed once the server thread is gone.
  net::ConnectionList<net::kMaxRetired> retired;
  // Connections the server thread let go during a turn, released at its end.
  net::ConnectionList<net::kMaxRetired> released;
  // Clients the application asked to log out, for the server thread.
  net::ConnectionList<net::kMaxClients> logOutRequests;
  WellSequence seedSource;  // seeds handed out at login (server thread only)

  NoticeLimiter notices[2][net::kNoticeCount];
  ReceptionQueue queue;
  TrafficCounters incoming[2];
  TrafficCounters outgoing[2];
  int32_t simulatedDelay = 0;
  uint32_t serverFeatures = 0;
  NetLimits limits;
  uint8_t* workBuffer[2] = {nullptr, nullptr};

  SpinLock socketsLock;
  SpinLock outgoingLock;
  SpinLock incomingLock;
  SpinLock settingsLock;

  // Test seam: role threads wait at the top of their loop while these are set.
  std::atomic<bool> holdClient{false};
  std::atomic<bool> holdServer{false};
  std::atomic<bool> clientParked{false};
  std::atomic<bool> serverParked{false};
};

}  // namespace Halvex
