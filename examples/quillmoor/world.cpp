/*
 * Turns a loaded tile map into a Level's wall grid and spawn points, and keeps the World's players
 * by name. join and respawn place players through placeAt, and step moves them pixel by pixel with
 * wall checks. startTick clears every moving flag before a tick's steps set them again, and
 * ChatLog folds each line into a running count and hash.
 */
#include "world.h"

#include <algorithm>

#include "protocol.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_set.h"

namespace Quillmoor {

bool Level::blocked(int px, int py) const {
  // Negative pixels are refused before dividing, because integer division truncates toward zero:
  // px = -3 would otherwise map to cell 0. Non-positive tile sizes block everything rather than
  // divide by zero.
  if (px < 0 || py < 0 || tileWidth <= 0 || tileHeight <= 0) return true;
  const int cx = px / tileWidth, cy = py / tileHeight;
  if (cx >= width || cy >= height) return true;
  return walls[static_cast<size_t>(cy) * width + cx] != 0;
}

bool Level::playerBlocked(int x, int y) const {
  // The square is smaller than a cell, so its corners are enough.
  const int left = x - kPlayerHalf, right = x + kPlayerHalf - 1;
  const int top = y - kPlayerHalf, bottom = y + kPlayerHalf - 1;
  return blocked(left, top) || blocked(right, top) || blocked(left, bottom) ||
         blocked(right, bottom);
}

std::string readLevel(Halvex::TileEngine& engine, Level& out) {
  out = Level{};
  out.width = engine.getMapWidth();
  out.height = engine.getMapHeight();
  out.tileWidth = engine.getTileWidth();
  out.tileHeight = engine.getTileHeight();
  if (out.width <= 0 || out.height <= 0 || out.tileWidth <= 0 || out.tileHeight <= 0)
    return "the level has no size";
  // Cells must be wider than the 10-pixel square, which is what lets playerBlocked test only
  // corners.
  if (out.tileWidth <= 2 * kPlayerHalf || out.tileHeight <= 2 * kPlayerHalf)
    return "the level's cells are smaller than a player";
  const int wallSlot = engine.findLayer("walls");
  // A slot of 0 or less is taken as the layer not being found.
  if (wallSlot <= 0) return "the level has no layer \"walls\"";
  // A wall is a cell whose tile the tile set marks solid, whatever its picture.
  out.walls.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const Halvex::TileData* tile = engine.getCellData(wallSlot, x, y);
      out.walls[static_cast<size_t>(y) * out.width + x] =
          tile && Halvex::propertyBool(tile->properties, "solid");
    }

  for (int slot = 1; slot <= engine.getLayerSlots(); ++slot) {
    Halvex::Layer* layer = engine.getLayer(slot);
    if (!layer || layer->getType() != Halvex::LT_OBJECT) continue;
    for (const Halvex::MapObject* object : static_cast<Halvex::LayerObject*>(layer)->objects) {
      if (object->shape != Halvex::OS_POINT || object->type != "spawn") continue;
      const Point at{static_cast<int>(object->x), static_cast<int>(object->y)};
      // Spawn points whose square touches a wall or the level's edge are dropped.
      if (!out.playerBlocked(at.x, at.y)) out.spawns.push_back(at);
    }
  }
  if (out.spawns.empty()) return "the level has no free spawn point";
  return {};
}

void ChatLog::add(const std::string& name, const std::string& text) {
  auto mix = [this](const std::string& s) {
    // Each line continues the running hash, so the same lines in another order give another hash.
    for (unsigned char c : s) hash = (hash ^ c) * 16777619u;
  };
  mix(name);
  mix(":");
  mix(text);
  mix("\n");
  ++count;
}

const Player* World::find(const std::string& name) const {
  auto it = players_.find(name);
  return it == players_.end() ? nullptr : &it->second;
}

bool World::join(const std::string& name) {
  if (players_.count(name)) return false;
  Player& p = players_[name];
  p.name = name;
  placeAt(p);
  return true;
}

void World::leave(const std::string& name) {
  players_.erase(name);
}

void World::respawn(const std::string& name) {
  auto it = players_.find(name);
  if (it == players_.end() || level_->spawns.empty()) return;
  Player& p = it->second;
  ++p.spawns;
  placeAt(p);
}

void World::placeAt(Player& p) {
  if (level_->spawns.empty()) return;
  // Players start at different points by their names, so a crowd spreads
  // out, and each respawn takes the next point.
  uint32_t turn = p.spawns;
  // The sum wraps on overflow. For name "ab" with spawns 0, turn = 97*31 + 98*31 = 6045, and with
  // 4 spawns it picks index 1.
  for (unsigned char c : p.name) turn += c * 31u;
  const Point& at = level_->spawns[turn % level_->spawns.size()];
  p.x = at.x;
  p.y = at.y;
  p.facing = FACE_DOWN;
}

void World::step(const std::string& name, int dx, int dy) {
  auto it = players_.find(name);
  if (it == players_.end()) return;
  Player& p = it->second;
  dx = std::clamp(dx, -1, 1);
  dy = std::clamp(dy, -1, 1);
  if (dx == 0 && dy == 0) return;
  if (dy != 0) p.facing = dy > 0 ? FACE_DOWN : FACE_UP;
  // Set after the vertical facing, so a diagonal step faces left or right.
  if (dx != 0) p.facing = dx > 0 ? FACE_RIGHT : FACE_LEFT;
  // Moving one pixel at a time stops the player flush against a wall. Testing each axis separately
  // lets a diagonal step slide along a wall.
  for (int i = 0; i < kStepPixels; ++i) {
    if (dx != 0 && !level_->playerBlocked(p.x + dx, p.y)) {
      p.x += dx;
      p.moving = 1;
    }
    if (dy != 0 && !level_->playerBlocked(p.x, p.y + dy)) {
      p.y += dy;
      p.moving = 1;
    }
  }
}

void World::startTick() {
  for (auto& [name, p] : players_) p.moving = 0;
}

}  // namespace Quillmoor
