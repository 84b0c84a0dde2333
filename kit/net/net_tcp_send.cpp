// NetTCP's send path: framing, the user DataNets' Aux, the hash, the XOR and the
// queue of whole frames each connection writes as its peer takes them, with the
// failure codes and messages.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"
#include "net/net_tcp_pimpl.h"
#include "net/tcp_socket.h"
#include "tool/tool.h"

namespace Halvex {


namespace {
// Codes at or below this one come from the socket layer, which can say why.
constexpr int kPlatformCodes = -2048;
}  // namespace

int NetTCP::PIMPL::txFailed(int code, const DataNet* dn, const char* why, bool perPeer) {
  const char* role = roleWord();
  if (perPeer && !admitNotice(serverActive.load() ? NR_SERVER : NR_CLIENT, net::kNoticeUnsent)) return code;
  if (code <= kPlatformCodes) {
    kitMsg(LL_ERROR, "\n  [NetTCP %s] Error: TX failed '%s' (ErrCode %d).\n", role, why ? why : tcpLastError(),
           code);
  } else {
    kitMsg(LL_ERROR, "\n  [NetTCP %s] Error: TX failed (ErrCode %d).\n", role, code);
  }
  if (dn) {
    kitMsg(LL_INFO, "  [NetTCP %s] Info: DataNet 0x%llx: - Msg: %d - Aux: %d - Size: %d - Hash: '%#8x\n",
           role, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dn)), dn->msg, dn->aux,
           static_cast<int>(dn->size), dn->hash);
  }
  return code;
}

int NetTCP::PIMPL::sendDataNet(NetConnection* to, DataNet* dn, int role, const char* listAs,
                               const char** quietWhy) {
  if (!to || !dn || (dn->size > 0 && !dn->data)) return txFailed(NE_BAD_ARGUMENT, dn);
  if (dn->size > kDataNetMaxPayload) return txFailed(NE_TOO_LARGE, dn);
  const uint32_t total = kDataNetHeaderBytes + dn->size;
  OutFrame* frame = newOutFrame(total);
  if (!frame) return txFailed(NE_NO_MEMORY, dn);
  uint8_t* bytes = frame->bytes();
  if (dn->size > 0) std::memcpy(bytes + kDataNetHeaderBytes, dn->data, dn->size);
  const uint64_t limit = limitsNow().sendQueueBytes;

  const char* refused = nullptr;
  bool full = false;
  bool unlisted = false;
  {
    // Aux is drawn and the frame queued under one lock, so the peer sees the
    // sequence values in the order it receives the frames; a frame that is not
    // queued draws nothing.
    std::lock_guard<std::mutex> stream(to->writeLock);
    if (!to->accepting()) {
      refused = "send: the connection has ended";
    } else if ((dn->msg & DN_USER) && !to->loggedIn()) {
      freeOutFrame(frame);
      return txFailed(NE_BAD_ARGUMENT, dn, nullptr, true);
    } else if (to->queuedBytes() + total > limit) {
      refused = "send: the peer does not take what is sent to it, its queue is full";
      full = true;
    } else if (listAs && !listClient(*to, listAs)) {
      unlisted = true;
    } else {
      if (dn->msg & DN_USER) {
        dn->aux = static_cast<int32_t>(tool->randWELL(&to->outgoing.index, to->outgoing.state));
      }
      dn->hash = 0;
      encodeDataNetHeader(*dn, bytes);
      dn->hash = tool->hash32(bytes, total, static_cast<uint32_t>(dn->aux));
      putLE32(bytes + 12, dn->hash);
      tool->xorBuffer(bytes, total, kDataNetXorKey);
      to->queueAndWrite(frame);
    }
  }
  if (unlisted) {
    freeOutFrame(frame);
    return NE_SEND_FAILED;
  }
  if (refused) {
    freeOutFrame(frame);
    // The server role logs out a client that does not read; its thread acts on it.
    if (full && role == NR_SERVER) {
      Trouble none = Trouble::None;
      to->trouble.compare_exchange_strong(none, Trouble::QueueFull);
      tcpPollerWake(serverPoller);
    }
    if (quietWhy) {
      *quietWhy = refused;
      return NE_SEND_FAILED;
    }
    return txFailed(NE_SEND_FAILED, dn, refused, true);
  }
  if (to->trouble.load() == Trouble::WriteFailed) {
    tcpPollerWake(role == NR_SERVER ? serverPoller : clientPoller);
  }

  const int r = role == NR_SERVER ? 1 : 0;
  SpinGuard guard(outgoingLock);
  outgoing[r].bytes += total;
  if (dn->msg & DN_SYSTEM) ++outgoing[r].system;
  else if (dn->msg & DN_USER) ++outgoing[r].user;
  return static_cast<int>(total);
}

int NetTCP::PIMPL::sendSystem(NetConnection* to, int32_t msg, const void* payload, uint32_t size,
                              int role, const char** quietWhy) {
  DataNet dn;
  dn.msg = msg;
  dn.size = size;
  dn.data = const_cast<void*>(payload);
  return sendDataNet(to, &dn, role, nullptr, quietWhy);
}

int NetTCP::sendToServer(DataNet& dn) {
  if ((dn.msg & DN_SYSTEM) || !(dn.msg & DN_USER)) return pimpl->txFailed(NE_BAD_ARGUMENT, &dn);
  NetConnection* link = nullptr;
  {
    SpinGuard guard(pimpl->socketsLock);
    if (pimpl->serverLink && pimpl->linkUp.load()) {
      link = pimpl->serverLink;
      link->retain();
    }
  }
  if (!link) return pimpl->txFailed(NE_BAD_ARGUMENT, &dn, nullptr, true);
  const int result = pimpl->sendDataNet(link, &dn, NR_CLIENT);
  if (link) link->release();
  return result;
}

int NetTCP::sendToClient(const char* name, DataNet& dn) {
  if ((dn.msg & DN_SYSTEM) || !(dn.msg & DN_USER)) return pimpl->txFailed(NE_BAD_ARGUMENT, &dn);
  NetConnection* client = pimpl->findClient(name);
  // No such client (it may just have left): summarised like the other per-peer failures.
  if (!client) return pimpl->txFailed(NE_BAD_ARGUMENT, &dn, nullptr, true);
  const int result = pimpl->sendDataNet(client, &dn, NR_SERVER);
  if (client) client->release();
  return result;
}

}  // namespace Halvex
