/*
 * Adds the tileset grid and draw position to the shared resource fields; setTileset sets or clears
 * the grid fields together.
 */
#pragma once
// Tile's private state.
#include "gfx/resource_ops.h"
#include "gfx/tile.h"

namespace Halvex {

class Tile::PIMPL : public ResourcePIMPL {
 public:
  using ResourcePIMPL::ResourcePIMPL;

  bool tileset = false;
  int cellWidth = 0, cellHeight = 0;
  int tilesAcross = 0, tilesDown = 0;
  float x = 0.0f, y = 0.0f;
};

}  // namespace Halvex
