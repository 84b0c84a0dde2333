// The level's orientation, and the conversions between cells, level pixels
// and target pixels that it decides.
#include <cmath>
#include <cstdint>

#include "tileengine/detail/map_orientation.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"

namespace Halvex {

namespace {

// The largest hexagon side, as the largest tile.
constexpr int kMaxHexSide = 16384;

// Lets the conversions below give 0 or false instead of a truncated value when a 64-bit result
// does not fit an int.
bool fitsInt(int64_t value) {
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

bool TileEngine::setOrientation(int orientation, int staggerAxis, int staggerIndex,
                                int hexSideLength) {
  // Either all four settings are accepted or none is changed. The checks rely on each MO_, SA_ and
  // SI_ family being a contiguous range.
  if (orientation < MO_ORTHOGONAL || orientation > MO_HEXAGONAL || staggerAxis < SA_X ||
      staggerAxis > SA_Y || staggerIndex < SI_ODD || staggerIndex > SI_EVEN || hexSideLength < 0 ||
      hexSideLength > kMaxHexSide) {
    return false;
  }
  PIMPL& p = *impl();
  p.orientation = orientation;
  p.staggerAxis = staggerAxis;
  p.staggerIndex = staggerIndex;
  p.hexSideLength = hexSideLength;
  return true;
}

int TileEngine::getOrientation() {
  return impl()->orientation;
}

int TileEngine::getStaggerAxis() {
  return impl()->staggerAxis;
}

int TileEngine::getStaggerIndex() {
  return impl()->staggerIndex;
}

int TileEngine::getHexSideLength() {
  return impl()->hexSideLength;
}

void TileEngine::getLevelSize(int* width, int* height) {
  const detail::MapGeometry g = detail::engineGeometry(*impl());
  // Any zero tile or map dimension makes the size 0. A pixel size that overflows int also reports
  // 0.
  const bool laid = g.tileWidth > 0 && g.tileHeight > 0 && g.mapWidth > 0 && g.mapHeight > 0;
  const int64_t w = laid ? g.pixelWidth() : 0, h = laid ? g.pixelHeight() : 0;
  if (width) *width = fitsInt(w) ? static_cast<int>(w) : 0;
  if (height) *height = fitsInt(h) ? static_cast<int>(h) : 0;
}

bool TileEngine::cellToLevel(int cellX, int cellY, float* x, float* y) {
  const detail::MapGeometry g = detail::engineGeometry(*impl());
  double cx = 0.0, cy = 0.0;
  // The centre is written even for a cell outside the map; only the return value tells whether the
  // cell exists. With mapWidth 10, cell (10, 0) is given a position but returns false.
  g.centre(cellX, cellY, cx, cy);
  if (x) *x = static_cast<float>(cx);
  if (y) *y = static_cast<float>(cy);
  return cellX >= 0 && cellY >= 0 && cellX < g.mapWidth && cellY < g.mapHeight;
}

bool TileEngine::levelToCell(float x, float y, int* cellX, int* cellY) {
  const detail::MapGeometry g = detail::engineGeometry(*impl());
  int64_t cx = 0, cy = 0;
  // When cellAt fails or a result does not fit an int, the outputs are left untouched. A cell
  // outside the map is still written, but the call returns false.
  if (!g.cellAt(x, y, cx, cy) || !fitsInt(cx) || !fitsInt(cy)) return false;
  if (cellX) *cellX = static_cast<int>(cx);
  if (cellY) *cellY = static_cast<int>(cy);
  return cx >= 0 && cy >= 0 && cx < g.mapWidth && cy < g.mapHeight;
}

void TileEngine::screenToLevel(float screenX, float screenY, float* x, float* y, float drawX,
                               float drawY) {
  // draw() puts the viewport's corner at the draw position rounded to whole
  // pixels.
  const PIMPL& p = *impl();
  // With drawX 10.6, the corner is at floor(11.1) = 11. For screenX 50 and viewportX 100, x = 50 -
  // 11 + 100 = 139.
  if (x) *x = screenX - std::floor(drawX + 0.5f) + static_cast<float>(p.viewportX);
  if (y) *y = screenY - std::floor(drawY + 0.5f) + static_cast<float>(p.viewportY);
}

void TileEngine::levelToScreen(float x, float y, float* screenX, float* screenY, float drawX,
                               float drawY) {
  const PIMPL& p = *impl();
  // Exactly undoes screenToLevel with the same rounding, so a round trip comes back to its input
  // up to float error.
  if (screenX) *screenX = x + std::floor(drawX + 0.5f) - static_cast<float>(p.viewportX);
  if (screenY) *screenY = y + std::floor(drawY + 0.5f) - static_cast<float>(p.viewportY);
}

bool TileEngine::screenToCell(float screenX, float screenY, int* cellX, int* cellY, float drawX,
                              float drawY) {
  float x = 0.0f, y = 0.0f;
  screenToLevel(screenX, screenY, &x, &y, drawX, drawY);
  return levelToCell(x, y, cellX, cellY);
}

bool TileEngine::cellToScreen(int cellX, int cellY, float* screenX, float* screenY, float drawX,
                              float drawY) {
  float x = 0.0f, y = 0.0f;
  // The screen position is written even when the cell is outside the map, matching cellToLevel.
  const bool inside = cellToLevel(cellX, cellY, &x, &y);
  levelToScreen(x, y, screenX, screenY, drawX, drawY);
  return inside;
}

}  // namespace Halvex
