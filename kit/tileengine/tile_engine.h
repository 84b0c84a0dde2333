#pragma once
// TileEngine: one level of a tile-based game. It holds a viewport, an optional
// background colour, a fixed number of layer slots and the tile sets whose
// tiles are kit Tile resources; it owns its layers, its tile sets and, through
// them, their tiles.
//
// Threads: every call belongs to the main thread.
#include <cstdint>

#include "core/base.h"
#include "tileengine/layer.h"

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

  // --- Level geometry (filled by TileEngineMgr::load) ---
  // Map size in cells and cell size in pixels; 0 for an engine not loaded.
  int getMapWidth();
  int getMapHeight();
  int getTileWidth();
  int getTileHeight();
  // The level's own properties.
  const Properties& getProperties();
  // The tile set at `index` (from 0), or null.
  TileSet* getTileSet(int index);
  // The slot (from 1) of the first layer with that name, or 0.
  int findLayer(const String& name);
  // The global id with its TF_* bits at cell (x, y) of the tile layer in
  // `slot`; 0 outside the map or for a slot without a tile layer.
  uint32_t getCell(int slot, int x, int y);

  // --- Viewport, updating and drawing ---
  // The viewport is the camera: the level's rectangle drawn. False for a
  // width or height below 1.
  bool setViewport(int x, int y, int width, int height);
  void getViewport(int* x, int* y, int* width, int* height);
  // Advances every updated, unpaused layer's autoscroll by its speed and every
  // tile animation by `seconds`, then calls the layers' update callbacks.
  void update(double seconds);
  // Draws the viewport onto `target` (0: the default screen, a screen id or an
  // image id) with its top-left corner at (x, y): background, then every
  // rendered layer in slot order with its parallax, repeat, opacity and
  // flipped tiles, only the visible cells. 0 or a negative code.
  int draw(int target, float x = 0.0f, float y = 0.0f);
  // Renders the whole level, every layer without parallax, onto a new
  // application image of the map's pixel size (for tests and thumbnails);
  // object layers are drawn when `objects` is true. The image id or a
  // negative code.
  int renderToImage(const String& imageName, bool objects = false);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class TileEngineMgr;
};

}  // namespace Halvex
