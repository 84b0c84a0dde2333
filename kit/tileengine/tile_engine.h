#pragma once
// TileEngine: one level of a tile-based game. It holds a viewport, an optional
// background colour, a fixed number of layer slots and the tile sets whose
// tiles are kit Tile resources; it owns its layers, its tile sets and, through
// them, their tiles.
//
// Threads: every call belongs to the main thread.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Layer;
struct TileSet;

class TileEngine final : public ObjectBase {
 public:
  // Made by TileEngineMgr: version 3.0, a 320x200 viewport at (0, 0), no
  // background, no layer slots yet, created and modified now.
  TileEngine(uint32_t id, const String& levelName);
  // Closes the tiles of every tile set, then destroys the tile sets and layers.
  ~TileEngine() override;

  // Prints the engine's report: only the layer in slot `layer` when it is
  // between 1 and the slot count, every layer otherwise; always every tile set.
  bool info(int layer) override;

  // Puts a layer into a slot (numbered from 1), destroying the one it held;
  // null empties the slot. The engine owns the layer from then on. False (and
  // the layer stays the caller's) for a slot outside 1..getLayerSlots().
  bool setLayer(int slot, Layer* layer);
  // The layer in a slot (from 1), or null for an empty or missing slot.
  Layer* getLayer(int slot);
  int getLayerSlots();

  // Appends a tile set; the engine owns it and closes its tiles with it: each
  // tile id its resources hold that names a tile still registered. Other
  // values (0, negative codes, ids of other managers) are never passed to the
  // tile manager, whose close(0) would close the application's tiles too.
  // False for a null tile set.
  bool addTileSet(TileSet* tileSet);
  int getTileSetCount();

  // Background fill as RGBA; 0 switches the fill off.
  void setBackgroundColor(uint32_t rgba);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class TileEngineMgr;
};

}  // namespace Halvex
