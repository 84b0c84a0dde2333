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
#include "tileengine/tile_engine_codes.h"

namespace Halvex {

class Layer;
struct TileData;
struct TileSet;

// A cell of a tile layer found by area: its place, its global id with its
// TF_* bits, and what its tile set says of the tile (null: nothing).
struct TileHit {
  int32_t x = 0, y = 0;
  uint32_t gid = 0;
  const TileData* data = nullptr;
};

// A collision shape of a tile found by area: the cell, the shape as its tile
// set gives it, and the rectangle it covers on the layer (its bounds with the
// cell's flips applied), in the layer's pixels.
struct ShapeHit {
  int32_t x = 0, y = 0;
  uint32_t gid = 0;
  const MapObject* shape = nullptr;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// The order a tile layer's cells are drawn in, which shows where tiles
// overlap: along rows to the right or left, rows from the top down or from
// the bottom up.
enum RenderOrder : int32_t {
  RO_RIGHT_DOWN = 0,
  RO_RIGHT_UP = 1,
  RO_LEFT_DOWN = 2,
  RO_LEFT_UP = 3,
};

// How a level lays its cells out. Orthogonal cells are rectangles in rows and
// columns. Isometric cells are diamonds: cell (x, y) lies right-down of
// (x - 1, y) and left-down of (x, y - 1), cell (0, 0) at the top. Staggered
// cells are diamonds and hexagonal cells hexagons, in rows and columns where
// every other row (stagger axis y) is moved right by half a cell, or every
// other column (axis x) down by half a cell.
enum MapOrientation : int32_t {
  MO_ORTHOGONAL = 0,
  MO_ISOMETRIC = 1,
  MO_STAGGERED = 2,
  MO_HEXAGONAL = 3,
};
// Which rows or columns of a staggered or hexagonal level are moved.
enum StaggerAxis : int32_t { SA_X = 0, SA_Y = 1 };
enum StaggerIndex : int32_t { SI_ODD = 0, SI_EVEN = 1 };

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
  // The order cells are drawn in (RO_*); false, with nothing changed, for
  // another value. RO_RIGHT_DOWN at first.
  bool setRenderOrder(int order);
  int getRenderOrder();
  // The way cells are laid out (MO_*), with the stagger axis (SA_*) and index
  // (SI_*) of staggered and hexagonal levels and the length of a hexagon's
  // sides along the stagger axis in pixels. A loaded level has its file's;
  // an engine filled by hand is orthogonal until told otherwise. False, with
  // nothing changed, for a value out of range (a side below 0 or beyond
  // 16384 pixels). Levels other than orthogonal draw their cells in rows from
  // the top down whatever the render order, and do not repeat.
  bool setOrientation(int orientation, int staggerAxis = SA_Y, int staggerIndex = SI_ODD,
                      int hexSideLength = 0);
  int getOrientation();
  int getStaggerAxis();
  int getStaggerIndex();
  int getHexSideLength();

  // --- Level geometry (filled by TileEngineMgr::load) ---
  // Map size in cells and cell size in pixels; 0 for an engine not loaded.
  int getMapWidth();
  int getMapHeight();
  int getTileWidth();
  int getTileHeight();
  // The level's size in pixels as its orientation lays its cells out (an
  // infinite map's: the box around its chunks; an engine filled by hand: its
  // largest tile layer's); 0 without any. Either pointer may be null.
  void getLevelSize(int* width, int* height);
  // The level's own properties.
  const Properties& getProperties();
  // The tile set at `index` (from 0), or null.
  TileSet* getTileSet(int index);
  // The slot (from 1) of the first layer with that name, or 0.
  int findLayer(const String& name);
  // The global id with its TF_* bits at cell (x, y) of the tile layer in
  // `slot`; 0 outside the map or for a slot without a tile layer.
  uint32_t getCell(int slot, int x, int y);

  // --- What games ask of a level ---
  // The tile set holding `gid` (its TF_* bits ignored) and, when `localId` is
  // not null, the tile's local id in it; null for a global id of no tile set.
  TileSet* findTileSet(uint32_t gid, int32_t* localId = nullptr);
  // What the tile set says of the tile `gid` shows (class, probability,
  // properties, collision shapes), or null when it says nothing.
  const TileData* getTileData(uint32_t gid);
  // The same for the tile at cell (x, y) of the tile layer in `slot`.
  const TileData* getCellData(int slot, int x, int y);
  // The non-empty cells of the tile layer in `slot` that the rectangle
  // overlaps (a rectangle of no size: the cell holding that point), in the
  // layer's pixels (its offset not applied), row by row; appended to `out`.
  // Their number. On levels that are not orthogonal, the cells whose diamond
  // or hexagon the rectangle overlaps.
  int getTilesIn(int slot, float x, float y, float width, float height, Vector<TileHit>& out);
  // The collision shapes of those cells' tiles whose flipped bounds touch the
  // rectangle, appended to `out`; their number. A tile is placed as drawing
  // places it: bottom-left on its cell (its cell's box on levels that are not
  // orthogonal), moved by its tile set's offset; turns of hexagonal levels
  // are not applied to the shapes.
  int getShapesIn(int slot, float x, float y, float width, float height, Vector<ShapeHit>& out);
  // The objects of the object layer in `slot` whose bounds touch the
  // rectangle, or that the point lies on (LayerObject::findObjects and
  // findObjectsAt); appended to `out`, their number.
  int getObjectsIn(int slot, float x, float y, float width, float height, Vector<MapObject*>& out);
  int getObjectsAt(int slot, float x, float y, Vector<MapObject*>& out);
  // The colour of cell grids (LF_CELLGRID) as RGBA: lines along every cell's
  // left and top edges and the layer's right and bottom ones, over its
  // tiles. Half-transparent black at first.
  void setCellGridColor(uint32_t rgba);

  // --- Cells and pixels ---
  // Level pixels are those of renderToImage's picture without its margins:
  // (0, 0) is the top-left corner of the level's box, whatever the
  // orientation. Cell (x, y)'s centre in level pixels; any cell, inside the
  // map or not. True when the cell lies inside the map.
  bool cellToLevel(int cellX, int cellY, float* x, float* y);
  // The cell whose diamond, hexagon or rectangle holds the level pixel (x, y)
  // (a point on an edge belongs to one of the cells meeting there). True when
  // that cell lies inside the map; the cell is given either way. False with
  // nothing given for a point that is not finite.
  bool levelToCell(float x, float y, int* cellX, int* cellY);
  // Target pixels to level pixels and back for a draw at (drawX, drawY), as
  // draw() shows the viewport: level = target - draw position + viewport
  // corner (for layers moving with the camera).
  void screenToLevel(float screenX, float screenY, float* x, float* y, float drawX = 0.0f,
                     float drawY = 0.0f);
  void levelToScreen(float x, float y, float* screenX, float* screenY, float drawX = 0.0f,
                     float drawY = 0.0f);
  // The cell under a target pixel for a draw at (drawX, drawY), and the
  // target pixel of a cell's centre; true when the cell lies inside the map.
  bool screenToCell(float screenX, float screenY, int* cellX, int* cellY, float drawX = 0.0f,
                    float drawY = 0.0f);
  bool cellToScreen(int cellX, int cellY, float* screenX, float* screenY, float drawX = 0.0f,
                    float drawY = 0.0f);

  // --- Viewport, updating and drawing ---
  // The viewport is the camera: the level's rectangle drawn, its corner in
  // level pixels. False, with nothing changed, for a width or height below 1.
  bool setViewport(int x, int y, int width, int height);
  // Any pointer may be null.
  void getViewport(int* x, int* y, int* width, int* height);
  // Advances every updated (LF_UPDATE), unpaused layer with LF_AUTOSCROLL by
  // its speed (a repeating layer's distance wraps within one period; a
  // non-zero maximum offset stops it there), every tile animation by
  // `seconds` (looping, each frame for its own duration; fractions of a
  // millisecond carry over to the next update), then calls the update
  // callbacks of the updated, unpaused layers in slot order. Nothing happens
  // for a time that is not positive and finite.
  void update(double seconds);
  // Draws the viewport onto `target` (0: the default screen, a screen id or an
  // image id) with its top-left corner at (x, y), clipped to the target:
  // the background, then every rendered (LF_RENDER) layer in slot order, each
  // followed by its render callback. A layer is placed at its offset plus its
  // autoscroll distance minus the viewport's corner times its parallax
  // factors (1: moves with the camera, 0: fixed on the target), rounded to
  // whole pixels; repeat-x/y tile it across the viewport; its alpha fades it.
  // Tile layers draw only the cells whose tiles reach into the viewport, with
  // flipped and turned tiles, each tile set's drawing offset, tiles larger than
  // a cell aligned to its bottom-left corner, animated tiles at their current
  // frame; object layers draw their visible tile objects (scaled to their
  // size, flipped, turned about their bottom-left corner). Scaled pieces take
  // the nearest pixel, or on a screen filter linearly for a layer with
  // LF_SMOOTH. On a screen every piece is one textured draw call; on an image
  // the level is composited in software and the image's textures are
  // refreshed once. 0, or -236
  // (unknown kind of target), -1782 (no such screen), -1772 (screen without
  // renderer, or no such image), -1771 (image without pixels), -1535 (no
  // memory for compositing), -502 (a position that is not finite).
  int draw(int target, float x = 0.0f, float y = 0.0f);
  // Renders the whole level onto a new application image (ARGB, for tests
  // and thumbnails): every rendered layer at its offset, without parallax or
  // autoscroll, animated tiles at their current frame, and the background.
  // The image has the map's pixel size (for an engine filled by hand: its
  // largest tile layer's) grown on each side by the furthest any layer's
  // offset reaches there, so that every layer fits; the level's corner then
  // sits at the left and top margins. Object layers' tile objects are drawn
  // when `objects` is true. The image id, or a code of ImageMgr::create, or
  // -246 (nothing to render: no size), -1535 (image too large or no memory).
  int renderToImage(const String& imageName, bool objects = false);
  // Where renderToImage puts the level's corner (cell (0, 0)) in its picture:
  // its left and top margins. Either pointer may be null.
  void getPictureOrigin(int* x, int* y);
  // The pieces (cells, tile objects, copies of layer images) the last draw or
  // renderToImage issued.
  int getDrawCount();

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class TileEngineMgr;
};

}  // namespace Halvex
