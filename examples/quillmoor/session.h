#pragma once
// The threads of a quillmoor session in one process: the server's, and one
// per bot. Every NetTCP instance is started and closed on the main thread;
// the threads only send and poll.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "server.h"

namespace Halvex {
class NetTCP;
}

namespace Quillmoor {

// Runs a GameServer at kTickRate on a thread of its own. After quiet() it
// goes on ticking until every client has said it is done (or `quietMs`
// passed), then sends the last state and stops.
class ServerThread {
 public:
  ServerThread(Halvex::NetTCP* net, const Level* level);
  ~ServerThread();
  void start();
  // Begins the quiet phase, then waits for the thread to end.
  void finish(int quietMs);
  // Stops at once, without the last state (a window closing).
  void stop();
  // The server itself: only while the thread is not running.
  GameServer& server() { return server_; }

 private:
  void run();

  GameServer server_;
  std::thread thread_;
  std::atomic<bool> quiet_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> quietMs_{2000};
};

// A bot: a client on a thread of its own that walks about at random, turning
// when it is stuck, chats now and then and sometimes asks for a respawn.
// After quiet() it sends QM_DONE and waits for the server's last state.
class BotThread {
 public:
  BotThread(Halvex::NetTCP* net, const std::string& name, const Level* level, uint32_t seed);
  ~BotThread();
  void start();
  void quiet() { quiet_ = true; }
  // Stops without the quiet phase's last message (a window closing).
  void stop() {
    leave_ = true;
    quiet_ = true;
  }
  void join();
  // The client itself: only while the thread is not running.
  GameClient& client() { return client_; }
  uint32_t chatsSent() const { return chats_; }

 private:
  void run();

  GameClient client_;
  uint32_t seed_;
  uint32_t chats_ = 0;
  std::thread thread_;
  std::atomic<bool> quiet_{false};
  std::atomic<bool> leave_{false};
};

// Options of the headless self-play.
struct SelfPlayOptions {
  int bots = 3;
  double seconds = 3.0;
  bool hostile = false;  // also run two rogue clients the server must drop
};

// Starts a server and the bots on loopback, lets them play, goes quiet and
// compares the server's world with every client's, and the traffic each side
// counted. Prints a summary; 0 when everything agrees, 1 otherwise.
int runSelfPlay(const Level& level, const SelfPlayOptions& options);

// A server without a window on `port` of every interface, for `seconds` (0:
// until interrupted). 0, or 1 when it cannot start.
int runDedicatedServer(const Level& level, uint16_t port, double seconds);

}  // namespace Quillmoor
