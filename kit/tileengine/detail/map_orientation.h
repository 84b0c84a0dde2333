#pragma once
// Where a level's orientation puts its cells: the box around each cell's
// rectangle, diamond or hexagon in level pixels, the point its tiles are
// anchored at, the level's pixel size, and the cell holding a pixel.
//
// Staggered and hexagonal levels are laid out on cell sizes rounded down to
// even, so that half a cell is a whole number of pixels; a staggered level is
// a hexagonal one whose sides have no length. Isometric levels keep their
// cell size: with an odd one, positions are rounded down to whole pixels
// (a tile's bottom edge on an odd cell height sits one pixel lower, as the
// map editor draws it).
#include <cstdint>

#include "tileengine/tile_engine.h"

namespace Halvex::detail {

struct MapGeometry {
  int32_t orientation = 0;  // MO_*
  bool staggerX = false;    // stagger axis x: columns move, else rows
  bool staggerEven = false; // even rows or columns move, else odd ones
  int32_t tileWidth = 0, tileHeight = 0;  // the cell size as given
  int64_t mapWidth = 0, mapHeight = 0;    // in cells
  // Staggered and hexagonal: the cell size rounded down to even; the length
  // of the sides along the stagger axis (sideX or sideY, the other 0); how
  // far a hexagon's corner lies in from its box; the step between moved and
  // unmoved columns (columnWidth) or rows (rowHeight).
  int32_t gridWidth = 0, gridHeight = 0;
  int32_t sideX = 0, sideY = 0, sideOffsetX = 0, sideOffsetY = 0;
  int32_t columnWidth = 0, rowHeight = 0;
  // Isometric: x of cell (0, 0)'s top corner.
  int64_t originX = 0;

  // The geometry of an orientation (MO_*, SA_*, SI_*) for cells of tw x th
  // pixels on a map of mw x mh cells.
  static MapGeometry make(int32_t orientation, int32_t staggerAxis, int32_t staggerIndex,
                          int32_t hexSide, int32_t tw, int32_t th, int64_t mw, int64_t mh);

  // Whether cells have a size that lays anything out.
  bool drawable() const;
  // The level's size in pixels.
  int64_t pixelWidth() const;
  int64_t pixelHeight() const;
  // Whether row y (axis y) or column x (axis x) is moved by half a cell.
  bool shifted(int64_t index) const { return ((index & 1) != 0) != staggerEven; }
  // The size of a cell's box: what a tile is aligned to.
  int32_t boxWidth() const;
  int32_t boxHeight() const;
  // A cell's tiles are drawn with their bottom-left corner here (before the
  // tile set's offset), in whole level pixels.
  void anchor(int64_t x, int64_t y, int64_t& left, int64_t& bottom) const;
  // A cell's centre in level pixels.
  void centre(int64_t x, int64_t y, double& cx, double& cy) const;
  // The corners of a cell's shape, clockwise from the top or top-left one;
  // their number (4 or 6).
  int corners(int64_t x, int64_t y, double* px, double* py) const;
  // Whether a cell's shape and the rectangle [left, right] x [top, bottom]
  // share more than an edge.
  bool overlaps(int64_t x, int64_t y, double left, double top, double right, double bottom) const;
  // The cell whose shape holds the level pixel (x, y); false for a point
  // that is not finite or too far out to name a cell.
  bool cellAt(double x, double y, int64_t& cx, int64_t& cy) const;
};

// How far cell (x, y)'s tiles lie from cell (0, 0)'s, in pixels: the move
// to an infinite map's box whose corner is that cell.
void originShift(const MapGeometry& g, int64_t x, int64_t y, double& dx, double& dy);

// The geometry of an engine's level, with the map size of the level (or of
// the largest tile layer for an engine filled by hand).
MapGeometry engineGeometry(const TileEngine::PIMPL& p);

}  // namespace Halvex::detail
