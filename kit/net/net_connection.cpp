/*
 * Holds a peer's socket with a reference count and a linked queue of whole outgoing frames, each
 * allocated with its bytes right after the record. Frames join at the tail, writeNow sends from
 * the head while tracking the part already sent, and watch keeps the poller's write interest
 * matching whether anything waits.
 */
#include "net/net_connection.h"

#include "core/memory.h"
#include "net/tcp_socket.h"

namespace Halvex {

OutFrame* newOutFrame(uint32_t bytes) {
  // The 64-bit sum keeps a size near the 32-bit limit from wrapping before the header is added.
  void* memory = memAlloc(sizeof(OutFrame) + static_cast<uint64_t>(bytes), MC_NET);
  if (!memory) return nullptr;
  auto* frame = static_cast<OutFrame*>(memory);
  frame->next = nullptr;
  frame->size = bytes;
  return frame;
}

void freeOutFrame(OutFrame* frame) { memFree(frame); }

namespace {
std::atomic<uint64_t> lastSerial{0};
}  // namespace

NetConnection::NetConnection(TcpSocket* socket, Tool* tool)
    : serial(lastSerial.fetch_add(1, std::memory_order_relaxed) + 1), reader(tool), socket_(socket) {}

NetConnection::~NetConnection() {
  freeQueue();
  tcpClose(socket_);
}

void NetConnection::release() {
  // Only the caller that takes the count from 1 to 0 deletes; acq_rel makes the other holders'
  // writes visible first.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int64_t NetConnection::handle() const { return tcpHandleOf(socket_); }

void NetConnection::attach(TcpPoller* poller) {
  poller_ = poller;
  watchReads_ = true;
  watchWrites_ = !idle();
  // If the poller refuses the socket, poller_ stays null, and later watch and stopAccepting calls
  // leave the poller alone.
  if (!tcpPollerAdd(poller_, socket_, this, watchReads_, watchWrites_)) poller_ = nullptr;
}

void NetConnection::watch() {
  const bool writes = !idle();
  if (!poller_ || writes == watchWrites_) return;
  watchWrites_ = writes;
  tcpPollerChange(poller_, socket_, this, watchReads_, watchWrites_);
}

void NetConnection::queueAndWrite(OutFrame* frame) {
  frame->next = nullptr;
  if (tail_) tail_->next = frame;
  else head_ = frame;
  tail_ = frame;
  queued_ += frame->size;
  writeNow();
}

void NetConnection::writeNow() {
  while (head_) {
    const int64_t n = tcpSendNow(socket_, head_->bytes() + headSent_, head_->size - headSent_);
    if (n == TCP_TIMEOUT) break;
    if (n <= 0) {
      accepting_ = false;
      trouble = Trouble::WriteFailed;
      freeQueue();
      break;
    }
    headSent_ += static_cast<uint32_t>(n);
    // queued_ counts unsent bytes: a 100-byte head written as 60 then 40 leaves 40, then 0, before
    // the frame is freed.
    queued_ -= static_cast<uint64_t>(n);
    if (headSent_ < head_->size) continue;
    OutFrame* done = head_;
    head_ = done->next;
    if (!head_) tail_ = nullptr;
    headSent_ = 0;
    freeOutFrame(done);
  }
  watch();
}

void NetConnection::dropUnstarted() {
  if (!head_) return;
  // A head already partly written is kept so the stream is never cut inside a frame; its unsent
  // bytes stay in queued_.
  OutFrame* keep = headSent_ > 0 ? head_ : nullptr;
  OutFrame* from = keep ? head_->next : head_;
  while (from) {
    OutFrame* next = from->next;
    queued_ -= from->size;
    freeOutFrame(from);
    from = next;
  }
  if (keep) keep->next = nullptr;
  head_ = tail_ = keep;
  watch();
}

void NetConnection::stopAccepting() {
  accepting_ = false;
  if (!watchReads_) return;
  watchReads_ = false;
  if (poller_) tcpPollerChange(poller_, socket_, this, watchReads_, watchWrites_);
}

void NetConnection::detach() {
  accepting_ = false;
  if (poller_) tcpPollerRemove(poller_, socket_);
  poller_ = nullptr;
  freeQueue();
}

void NetConnection::freeQueue() {
  while (head_) {
    OutFrame* next = head_->next;
    freeOutFrame(head_);
    head_ = next;
  }
  tail_ = nullptr;
  headSent_ = 0;
  queued_ = 0;
}

}  // namespace Halvex
