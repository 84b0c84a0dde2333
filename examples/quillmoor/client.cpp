/*
 * Turns this player's actions into numbered DataNets for the server, and folds the server's
 * replies into a local world and chat log. Every outgoing message goes through send, which puts
 * figures_.sent in front as the message number. pump drains NetTCP and hands each DataNet to
 * receive. receive checks the server's numbering against expected_ and then dispatches to
 * readState, the chat line handler or the final handler. The first state received sets the chat
 * count and hash that later lines must continue.
 */
#include "client.h"

#include "net/net_tcp.h"

namespace Quillmoor {

GameClient::GameClient(Halvex::NetTCP* net, const std::string& name, const Level* level)
    : net_(net), name_(name), world_(level) {}

bool GameClient::send(int32_t msg, const uint8_t* extra, uint32_t extraSize) {
  // Room for the number plus the largest extra, a chat length byte and kChatMax bytes; the check
  // below keeps extra within what is left after the number.
  uint8_t payload[4 + 1 + kChatMax];
  if (extraSize > sizeof(payload) - 4) return false;
  Writer w(payload, sizeof(payload));
  // The number is the count of sends that succeeded before this one, so a refused send leaves it
  // unchanged and the next message reuses it without a gap.
  w.u32(figures_.sent);
  for (uint32_t i = 0; i < extraSize; ++i) w.u8(extra[i]);
  Halvex::DataNet dn;
  dn.msg = msg;
  dn.size = w.size();
  dn.data = payload;
  if (net_->sendToServer(dn) < 0) {
    ++figures_.failedSends;
    return false;
  }
  ++figures_.sent;
  return true;
}

bool GameClient::hello() {
  return send(QM_HELLO, nullptr, 0);
}

bool GameClient::input(int dx, int dy) {
  // Each step goes through int8_t, so -1 travels as byte 0xFF and the server's i8() reads it back
  // as -1.
  const uint8_t step[2] = {static_cast<uint8_t>(static_cast<int8_t>(dx)),
                           static_cast<uint8_t>(static_cast<int8_t>(dy))};
  return send(QM_INPUT, step, 2);
}

bool GameClient::chat(const std::string& text) {
  if (text.empty() || text.size() > kChatMax) return false;
  uint8_t extra[1 + kChatMax];
  extra[0] = static_cast<uint8_t>(text.size());
  text.copy(reinterpret_cast<char*>(extra + 1), text.size());
  return send(QM_CHAT, extra, static_cast<uint32_t>(1 + text.size()));
}

bool GameClient::spawn() {
  return send(QM_SPAWN, nullptr, 0);
}

bool GameClient::done() {
  uint8_t count[4];
  // The count sent before QM_DONE equals QM_DONE's own number, which the server compares it with.
  Halvex::putLE32(count, figures_.sent);
  return send(QM_DONE, count, 4);
}

int GameClient::pump() {
  int taken = 0;
  Halvex::ReceivedDataNet got;
  // A timeout of 0 makes pump return as soon as nothing is waiting.
  while (net_->pollDataNet(got, Halvex::NR_CLIENT, 0)) {
    receive(got.dataNet);
    net_->releaseDataNet(got);
    ++taken;
  }
  return taken;
}

std::vector<ChatLine> GameClient::takeChatLines() {
  std::vector<ChatLine> lines;
  lines.swap(newLines_);
  return lines;
}

bool GameClient::readState(Reader& r) {
  const uint32_t tick = r.u32();
  const uint32_t chatCount = r.u32();
  const uint32_t chatHash = r.u32();
  const unsigned count = r.u8();
  std::map<std::string, Player> players;
  for (unsigned i = 0; i < count && r.ok(); ++i) {
    Player p;
    p.name = r.text(kNameMax, true);
    p.x = r.i32();
    p.y = r.i32();
    p.facing = r.u8();
    p.moving = r.u8();
    p.spawns = r.u32();
    // fail() makes r.done() false below, so one bad player or duplicate name rejects the whole
    // state and leaves the old world in place.
    if (p.facing > FACE_UP || p.moving > 1 || players.count(p.name)) r.fail();
    players[p.name] = p;
  }
  if (!r.done()) return false;
  if (states_++ == 0) {
    // The log as it was when this client joined; lines follow one by one.
    chat_.count = chatCount;
    chat_.hash = chatHash;
  } else if (chatCount != chat_.count || chatHash != chat_.hash) {
    ++figures_.chatGaps;
  }
  figures_.lastTick = tick;
  world_.players() = std::move(players);
  return true;
}

void GameClient::receive(const Halvex::DataNet& dn) {
  if (dn.msg == Halvex::DN_LOGGED_OUT) {
    loggedOut_ = true;
    return;
  }
  if (!(dn.msg & Halvex::DN_USER)) return;  // another client left: the next state shows it
  ++figures_.received;
  Reader r(dn.data, dn.size);
  const uint32_t number = r.u32();
  if (r.ok()) {
    // Example: expected 5, number 8 counts 3 lost and expects 9 next; a number below expected
    // counts 1.
    if (number != expected_) figures_.lost += number > expected_ ? number - expected_ : 1;
    expected_ = number + 1;
  }
  // A payload too short for its number is malformed whatever its type.
  bool ok = r.ok();
  switch (dn.msg) {
    case QM_STATE:
      ok = ok && readState(r);
      break;
    case QM_CHAT_LINE: {
      const uint32_t index = r.u32();
      ChatLine line;
      line.name = r.text(kNameMax, true);
      line.text = r.text(kChatMax, true);
      ok = r.done();
      if (!ok) break;
      // A line before the first state, or whose index is not the next one in the log, counts as a
      // gap but is still added.
      if (states_ == 0 || index != chat_.count) ++figures_.chatGaps;
      chat_.add(line.name, line.text);
      newLines_.push_back(std::move(line));
      break;
    }
    case QM_FINAL:
      figures_.serverSent = r.u32();
      figures_.serverReceived = r.u32();
      ok = r.done();
      // final_ becomes true only when the counts decoded with no bytes left over.
      final_ = ok;
      break;
    default:
      ok = false;
  }
  if (!ok) ++figures_.malformed;
}

}  // namespace Quillmoor
