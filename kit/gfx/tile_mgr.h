#pragma once
// TileMgr: the manager of tiles, the graphics of the tile engine's tile sets.
// Report, create, close and rename are ResourceMgr's; create gives -254 for an
// id already registered.
#include <cstdint>

#include "gfx/resource_mgr.h"

namespace Halvex {

class Tile;

class TileMgr final : public ResourceMgr {
 public:
  TileMgr();

  // The tile with that id, or null.
  Tile* get(int id);
};

}  // namespace Halvex
