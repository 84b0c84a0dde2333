// NetTCP's receive path, shared by both roles: reading a peer's bytes into frames,
// checking each frame (hash with Aux as seed, the Aux sequence, the kind) and
// handing it to the role or to the reception queue. Everything that arrives is
// untrusted: a bad DataNet is dropped with a count and one message, a peer that
// cannot be followed any more is disconnected, and nothing blocks the thread.
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"
#include "net/net_tcp_pimpl.h"
#include "net/tcp_socket.h"
#include "tool/tool.h"

namespace Halvex {

using net::Keep;

namespace {

const char* roleTag(int role) { return role == NR_SERVER ? "Server" : "Client"; }

// How a peer is named in messages: the client's name, its socket before login, or
// "the server" for the client role.
void describePeer(int role, const NetConnection& peer, char* out, std::size_t size) {
  if (role == NR_CLIENT) std::snprintf(out, size, "the server");
  else if (peer.name[0]) std::snprintf(out, size, "'%s'", peer.name);
  else std::snprintf(out, size, "socket 0x%llx", static_cast<unsigned long long>(peer.handle()));
}

}  // namespace

bool NetTCP::PIMPL::dropDataNet(int role, NetConnection& from, const DataNet& dn, const char* why) {
  queue.countDrop(role);
  char peer[48];
  describePeer(role, from, peer, sizeof(peer));
  if (admitNotice(role, net::kNoticeDropped)) {
    kitMsg(LL_WARNING, "  [NetTCP %s] Warning: DataNet dropped (Msg %d, Size %u) from %s: %s.\n",
           roleTag(role), dn.msg, dn.size, peer, why);
  }
  // Before login only the login (or its answer) is taken: anything else ends the
  // connection at once.
  if (!from.loggedIn()) return false;
  if (++from.strikes < net::kMaxStrikes) return true;
  if (admitNotice(role, net::kNoticeStrikes)) {
    kitMsg(LL_WARNING, "  [NetTCP %s] Warning: %s sent %d bad DataNets, disconnecting it.\n",
           roleTag(role), peer, from.strikes);
  }
  return false;
}

void NetTCP::PIMPL::countIncoming(int role, const DataNet& dn) {
  SpinGuard guard(incomingLock);
  TrafficCounters& in = incoming[role == NR_SERVER ? 1 : 0];
  in.bytes += kDataNetHeaderBytes + static_cast<uint64_t>(dn.size);
  if (dn.msg & DN_SYSTEM) ++in.system;
  else ++in.user;
}

void NetTCP::PIMPL::deliver(int role, NetConnection& from, ReceivedFrame frame, const DataNet& dn,
                            uint64_t arrivalNs) {
  if (role == NR_CLIENT) {
    // The simulated delay holds each DataNet back from the time it arrived.
    const uint64_t due = arrivalNs + static_cast<uint64_t>(simulatedDelayNow()) * 1000000u;
    for (uint64_t now = SDL_GetTicksNS(); now < due && clientActive.load() && !clientForced.load();
         now = SDL_GetTicksNS()) {
      SDL_DelayNS(std::min<uint64_t>(10000000u, due - now));
    }
  }
  ReceivedDataNet item;
  item.dataNet = dn;
  item.dataNet.data = dn.size > 0 ? frame.block + kDataNetHeaderBytes : nullptr;
  item.role = role;
  if (role == NR_SERVER) std::memcpy(item.from, from.name, sizeof(item.from));
  item.block = frame.block;
  item.connection = from.serial;
  // One connection may hold only its share of the slots, so a peer that sends
  // faster than the application polls cannot leave the others without room.
  ReceptionQueue::PushNote note;
  const ReceptionQueue::Push result =
      from.loggedOutByServer.load(std::memory_order_relaxed)
          ? ReceptionQueue::Push::OverShare
          : queue.push(item, from.serial, kDataNetHeaderBytes + static_cast<uint64_t>(dn.size), &note);
  if (result == ReceptionQueue::Push::Stored) {
    from.overShare = false;
    return;
  }
  memFree(frame.block);
  if (from.loggedOutByServer.load(std::memory_order_relaxed)) {
    queue.countDrop(role);  // the application ended this client: nothing more of it
    return;
  }
  if (result == ReceptionQueue::Push::OverShare) {
    const bool startsRun = !from.overShare;
    from.overShare = true;
    if (startsRun && admitNotice(role, net::kNoticeDropped)) {
      char peer[48];
      describePeer(role, from, peer, sizeof(peer));
      kitMsg(LL_WARNING,
             "  [NetTCP %s] Warning: %s holds its whole share of the reception queue (%d DataNets), "
             "dropping its DataNets until the application takes some.\n",
             roleTag(role), peer, note.share);
    }
    return;
  }
  if (note.firstDrop && admitNotice(role, net::kNoticeQueueFull)) {
    kitMsg(LL_WARNING,
           "  [NetTCP %s] Warning: the reception queue is full (%d DataNets waiting), dropping "
           "DataNets until the application takes some.\n",
           roleTag(role), ReceptionQueue::kSlots);
  }
}

Keep NetTCP::PIMPL::handleFrame(int role, NetConnection& from, ReceivedFrame frame,
                                uint64_t arrivalNs) {
  DataNet dn;
  decodeDataNetHeader(frame.block, dn);
  const uint64_t total = kDataNetHeaderBytes + static_cast<uint64_t>(dn.size);

  // The hash covers the header with Hash zero, seeded with the Aux that came.
  putLE32(frame.block + 12, 0);
  const uint32_t computed = tool->hash32(frame.block, total, static_cast<uint32_t>(dn.aux));
  putLE32(frame.block + 12, dn.hash);
  char why[96];
  const char* reason = nullptr;
  if (computed != dn.hash) {
    std::snprintf(why, sizeof(why), "wrong hash %#x, expected %#x", dn.hash, computed);
    reason = why;
  } else if (dn.msg & DN_USER) {
    if (!from.loggedIn()) {
      reason = "user DataNet before login";
    } else {
      // Only a DataNet that matches advances the sequence, so a stray one does not
      // throw off those that follow.
      WellSequence next = from.incoming;
      const auto expected = static_cast<int32_t>(tool->randWELL(&next.index, next.state));
      if (expected != dn.aux) {
        std::snprintf(why, sizeof(why), "wrong Aux %d, expected %d", dn.aux, expected);
        reason = why;
      } else {
        from.incoming = next;
      }
    }
  } else if (!(dn.msg & DN_SYSTEM)) {
    reason = "neither a system nor a user DataNet";
  }
  if (reason) {
    memFree(frame.block);
    return dropDataNet(role, from, dn, reason) ? Keep::Open : Keep::Close;
  }

  countIncoming(role, dn);
  if (dn.msg & DN_SYSTEM) {
    return role == NR_SERVER ? serverSystemDataNet(from, frame, dn)
                             : clientSystemDataNet(from, frame, dn, arrivalNs);
  }
  deliver(role, from, frame, dn, arrivalNs);
  return Keep::Open;
}

Keep NetTCP::PIMPL::readConnection(int role, NetConnection& from) {
  uint8_t* staging = workBuffer[role == NR_SERVER ? 1 : 0];
  FrameReader& reader = from.reader;
  // A stream whose next frame cannot be read any further is given up.
  auto lose = [&](const char* why) {
    DataNet dn;
    if (reader.bytesSeen() >= kDataNetHeaderBytes) decodeDataNetHeader(reader.header(), dn);
    dropDataNet(role, from, dn, why);
    return Keep::Close;
  };
  auto after = [&](FrameReader::Status status, uint64_t arrivalNs) {
    char why[96];
    switch (status) {
      case FrameReader::FR_MORE:
        return Keep::Open;
      case FrameReader::FR_FRAME:
        return handleFrame(role, from, reader.take(), arrivalNs);
      case FrameReader::FR_OVERSIZE:
        std::snprintf(why, sizeof(why), "Size %u is above the limit of %u", reader.announcedSize(),
                      reader.sizeLimit());
        return lose(why);
      default:
        return lose("no memory for its payload");
    }
  };

  uint64_t budget = net::kReadBudget;
  while (budget > 0) {
    // Payload bytes go straight into the frame's buffer; headers (and the small
    // frames after them) come through the staging buffer, many per read.
    uint64_t room = 0;
    uint8_t* direct = reader.readingPayload() ? reader.payloadSpace(&room) : nullptr;
    if (reader.readingPayload() && !direct) return lose("no memory for its payload");
    const uint64_t asked = direct ? std::min(room, budget) : std::min(net::kWorkBytes, budget);
    const int64_t n = tcpReceive(from.socket(), direct ? direct : staging, asked, 0);
    if (n == TCP_TIMEOUT) return Keep::Open;
    if (n <= 0) {
      if (reader.midFrame()) {
        char why[96];
        std::snprintf(why, sizeof(why), "connection ended %llu bytes into a %llu-byte frame",
                      static_cast<unsigned long long>(reader.bytesSeen()),
                      static_cast<unsigned long long>(reader.bytesExpected()));
        return lose(why);
      }
      if (n < 0 && admitNotice(role, net::kNoticeEnded)) {
        char peer[48];
        describePeer(role, from, peer, sizeof(peer));
        kitMsg(LL_WARNING, "  [NetTCP %s] Warning: receiving from %s failed '%s'.\n", roleTag(role),
               peer, tcpLastError());
      }
      return Keep::Close;
    }
    const auto count = static_cast<uint64_t>(n);
    budget -= std::min(budget, count);
    const uint64_t arrivalNs = SDL_GetTicksNS();
    from.heardMs = arrivalNs / 1000000u;
    if (direct) {
      if (after(reader.commitPayload(count), arrivalNs) == Keep::Close) return Keep::Close;
    } else {
      for (uint64_t offset = 0; offset < count;) {
        uint64_t used = 0;
        const FrameReader::Status status = reader.feed(staging + offset, count - offset, &used);
        offset += used;
        if (after(status, arrivalNs) == Keep::Close) return Keep::Close;
      }
    }
    // A short read emptied the socket: the readiness loop reports it again when
    // more comes, so no read is spent on finding it empty.
    if (count < asked) return Keep::Open;
  }
  return Keep::Open;
}

}  // namespace Halvex
