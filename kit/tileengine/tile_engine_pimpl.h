#pragma once
// TileEngine's private state.
#include <cstdint>

#include "core/base.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/detail/tile_engine_draw.h"

namespace Halvex {

class TileEngine::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t id, const String& name) : PIMPL_O(id, name) {}

  // Empty layer slots for a new engine; false when they cannot be had.
  bool allocateSlots(uint32_t count);
  // Stamps the last-modified time after a change.
  void touch();

  int32_t version = 30;  // tenths
  int32_t viewportX = 0, viewportY = 0;
  int32_t viewportWidth = 320, viewportHeight = 200;
  int32_t effectiveWidth = 320, effectiveHeight = 200;
  uint32_t background = 0;  // RGBA; 0 draws no background
  Vector<Layer*> layers;
  Vector<TileSet*> tileSets;
  String created;
  String lastModified;

  // The loaded level's geometry; 0 before a level is loaded.
  int32_t mapWidth = 0, mapHeight = 0;
  int32_t tileWidth = 0, tileHeight = 0;
  // An infinite map: the cell its box's corner (cell (0, 0)) was in the level
  // file. Object and image layers' positions hold the move to that corner.
  bool infinite = false;
  int64_t originX = 0, originY = 0;
  Properties properties;
  // Application images the engine made for image layers; closed with it.
  Vector<int32_t> ownedImages;
  uint32_t cellGridColor = 0x00000080;  // RGBA
  int32_t renderOrder = RO_RIGHT_DOWN;
  // How cells are laid out (MO_*, SA_*, SI_*, hexagon side in pixels).
  int32_t orientation = MO_ORTHOGONAL;
  int32_t staggerAxis = SA_Y, staggerIndex = SI_ODD;
  int32_t hexSideLength = 0;
  // Drawing tables and the animation clock (tile_engine_draw.h).
  detail::TileDrawState drawing;
};

}  // namespace Halvex
