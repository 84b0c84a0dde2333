#pragma once
// NetTCP's private state and the operations its source files share.
//
// Locks: five spin locks, never two held at once: sockets (client records, socket
// shutdown and closing), reception queue (inside ReceptionQueue), outgoing
// statistics, incoming statistics, settings. Flags the role threads read are
// atomics. Each connection also has a write lock that keeps whole DataNets
// together on its stream.
#include <atomic>
#include <cstdint>

#include "core/base.h"
#include "core/spin_lock.h"
#include "net/net_connection.h"
#include "net/net_tcp.h"
#include "net/reception_queue.h"

struct SDL_Thread;

namespace Halvex {

class Tool;
struct TcpSocket;
struct TcpSocketSet;

namespace net {
constexpr int kMaxClients = 64;          // fits the 8-bit client count
constexpr int kSendTimeoutMs = 5000;     // a peer that stops reading fails a send after this
constexpr int kWaitMs = 20;              // role threads look at their flags this often
constexpr uint64_t kWorkBytes = 64 * 1024;     // receive staging buffer per role
constexpr uint64_t kReadBudget = 256 * 1024;   // bytes read from one peer per turn
constexpr int kMaxStrikes = 16;          // bad DataNets tolerated from one peer
constexpr uint32_t kHoldLimitMs = 10000; // a held thread resumes after this

// Thread states.
constexpr uint8_t kThreadNotStarted = 0;
constexpr uint8_t kThreadRunning = 1;
constexpr uint8_t kThreadFinished = 2;      // ended cleanly
constexpr uint8_t kThreadFinishedForced = 3;  // ended after being stopped by force

// What a role thread does with a connection after reading from it.
enum class Keep { Open, Close };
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
  // Parks a role thread while a test holds it (see NetTCPProbe); `parked` tells
  // the test the thread has stopped.
  void holdIfAsked(const std::atomic<bool>& hold, const std::atomic<bool>& forced,
                   std::atomic<bool>& parked);
  // Frees everything and returns every field to its initial value.
  void releaseAll();
  // After a failed start: when no role runs any more, back to not initialized.
  void finishIfIdle();

  // --- net_tcp_send.cpp ---
  // Sends one DataNet on a connection: bytes written or a NetResult (logged).
  int sendDataNet(NetConnection* to, DataNet* dn, int role);
  int sendSystem(NetConnection* to, int32_t msg, const void* payload, uint32_t size, int role);
  int txFailed(int code, const DataNet* dn);

  // --- net_tcp_receive.cpp ---
  // Reads what one peer has sent (a bounded amount per turn) and handles every
  // frame completed by it.
  net::Keep readConnection(int role, NetConnection& from);
  // The receive path of one frame: hash, Aux, kind, then the role's handling.
  net::Keep handleFrame(int role, NetConnection& from, ReceivedFrame frame, uint64_t arrivalNs);
  // Drops a DataNet: counted, one message; false once the peer has failed too often.
  bool dropDataNet(int role, NetConnection& from, const DataNet& dn, const char* why);
  void deliver(int role, NetConnection& from, ReceivedFrame frame, const DataNet& dn,
               uint64_t arrivalNs);
  void countIncoming(int role, const DataNet& dn);

  // --- net_tcp_server.cpp ---
  void acceptClients();
  net::Keep serverSystemDataNet(NetConnection& from, ReceivedFrame frame, const DataNet& dn);
  // Removes a client whose connection ended (server thread).
  void dropClient(NetConnection* client, const char* why);
  // Sends DN_CLIENT_LEFT with `name` to every logged-in client.
  void notifyClientLeft(const char* name);
  // Logs out every client: DN_LOGGED_OUT to it, DN_CLIENT_LEFT to the others.
  // `forced` is close's forced path on the application thread.
  void logOutAllClients(bool forced);
  NetConnection* findClient(const char* name);  // retained, or null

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
  TcpSocketSet* clientSet = nullptr;
  char clientName[kDataNetNameMax + 1] = {};
  std::atomic<bool> loginRefused{false};
  std::atomic<bool> loggedOut{false};
  std::atomic<bool> linkUp{false};
  std::atomic<uint32_t> announcedFeatures{0};

  // Server role.
  TcpSocket* listener = nullptr;
  TcpSocketSet* serverSet = nullptr;
  NetConnection* clients[net::kMaxClients] = {};
  uint8_t clientCount = 0;
  // Records taken out by the forced path; freed once the server thread is gone.
  NetConnection* retired[net::kMaxClients] = {};
  int retiredCount = 0;
  WellSequence seedSource;  // seeds handed out at login (server thread only)

  ReceptionQueue queue;
  TrafficCounters incoming[2];
  TrafficCounters outgoing[2];
  int32_t simulatedDelay = 0;
  uint32_t serverFeatures = 0;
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
