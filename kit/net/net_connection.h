#pragma once
// NetConnection: one end of a DataNet stream as NetTCP keeps it, the server's
// client record or the client's link to its server. It holds the socket, the name
// given at login, the two WELL512 sequences agreed at login (outgoing: Aux of the
// user DataNets we send; incoming: the Aux expected from the peer), the partly
// received frame and the queue of whole frames waiting to be written.
//
// Threads: the role thread owns the reader, the incoming sequence and the role
// fields at the end; the write lock guards the outgoing sequence and queue, so
// whole DataNets (and their Aux order) stay together on the stream when the
// application and the role thread send at once. A connection is counted: whoever
// keeps its pointer past the sockets lock holds a reference, and the socket is
// closed when the last one is released.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/cmem_allocator.h"
#include "net/datanet.h"
#include "net/frame_reader.h"

namespace Halvex {

struct TcpSocket;
struct TcpPoller;

// One WELL512 sequence: its 16-word state and position.
struct WellSequence {
  uint32_t state[16] = {};
  uint32_t index = 0;
};

// A whole encoded frame waiting to be written; its bytes follow the record.
struct OutFrame {
  OutFrame* next;
  uint32_t size;
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// Why a connection can no longer be written to, for its role thread to act on.
enum class Trouble : uint8_t {
  None,
  QueueFull,    // the peer does not read what is sent to it
  WriteFailed,  // the connection broke
};

// Where a server connection is in its life (server thread).
enum class Stage : uint8_t {
  LoggingIn,  // accepted, no login yet
  LoggedIn,
  Closing,    // given up: its last queued DataNets drain, nothing more is read
  Gone,       // out of every list, released at the end of the thread's turn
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

  // --- Outgoing queue (all under writeLock) ---
  // Watches the socket in `poller` (reads on) until closeWrites.
  void attach(TcpPoller* poller);
  // Appends a whole frame and writes what the socket takes now.
  void queueAndWrite(OutFrame* frame);
  // Writes what the socket takes now; on a failure the queue is dropped, the
  // connection accepts nothing more and trouble says WriteFailed.
  void writeNow();
  // Keeps only the frame being written (never cut) and drops the rest.
  void dropUnstarted();
  // No more frames are accepted; reads are no longer watched.
  void stopAccepting();
  // Drops the queue and stops watching the socket.
  void detach();
  bool idle() const { return head_ == nullptr; }
  uint64_t queuedBytes() const { return queued_; }
  bool accepting() const { return accepting_; }

  // Tells this connection's DataNets apart in the reception queue; never reused.
  const uint64_t serial;
  // Name given at login ("" before). Written once, under the sockets lock.
  char name[kDataNetNameMax + 1] = {};
  WellSequence outgoing;
  WellSequence incoming;
  std::mutex writeLock;
  FrameReader reader;
  std::atomic<Trouble> trouble{Trouble::None};
  // Integrity failures so far; a peer that keeps failing is disconnected.
  int strikes = 0;
  // Role thread: when the connection was accepted, when its peer was last heard
  // from, and (while it is closing) until when its queue may still drain.
  uint64_t openedMs = 0;
  uint64_t heardMs = 0;
  uint64_t closeByMs = 0;
  Stage stage = Stage::LoggingIn;
  // The application ended this client: what it still sends is dropped.
  std::atomic<bool> loggedOutByServer{false};
  // Its DataNets are being dropped for holding its whole share of the reception
  // queue (one message per run of drops).
  bool overShare = false;

 private:
  ~NetConnection();
  void watch();
  // Frees every queued frame, the one being written included.
  void freeQueue();

  TcpSocket* socket_;
  std::atomic<int> refs_{1};
  std::atomic<bool> loggedIn_{false};
  TcpPoller* poller_ = nullptr;
  OutFrame* head_ = nullptr;
  OutFrame* tail_ = nullptr;
  uint32_t headSent_ = 0;
  uint64_t queued_ = 0;
  bool accepting_ = true;
  bool watchReads_ = true;
  bool watchWrites_ = false;
};

// A frame record with room for `bytes` frame bytes, from the kit allocator; null
// when it cannot be had.
OutFrame* newOutFrame(uint32_t bytes);
void freeOutFrame(OutFrame* frame);

}  // namespace Halvex
