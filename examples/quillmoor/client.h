#pragma once
// A quillmoor client: it sends its player's inputs, chat and spawn requests to
// the server and keeps a copy of the world from the states the server sends.
//
// Threads: one thread drives a client (every call); another may read the
// figures once that thread has stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol.h"
#include "world.h"

namespace Halvex {
class NetTCP;
struct DataNet;
}

namespace Quillmoor {

struct ChatLine {
  std::string name, text;
};

class GameClient {
 public:
  // `net` has its client role started and logged in as `name`; the client
  // does not own it.
  GameClient(Halvex::NetTCP* net, const std::string& name, const Level* level);

  // Messages to the server; false when NetTCP refused one (or, for chat, the
  // text is empty or longer than kChatMax).
  bool hello();
  bool input(int dx, int dy);
  bool chat(const std::string& text);
  bool spawn();
  // The last message: the client sends nothing after it.
  bool done();

  // Takes in everything the server sent; the number of DataNets taken.
  int pump();

  const std::string& name() const { return name_; }
  // The world as the last state showed it, and the chat log as it came.
  const World& world() const { return world_; }
  const ChatLog& chat() const { return chat_; }
  const Player* self() const { return world_.find(name_); }
  // Chat lines received since the last call.
  std::vector<ChatLine> takeChatLines();
  bool inGame() const { return states_ > 0; }
  bool finalReceived() const { return final_; }
  bool loggedOut() const { return loggedOut_; }

  struct Figures {
    uint32_t sent = 0;       // user DataNets sent
    uint32_t received = 0;   // user DataNets received
    uint32_t lost = 0;       // message numbers skipped by the server
    uint32_t malformed = 0;  // DataNets that did not decode
    uint32_t chatGaps = 0;   // chat lines out of order, or states whose chat count differed
    uint32_t failedSends = 0;
    uint32_t lastTick = 0;
    // From QM_FINAL: what the server counted for this client.
    uint32_t serverSent = 0, serverReceived = 0;
  };
  const Figures& figures() const { return figures_; }

 private:
  bool send(int32_t msg, const uint8_t* extra, uint32_t extraSize);
  void receive(const Halvex::DataNet& dn);
  bool readState(Reader& r);

  Halvex::NetTCP* net_;
  std::string name_;
  World world_;
  ChatLog chat_;
  std::vector<ChatLine> newLines_;
  Figures figures_;
  uint32_t expected_ = 0;
  uint32_t states_ = 0;
  bool final_ = false;
  bool loggedOut_ = false;
};

}  // namespace Quillmoor
