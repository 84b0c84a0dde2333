#pragma once
// NetTCP: the kit's TCP networking. One instance can run a server role (which
// accepts clients that log in with a name) and a client role (one connection to a
// server), each on its own thread. Both exchange DataNets (net/datanet.h): framed,
// hashed messages of at most 4 MiB. User DataNets carry in Aux the next value of a
// WELL512 sequence agreed per connection at login, which the receiver checks.
//
// Received user DataNets (and, for the client role, the server's notices
// DN_CLIENT_LEFT and DN_LOGGED_OUT) wait in a 512-slot reception queue until the
// application polls them. Every logged-in connection (the server's clients and
// the client role's link together) may hold its share of those slots: 512
// divided by the number of logged-in connections, so a lone connection may hold
// them all and the shares never add up past the queue. What it sends beyond its
// share is dropped and counted, so a client that sends faster than the
// application polls loses its own DataNets, never those of the others. The bytes
// waiting are bounded too (NetLimits::receiveQueueBytes per role, each
// connection guaranteed its part of them); DataNets beyond a connection's part
// are stored while there is room and are the first to go when a connection
// within its part needs it.
//
// No peer can hold up another: sockets never block, every role thread waits on a
// readiness loop, and each connection has a bounded queue of whole DataNets
// waiting to be written (see NetLimits). A DataNet is queued whole or refused
// whole; a connection whose write fails is closed and never written to again.
//
// Main owns one instance; more can be made (a test with several clients, say),
// and must be closed before Main::Terminate. Start, close and the settings belong
// to one application thread; sending and polling may come from any thread.
#include <cstdint>

#include "core/base.h"
#include "net/datanet.h"
#include "net/net_codes.h"

namespace Halvex {

// Results of NetTCP calls besides byte counts (negative).
enum NetResult : int {
  NE_BAD_ARGUMENT = -26,   // no socket or no DataNet, or no logged-in destination
  NE_TOO_LARGE = -30,      // 16 + Size exceeds 4194304
  NE_NO_MEMORY = -15,      // a buffer or record cannot be allocated
  NE_ROLE_ACTIVE = -1,     // the role is already running
  NE_SOCKETS = -2,         // the socket layer cannot start
  NE_BAD_NAME = -3,        // a client name must have 1 to 15 characters
  NE_NO_THREAD = -4,       // the role's thread cannot start
  // The server refused the login, or ended or reset the connection, or sent
  // something other than its answer, before the login was answered.
  NE_LOGIN_REFUSED = -5,
  NE_LOGIN_TIMEOUT = -6,   // the connection stayed open but no answer came in time
  NE_NO_KIT = -7,          // there is no Main (and so no Tool) to work with
  NE_LISTEN_FAILED = -2049,   // the socket cannot listen (platform error)
  NE_CONNECT_FAILED = -2050,  // the server cannot be reached or refused the connection (platform error)
  // The DataNet cannot be queued: the connection has ended, or the peer's queue
  // of DataNets waiting to be written is full (then, on the server, the client is
  // logged out).
  NE_SEND_FAILED = -2051,
};

// Limits of the server role and of every connection (both roles).
struct NetLimits {
  // Logged-in clients at once, 1 to 255; a login beyond it is refused.
  int clientLimit = 64;
  // Connections accepted but not yet logged in, 1 to 255; when one more arrives
  // the oldest of them is dropped.
  int loggingInLimit = 64;
  // A connection that has not logged in within this time is dropped (at least 100 ms).
  int loginTimeoutMs = 3000;
  // A logged-in client not heard from for this long is logged out; 0: never.
  int idleTimeoutMs = 0;
  // When the server is full, a login takes the place of the client that has sent
  // nothing for longest, if that silence is longer than this (0: never): clients
  // that log in and say nothing cannot keep others out for longer than a
  // connection that never logs in could. The displaced client is logged out.
  int displaceSilentMs = 3000;
  // Bytes of whole DataNets waiting to be written to one peer (at least one
  // largest DataNet). A DataNet that does not fit is refused; on the server the
  // client that does not read is then logged out.
  uint64_t sendQueueBytes = 4ull * 4194304;
  // Bytes of received DataNets (frames, headers included) waiting in the
  // reception queue for the application, per role (at least one largest
  // DataNet). What does not fit is dropped and counted. Each logged-in
  // connection is guaranteed this divided by the connections of its role: by
  // default (256 MiB) one DataNet of the largest size each for 64 clients.
  uint64_t receiveQueueBytes = 64ull * 4194304;
};

// Traffic figures of one role.
struct NetStats {
  int32_t queueWaiting = 0;  // received DataNets waiting in the queue
  int32_t queueHighest = -1; // highest queue position reached (population - 1)
  int32_t dropped = 0;       // received DataNets dropped, for any reason
  uint64_t queueBytes = 0;   // frame bytes of the DataNets waiting
  int32_t inSystem = 0;
  int32_t inUser = 0;
  uint64_t inBytes = 0;
  int32_t outSystem = 0;
  int32_t outUser = 0;
  uint64_t outBytes = 0;
};

class NetTCP final : public Base {
 public:
  NetTCP();
  // Closes what is still running (with a warning), then frees the state.
  ~NetTCP();

  // Report of both roles on the default log; false without output when no role
  // was started.
  bool info(int id) override;

  // Stops both roles and releases everything: 0, or -1 when nothing was started.
  // A role thread that does not end in time is stopped by force.
  int close();

  // --- Roles ---------------------------------------------------------------
  // Starts the server role on address:port (address null or "": every interface;
  // port 0: any free port). Returns the port listened on, or a NetResult.
  int startServer(const char* address, uint16_t port);
  // Starts the client role: connects to host:port and logs in as `name` (1 to 15
  // characters, unique on that server), waiting up to timeoutMs in all for the
  // connection and the server's answer. 0 when logged in, or a NetResult: the
  // connection cannot be made (NE_CONNECT_FAILED), the server refused the login or
  // ended the connection (NE_LOGIN_REFUSED, at once), or nothing came in time
  // (NE_LOGIN_TIMEOUT). Once the connection has ended
  // (logged out, or the server went away), close() before starting again.
  int startClient(const char* host, uint16_t port, const char* name, int timeoutMs = 3000);
  // Client role: logged in and not logged out or disconnected since.
  bool isLoggedIn();
  // Server role: how many clients are logged in.
  int getClientCount();
  // Server role: whether a client of that name is logged in. A client is listed
  // before its welcome leaves, so it is known here once its startClient returned.
  bool hasClient(const char* name);
  // Server role: ends the connection of the logged-in client `name`. It is
  // unlisted at once (sends to it fail from here, its DataNets no longer reach
  // the queue); the server thread then sends it DN_LOGGED_OUT (after the DataNet
  // being written, if it does not read), lets that drain briefly, closes the
  // connection and tells the other clients with DN_CLIENT_LEFT. With
  // `connection` (ReceivedDataNet::connection) only that connection of the name
  // is ended, not a later one. 0, or NE_BAD_ARGUMENT when no such client is
  // logged in.
  int logOutClient(const char* name, uint64_t connection = 0);

  // --- DataNets ------------------------------------------------------------
  // Sends a DataNet to the server (client role) or to the logged-in client
  // `name` (server role). User DataNets get their Aux from the connection's
  // sequence; the DataNet keeps the Aux and Hash it was sent with. Returns the
  // bytes queued for writing (16 + Size; the call never waits for the peer) or a
  // NetResult.
  int sendToServer(DataNet& dn);
  int sendToClient(const char* name, DataNet& dn);
  // Takes the oldest received DataNet of `role` (NR_ANY: either), waiting up to
  // timeoutMs for one. Hand it back with releaseDataNet.
  bool pollDataNet(ReceivedDataNet& out, int role = NR_ANY, int timeoutMs = 0);
  // Takes up to `max` of the oldest received DataNets at once (one lock for all),
  // waiting up to timeoutMs for the first; how many were taken. Hand back each.
  int pollDataNets(ReceivedDataNet* out, int max, int role = NR_ANY, int timeoutMs = 0);
  void releaseDataNet(ReceivedDataNet& dn);

  // --- Settings and figures ------------------------------------------------
  // Artificial delay of the client role: received DataNets reach the queue this
  // many milliseconds after they arrived.
  void setSimulatedDelay(int milliseconds);
  int getSimulatedDelay();
  // Feature bits the server announces to every client at login.
  void setServerFeatures(uint32_t features);
  uint32_t getServerFeatures();
  // Limits taken by the server at its next turn and by every later send; values
  // out of range are brought into it. Like the other settings they return to
  // their defaults at close().
  void setLimits(const NetLimits& limits);
  NetLimits getLimits();
  // Client role: the feature bits the server announced at login.
  uint32_t getAnnouncedFeatures();
  NetStats getStats(int role);

  class PIMPL;

 private:
  friend class NetTCPProbe;  // test seam: see net/detail/net_tcp_probe.h
  PIMPL* pimpl;
};

}  // namespace Halvex
