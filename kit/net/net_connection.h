#pragma once
// NetConnection: one end of a DataNet stream as NetTCP keeps it, the server's
// client record or the client's link to its server. It holds the socket, the name
// given at login, the two WELL512 sequences agreed at login (outgoing: Aux of the
// user DataNets we send; incoming: the Aux expected from the peer) and the partly
// received frame.
//
// Threads: the reception thread owns the reader and the incoming sequence; the
// write lock keeps whole DataNets (and their Aux order) together on the stream when
// the application and the reception thread send at once. A connection is counted:
// whoever keeps its pointer past the sockets lock holds a reference, and the
// socket is closed when the last one is released.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/cmem_allocator.h"
#include "net/datanet.h"
#include "net/frame_reader.h"

namespace Halvex {

struct TcpSocket;

// One WELL512 sequence: its 16-word state and position.
struct WellSequence {
  uint32_t state[16] = {};
  uint32_t index = 0;
};

class NetConnection : public CMemAllocator {
 public:
  // Takes over the socket; the connection starts with one reference.
  NetConnection(TcpSocket* socket, Tool* tool);

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops a reference; the last one closes the socket and frees the connection.
  void release();

  TcpSocket* socket() const { return socket_; }
  int64_t handle() const;
  bool loggedIn() const { return loggedIn_.load(std::memory_order_acquire); }
  void setLoggedIn() { loggedIn_.store(true, std::memory_order_release); }

  // Name given at login ("" before). Written once, under the sockets lock.
  char name[kDataNetNameMax + 1] = {};
  WellSequence outgoing;
  WellSequence incoming;
  std::mutex writeLock;
  FrameReader reader;
  // Integrity failures so far; a peer that keeps failing is disconnected.
  int strikes = 0;

 private:
  ~NetConnection();

  TcpSocket* socket_;
  std::atomic<int> refs_{1};
  std::atomic<bool> loggedIn_{false};
};

}  // namespace Halvex
