#pragma once
// The authoritative side of quillmoor: it takes the clients' inputs, applies
// them to its world against the level's walls and sends every client the state
// after each tick, and every chat line as it comes.
//
// A player walks at most one step per tick, with up to kStepBurst steps saved
// up: steps beyond that are counted and ignored, so a client cannot walk
// faster by sending more.
//
// A player may say kChatPerSecond chat lines a second (by the clock, however
// late the ticks run); lines beyond that are counted and ignored, so that a
// crowd chatting at once cannot stretch the tick by relaying every line to
// every player. Chat text is kept to printable ASCII (anything else becomes
// '?'), so a line cannot break the log or forge a line of it.
//
// A client that sends something the protocol does not allow (a malformed or
// unknown message, a message before its hello) or more than kFloodLimit
// messages within a second of the clock is dropped from the game: its player
// leaves, its connection is ended, and the rest of what that connection sent is
// counted and thrown away. The name may join again on a new connection, at
// once; its record then starts afresh.
//
// Threads: one thread drives the server (tick, finish); the figures may be
// read by another once that thread has stopped.
#include <cstdint>
#include <map>
#include <string>

#include "protocol.h"
#include "world.h"

namespace Halvex {
class NetTCP;
struct DataNet;
}

namespace Quillmoor {

constexpr int kTickRate = 30;  // ticks per second, on both sides
constexpr int kFloodLimit = 240;  // messages per second of the clock
constexpr int kChatPerSecond = 4;
constexpr uint32_t kStepBurst = kTickRate / 2;

class GameServer {
 public:
  // `net` has its server role started; the server does not own it.
  GameServer(Halvex::NetTCP* net, const Level* level);

  // Whether chat lines go to the log too (a server without a window shows
  // them there); off by default.
  void setLogChat(bool on) { logChat_ = on; }

  // One tick: takes in every DataNet waiting, drops clients that left, then
  // sends the state to every client in the game.
  void tick();
  // Whether every client in the game has said it sends nothing more.
  bool allDone() const;
  // The last tick: takes in what is waiting, then sends every client in the
  // game the state and QM_FINAL. Nothing is sent after it.
  void finish();
  // After the last tick: takes in and throws away what is still waiting,
  // counting it for its sender. Every user DataNet taken since the start.
  uint64_t drain();

  struct Client {
    uint64_t connection = 0;  // the NetTCP connection these figures are of
    uint32_t received = 0;  // user DataNets taken from it, thrown away or not
    uint32_t sent = 0;      // user DataNets sent to it
    uint32_t expected = 0;  // the number its next message must carry
    uint32_t lost = 0;      // numbers skipped
    uint32_t failedSends = 0;
    uint64_t windowStartMs = 0;  // flood watch: the second being counted
    uint32_t windowCount = 0;
    uint64_t chatStartMs = 0;    // chat lines said in the second being counted
    uint32_t chatCount = 0;
    uint32_t ignoredChats = 0;   // chat lines beyond kChatPerSecond
    uint64_t misnumberedStartMs = 0;  // wrongly numbered messages: printed in
    uint32_t misnumberedHeld = 0;     // full once a second, the rest counted
    uint32_t stepCredit = 0;    // steps it may take now
    uint32_t ignoredSteps = 0;  // steps beyond its credit
    bool dropped = false;
    bool done = false;   // QM_DONE received
    bool left = false;   // logged out
    std::string why;     // why it was dropped
  };
  const World& world() const { return world_; }
  const ChatLog& chat() const { return chat_; }
  const std::map<std::string, Client>& clients() const { return clients_; }
  uint32_t getTick() const { return tick_; }

 private:
  void receive(const char* from, uint64_t connection, const Halvex::DataNet& dn);
  // Summaries of the warnings held back in a second that is over.
  void summarise(uint64_t nowMs);
  void drop(const std::string& name, Client& c, const char* why);
  bool send(const std::string& name, Client& c, int32_t msg, const uint8_t* payload,
            uint32_t size);
  void sendStateTo(const std::string& name, Client& c);
  void sendState();
  void broadcastChat(const std::string& from, const std::string& text);

  Halvex::NetTCP* net_;
  World world_;
  ChatLog chat_;
  std::map<std::string, Client> clients_;
  uint32_t tick_ = 0;
  bool finished_ = false;
  bool logChat_ = false;
  uint8_t statePayload_[kPayloadMax];
};

// Builds a QM_STATE payload of `world` into `out` (kPayloadMax bytes); its
// size, or 0 when it does not fit.
uint32_t encodeState(const World& world, const ChatLog& chat, uint32_t number, uint32_t tick,
                     uint8_t* out);

// `text` with every byte outside printable ASCII replaced by '?'.
std::string printableText(const std::string& text);

}  // namespace Quillmoor
