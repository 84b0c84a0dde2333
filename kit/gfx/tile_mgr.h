#pragma once
// TileMgr: the manager of tiles, the graphics of the tile engine's tile sets.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Tile;

class TileMgr final : public ManagerBase {
 public:
  TileMgr();
  // Warns about tiles left open, then destroys them with their images.
  ~TileMgr() override;

  // The report: counters, then no tile (-1), every tile (0) or one. True.
  bool info(int id) override;
  // A new uninitialised tile. The id, or -511 (empty name), -255 (name in
  // use), -240 (version other than 10), -1535 (no memory), -254 (id already
  // registered).
  int create(const String& name, unsigned version) override;
  // Closes one tile, or every tile (and every image tiles own) for 0. A parent
  // with children stays open: false for its id, true otherwise.
  bool close(int id) override;
  // Renames a tile and its image. 0, or -511 (empty name), -1791 (no such
  // tile), -255 (a child or a parent), -254 (name in use), or the image
  // manager's code (-1782 for a tile without an image).
  int setName(uint32_t id, const String& name) override;

  // The tile with that id, or null.
  Tile* get(int id);
};

}  // namespace Halvex
