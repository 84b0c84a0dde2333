/*
 * Runs the authoritative game. Each tick polls NetTCP in batches and routes every DataNet through
 * receive. receive checks the connection, rate, numbering and shape of each message, then applies
 * hellos, steps, chats and spawns to the world. After that, the tick notices logouts and sends
 * every player the state. The Client records are keyed by name and describe one connection each; a
 * new connection under a known name resets its record. After finish, receive only counts what
 * arrives, and drain counts what is still waiting.
 */
#include "server.h"

#include <chrono>

#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "net/net_tcp.h"
#include "protocol.h"

namespace Quillmoor {

namespace {

// DataNets taken in per tick at most, so that a flood cannot hold a tick up,
// and how many are taken from NetTCP at once.
constexpr int kReceiveBudget = 4096;
// Example: the 4096 budget is 64 full batches of 64.
constexpr int kReceiveBatch = 64;
constexpr uint64_t kSecondMs = 1000;

Halvex::Log* log() {
  return Halvex::Main::Instance()->getLogMgr()->get(0);
}

uint64_t nowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Counts one event in the second that began at *start (a new second begins
// with the first event after it); the count so far, this one included.
uint32_t countInSecond(uint64_t now, uint64_t* start, uint32_t* count) {
  // A count of zero starts a window at the first event. Example: with a window starting at 1000
  // ms, an event at 1999 counts in it, and one at 2000 starts a new window with count 1.
  if (*count == 0 || now >= *start + kSecondMs) {
    *start = now;
    *count = 0;
  }
  return ++*count;
}

}  // namespace

uint32_t encodeState(const World& world, const ChatLog& chat, uint32_t number, uint32_t tick,
                     uint8_t* out) {
  // The caller's buffer must hold kPayloadMax bytes; anything longer marks the writer failed.
  Writer w(out, kPayloadMax);
  w.u32(number);
  w.u32(tick);
  w.u32(chat.count);
  w.u32(chat.hash);
  const auto& players = world.players();
  if (players.size() > kPlayersMax) return 0;
  w.u8(static_cast<uint8_t>(players.size()));
  // The players map is ordered by name, so every state lists them in the same order.
  for (const auto& [name, p] : players) {
    w.text(name, kNameMax);
    // The coordinates travel as their bit pattern, and the client's i32() turns them back into
    // signed values.
    w.u32(static_cast<uint32_t>(p.x));
    w.u32(static_cast<uint32_t>(p.y));
    w.u8(p.facing);
    w.u8(p.moving);
    w.u32(p.spawns);
  }
  // 0 tells the caller to send nothing rather than a truncated state.
  return w.ok() ? w.size() : 0;
}

std::string printableText(const std::string& text) {
  std::string out = text;
  for (char& ch : out) {
    const auto byte = static_cast<unsigned char>(ch);
    // The check is per byte, so each byte of a multi-byte UTF-8 character becomes its own '?'.
    if (byte < 0x20 || byte > 0x7E) ch = '?';
  }
  return out;
}

GameServer::GameServer(Halvex::NetTCP* net, const Level* level) : net_(net), world_(level) {}

void GameServer::tick() {
  // Once finish has run, further ticks neither read nor send anything.
  if (finished_) return;
  ++tick_;
  world_.startTick();
  for (auto& [name, c] : clients_)
    if (c.stepCredit < kStepBurst) ++c.stepCredit;
  Halvex::ReceivedDataNet batch[kReceiveBatch];
  for (int taken = 0; taken < kReceiveBudget;) {
    const int n = net_->pollDataNets(batch, kReceiveBatch, Halvex::NR_SERVER, 0);
    for (int i = 0; i < n; ++i) {
      receive(batch[i].from, batch[i].connection, batch[i].dataNet);
      net_->releaseDataNet(batch[i]);
    }
    taken += n;
    // A batch that is not full means the queue is empty; DataNets beyond the budget wait for the
    // next tick.
    if (n < kReceiveBatch) break;
  }
  // NetTCP tells clients, not the server, who left: ask after each name.
  for (auto& [name, c] : clients_) {
    if (c.left || net_->hasClient(name.c_str())) continue;
    c.left = true;
    // A dropped client's player already left the world in drop.
    if (!c.dropped) {
      world_.leave(name);
      log()->msg(Halvex::LL_INFO, "\n[quillmoor] Info: %s left.\n", name.c_str());
    }
  }
  summarise(nowMs());
  sendState();
}

void GameServer::summarise(uint64_t now) {
  for (auto& [name, c] : clients_) {
    if (c.misnumberedHeld == 0 || now < c.misnumberedStartMs + kSecondMs) continue;
    log()->msg(Halvex::LL_WARNING,
               "\n[quillmoor] Warning: %u more wrongly numbered messages from '%s' in the last second.\n",
               c.misnumberedHeld, name.c_str());
    c.misnumberedHeld = 0;
  }
}

uint64_t GameServer::drain() {
  Halvex::ReceivedDataNet got;
  while (net_->pollDataNet(got, Halvex::NR_SERVER, 0)) {
    // A name with no record gets a fresh one whose connection is 0, and it is counted only if the
    // DataNet came on that connection.
    Client& c = clients_[got.from];
    if (c.connection == got.connection) ++c.received;
    net_->releaseDataNet(got);
  }
  uint64_t total = 0;
  for (const auto& [name, c] : clients_) total += c.received;
  return total;
}

bool GameServer::allDone() const {
  // Dropped and departed clients never hold up the end.
  for (const auto& [name, c] : clients_)
    if (!c.dropped && !c.left && !c.done) return false;
  return true;
}

void GameServer::finish() {
  // Runs the last tick before setting finished_, so waiting inputs are applied and the state goes
  // out before QM_FINAL.
  tick();
  finished_ = true;
  for (auto& [name, c] : clients_) {
    if (c.dropped || c.left) continue;
    uint8_t payload[12];
    Writer w(payload, sizeof(payload));
    // Example: after 120 messages to this client, both fields hold 120.
    w.u32(c.sent);  // this message's number: the count sent before it
    w.u32(c.sent);
    w.u32(c.received);
    send(name, c, QM_FINAL, payload, w.size());
  }
}

void GameServer::drop(const std::string& name, Client& c, const char* why) {
  // The record stays, so anything more from this connection is only counted by receive.
  c.dropped = true;
  c.why = why;
  world_.leave(name);
  // Nothing more of this connection is wanted; the name may come back on another.
  net_->logOutClient(name.c_str(), c.connection);
  log()->msg(Halvex::LL_WARNING, "\n[quillmoor] Warning: client '%s' dropped: %s.\n", name.c_str(),
             why);
}

void GameServer::receive(const char* from, uint64_t connection, const Halvex::DataNet& dn) {
  const std::string name(from);
  auto found = clients_.find(name);
  if (found == clients_.end()) {
    // Only a hello opens a place in the game.
    found = clients_.emplace(name, Client{}).first;
    found->second.connection = connection;
  } else if (found->second.connection != connection) {
    // A new connection under this name (the old one ended, or was ended for
    // breaking the rules): counted from the start.
    Client& old = found->second;
    if (!old.dropped && !old.left && world_.find(name)) {
      world_.leave(name);
      log()->msg(Halvex::LL_INFO, "\n[quillmoor] Info: %s left.\n", name.c_str());
    }
    // The reset includes expected, so the new connection's numbering starts again at 0.
    old = Client{};
    old.connection = connection;
  }
  Client& c = found->second;
  // Counted before any check, so received matches what the peer sent, including messages after a
  // drop or finish.
  ++c.received;
  if (c.dropped || c.left || finished_) return;

  const uint64_t now = nowMs();
  // Checked before decoding. Example: the 241st message within one second drops the client.
  if (countInSecond(now, &c.windowStartMs, &c.windowCount) > static_cast<uint32_t>(kFloodLimit)) {
    drop(name, c, "it floods the server");
    return;
  }

  Reader r(dn.data, dn.size);
  const uint32_t number = r.u32();
  if (!r.ok()) {
    drop(name, c, "a message without its number");
    return;
  }
  if (number != c.expected) {
    c.lost += number > c.expected ? number - c.expected : 1;
    // The first of each second in full, the rest counted (a peer may send many).
    if (c.misnumberedHeld == 0 && now >= c.misnumberedStartMs + kSecondMs) {
      c.misnumberedStartMs = now;
      log()->msg(Halvex::LL_WARNING,
                 "\n[quillmoor] Warning: from '%s' came message %u, expected %u.\n", name.c_str(),
                 number, c.expected);
    } else {
      ++c.misnumberedHeld;
    }
  }
  // Following the received number means a single skip counts once, not on every later message.
  c.expected = number + 1;

  const bool inGame = world_.find(name) != nullptr;
  switch (dn.msg) {
    case QM_HELLO:
      // A second hello from a player already in the game falls through to the drop as malformed.
      if (!r.done() || inGame) break;
      world_.join(name);
      // Reset on joining, so no steps are saved up from before the hello.
      c.stepCredit = 0;
      log()->msg(Halvex::LL_INFO, "\n[quillmoor] Info: %s joined.\n", name.c_str());
      // At once, so that the chat lines that follow continue the log it shows.
      sendStateTo(name, c);
      return;
    case QM_INPUT: {
      const int dx = r.i8(), dy = r.i8();
      if (!r.done() || !inGame || dx < -1 || dx > 1 || dy < -1 || dy > 1) break;
      // Steps beyond the credit are ignored and counted, not treated as a fault.
      if (c.stepCredit == 0) {
        ++c.ignoredSteps;
        return;
      }
      --c.stepCredit;
      world_.step(name, dx, dy);
      return;
    }
    case QM_CHAT: {
      const std::string text = r.text(kChatMax, true);
      if (!r.done() || !inGame) break;
      // Lines over kChatPerSecond are ignored, not dropped, and never reach the log.
      if (countInSecond(now, &c.chatStartMs, &c.chatCount) > static_cast<uint32_t>(kChatPerSecond)) {
        ++c.ignoredChats;
        return;
      }
      broadcastChat(name, printableText(text));
      return;
    }
    case QM_SPAWN:
      if (!r.done() || !inGame) break;
      world_.respawn(name);
      return;
    case QM_DONE: {
      const uint32_t sent = r.u32();
      if (!r.done() || !inGame) break;
      c.done = true;
      // A mismatch is only logged; the client still counts as done.
      if (sent != number)
        log()->msg(Halvex::LL_WARNING, "\n[quillmoor] Warning: '%s' says it sent %u, not %u.\n",
                   name.c_str(), sent, number);
      return;
    }
    default:
      break;
  }
  // Every case that breaks out of the switch lands here.
  drop(name, c, inGame ? "a malformed or unknown message" : "a message before its hello");
}

bool GameServer::send(const std::string& name, Client& c, int32_t msg, const uint8_t* payload,
                      uint32_t size) {
  Halvex::DataNet dn;
  dn.msg = msg;
  dn.size = size;
  dn.data = const_cast<uint8_t*>(payload);
  // A failed send leaves sent unchanged, so the next message reuses the number and the client sees
  // no gap.
  if (net_->sendToClient(name.c_str(), dn) < 0) {
    ++c.failedSends;
    return false;
  }
  ++c.sent;
  return true;
}

void GameServer::sendStateTo(const std::string& name, Client& c) {
  // Encoded anew for each client because the message number is that client's own sent count.
  const uint32_t size = encodeState(world_, chat_, c.sent, tick_, statePayload_);
  if (size) send(name, c, QM_STATE, statePayload_, size);
}

void GameServer::sendState() {
  for (auto& [name, c] : clients_)
    if (!c.dropped && !c.left && world_.find(name)) sendStateTo(name, c);
}

void GameServer::broadcastChat(const std::string& from, const std::string& text) {
  // The index is the count before adding, so the first line of the log has index 0.
  const uint32_t index = chat_.count;
  chat_.add(from, text);
  if (logChat_) log()->msg(Halvex::LL_INFO, "\n[quillmoor] Info: <%s> %s\n", from.c_str(), text.c_str());
  for (auto& [name, c] : clients_) {
    // Only players in the world receive lines, which is why a hello gets its state at once: the
    // lines that follow continue that log.
    if (c.dropped || c.left || !world_.find(name)) continue;
    uint8_t payload[4 + 4 + 1 + kNameMax + 1 + kChatMax];
    Writer w(payload, sizeof(payload));
    w.u32(c.sent);
    w.u32(index);
    w.text(from, kNameMax);
    w.text(text, kChatMax);
    if (w.ok()) send(name, c, QM_CHAT_LINE, payload, w.size());
  }
}

}  // namespace Quillmoor
