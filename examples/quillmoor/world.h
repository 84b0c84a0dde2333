#pragma once
// The world of quillmoor: the level's walls and spawn points, the players and
// the chat log. The server owns the real one and applies inputs to it; every
// client keeps a copy made from what the server sends.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Halvex {
class TileEngine;
}

namespace Quillmoor {

// Pixels a player moves per input step, and half the side of the square it
// takes up around its position.
constexpr int kStepPixels = 3;
constexpr int kPlayerHalf = 5;

struct Point {
  int x = 0, y = 0;
};

// What the game needs of a loaded level: which cells block, and where players
// appear.
struct Level {
  int width = 0, height = 0;          // cells
  int tileWidth = 0, tileHeight = 0;  // pixels
  std::vector<uint8_t> walls;         // 1 for a blocking cell, row by row
  std::vector<Point> spawns;          // pixel positions

  // A pixel outside the level blocks too.
  bool blocked(int px, int py) const;
  // Whether a player's square at (x, y) touches a wall.
  bool playerBlocked(int x, int y) const;
};

// Reads the walls (every non-empty cell of the tile layer "walls") and the
// spawn points (point objects of class "spawn" on any object layer) of a
// loaded level. An empty string, or what is missing.
std::string readLevel(Halvex::TileEngine& engine, Level& out);

struct Player {
  std::string name;
  int x = 0, y = 0;
  uint8_t facing = 0;  // Facing
  uint8_t moving = 0;  // moved in the last tick
  uint32_t spawns = 0;

  bool operator==(const Player&) const = default;
};

// The chat log as both ends keep it: how many lines and a hash of them all.
struct ChatLog {
  uint32_t count = 0;
  uint32_t hash = 2166136261u;  // FNV-1a over "name:text\n" of every line

  void add(const std::string& name, const std::string& text);
  bool operator==(const ChatLog&) const = default;
};

class World {
 public:
  explicit World(const Level* level) : level_(level) {}

  const Level& level() const { return *level_; }
  // Players by name.
  const std::map<std::string, Player>& players() const { return players_; }
  std::map<std::string, Player>& players() { return players_; }
  const Player* find(const std::string& name) const;

  // Adds a player at its spawn point; false when the name is there already.
  bool join(const std::string& name);
  void leave(const std::string& name);
  // Sends a player back to a spawn point, the next one of its own turn.
  void respawn(const std::string& name);
  // One step of a player by (dx, dy), each clamped to -1..1, stopping at walls
  // on each axis separately.
  void step(const std::string& name, int dx, int dy);
  // Clears every player's moving flag: the start of a tick.
  void startTick();

 private:
  // Puts a player on the spawn point of its name and respawn count.
  void placeAt(Player& p);

  const Level* level_;
  std::map<std::string, Player> players_;
};

}  // namespace Quillmoor
