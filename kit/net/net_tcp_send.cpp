// NetTCP's send path: framing, the user DataNets' Aux, the hash, the XOR and the
// write, with its failure codes and messages.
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

int NetTCP::PIMPL::txFailed(int code, const DataNet* dn) {
  const char* role = roleWord();
  if (code <= kPlatformCodes) {
    kitMsg(LL_ERROR, "\n  [NetTCP %s] Error: TX failed '%s' (ErrCode %d).\n", role, tcpLastError(), code);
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

int NetTCP::PIMPL::sendDataNet(NetConnection* to, DataNet* dn, int role) {
  if (!to || !dn || (dn->size > 0 && !dn->data)) return txFailed(NE_BAD_ARGUMENT, dn);
  if (dn->size > kDataNetMaxPayload) return txFailed(NE_TOO_LARGE, dn);
  const uint64_t total = kDataNetHeaderBytes + static_cast<uint64_t>(dn->size);
  auto* buffer = static_cast<uint8_t*>(memAlloc(total, MC_NET));
  if (!buffer) return txFailed(NE_NO_MEMORY, dn);

  int64_t written = 0;
  {
    // Aux is drawn and the frame written under one lock, so the peer sees the
    // sequence values in the order it receives the frames.
    std::lock_guard<std::mutex> stream(to->writeLock);
    if (dn->msg & DN_USER) {
      if (!to->loggedIn()) {
        memFree(buffer);
        return txFailed(NE_BAD_ARGUMENT, dn);
      }
      dn->aux = static_cast<int32_t>(tool->randWELL(&to->outgoing.index, to->outgoing.state));
    }
    dn->hash = 0;
    encodeDataNetHeader(*dn, buffer);
    if (dn->size > 0) std::memcpy(buffer + kDataNetHeaderBytes, dn->data, dn->size);
    dn->hash = tool->hash32(buffer, total, static_cast<uint32_t>(dn->aux));
    putLE32(buffer + 12, dn->hash);
    tool->xorBuffer(buffer, total, kDataNetXorKey);
    written = tcpSend(to->socket(), buffer, total);
  }
  memFree(buffer);

  if (written != static_cast<int64_t>(total)) return txFailed(NE_SEND_FAILED, dn);
  const int r = role == NR_SERVER ? 1 : 0;
  SpinGuard guard(outgoingLock);
  outgoing[r].bytes += total;
  if (dn->msg & DN_SYSTEM) ++outgoing[r].system;
  else if (dn->msg & DN_USER) ++outgoing[r].user;
  return static_cast<int>(total);
}

int NetTCP::PIMPL::sendSystem(NetConnection* to, int32_t msg, const void* payload, uint32_t size,
                              int role) {
  DataNet dn;
  dn.msg = msg;
  dn.size = size;
  dn.data = const_cast<void*>(payload);
  return sendDataNet(to, &dn, role);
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
  const int result = pimpl->sendDataNet(link, &dn, NR_CLIENT);
  if (link) link->release();
  return result;
}

int NetTCP::sendToClient(const char* name, DataNet& dn) {
  if ((dn.msg & DN_SYSTEM) || !(dn.msg & DN_USER)) return pimpl->txFailed(NE_BAD_ARGUMENT, &dn);
  NetConnection* client = pimpl->findClient(name);
  const int result = pimpl->sendDataNet(client, &dn, NR_SERVER);
  if (client) client->release();
  return result;
}

}  // namespace Halvex
