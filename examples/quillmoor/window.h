#pragma once
// quillmoor's window: the level, the players as animated sprites, a HUD, a
// chat console with the game's commands, and sounds, run by the kit's loop.
#include <cstdint>
#include <string>

namespace Quillmoor {

struct WindowOptions {
  std::string host;  // empty: host a server in this process
  // The server's port. Hosting: 0 takes any free one on loopback; another
  // port listens on every interface, so that others can join.
  uint16_t port = 0;
  std::string name = "player";
  int bots = 0;       // bots joining from this process
  double seconds = 0;  // 0: until closed
  const char* screenshot = nullptr;  // saves one frame as a BMP, then ends
};

// Runs the window until it is closed; 0, or 1 when it could not run (or the
// screenshot could not be saved).
int runWindow(const std::string& assets, const WindowOptions& options);

}  // namespace Quillmoor
