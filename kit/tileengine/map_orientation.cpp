// The layout of cells in each orientation (detail/map_orientation.h).
#include "tileengine/detail/map_orientation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tileengine/layer.h"
#include "tileengine/tile_engine_pimpl.h"

namespace Halvex::detail {

namespace {

// a / b rounded down, for b > 0.
int64_t floorDiv(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so a negative quotient with a remainder is stepped down by
  // one: a = -3, b = 2 gives q = -1 and remainder -1, so the result is -2.
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Whether (x, y) lies inside or on the convex polygon whose corners run
// clockwise on the screen (y down).
bool insideConvex(const double* px, const double* py, int count, double x, double y) {
  // Each edge's cross product with the point is positive on the inner side of a clockwise outline,
  // so one negative value puts the point outside; a zero, a point on an edge, still counts as
  // inside.
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const double cross = (px[j] - px[i]) * (y - py[i]) - (py[j] - py[i]) * (x - px[i]);
    if (cross < 0.0) return false;
  }
  return true;
}

// Cells further out than this are not looked for.
constexpr double kFarthestCell = 4.0e15;

}  // namespace

// Fills every derived size once from the level's orientation and tile size, so that anchor,
// corners and cellAt share one set of numbers.
MapGeometry MapGeometry::make(int32_t orientation, int32_t staggerAxis, int32_t staggerIndex,
                              int32_t hexSide, int32_t tw, int32_t th, int64_t mw, int64_t mh) {
  MapGeometry g;
  g.orientation = orientation;
  g.staggerX = staggerAxis == SA_X;
  g.staggerEven = staggerIndex == SI_EVEN;
  g.tileWidth = tw;
  g.tileHeight = th;
  g.mapWidth = mw;
  g.mapHeight = mh;
  g.gridWidth = tw;
  g.gridHeight = th;
  if (orientation == MO_ISOMETRIC) {
    // Shifts isometric cells right so the leftmost one starts at x = 0: with mh = 4 and tw = 64,
    // originX is 128, and cell (0, 3) gets left = 128 - 96 - 32 = 0.
    g.originX = mh * tw / 2;
  } else if (orientation == MO_STAGGERED || orientation == MO_HEXAGONAL) {
    const int32_t side = orientation == MO_HEXAGONAL ? hexSide : 0;
    // Rounded down to even so that half a box is a whole pixel: a tile 33 wide lays out as 32.
    g.gridWidth = tw & ~1;
    g.gridHeight = th & ~1;
    g.sideX = g.staggerX ? side : 0;
    g.sideY = g.staggerX ? 0 : side;
    // The part of a box beside the hexagon's flat side. With gridWidth 32 and sideX 16 it is 8,
    // and columns then advance by columnWidth 24, overlapping their neighbours.
    g.sideOffsetX = (g.gridWidth - g.sideX) / 2;
    g.sideOffsetY = (g.gridHeight - g.sideY) / 2;
    g.columnWidth = g.sideOffsetX + g.sideX;
    g.rowHeight = g.sideOffsetY + g.sideY;
  }
  return g;
}

// Besides positive sizes, staggered and hexagonal maps need positive steps between boxes, since
// anchor multiplies by them and cellAt divides by them.
bool MapGeometry::drawable() const {
  if (tileWidth <= 0 || tileHeight <= 0 || mapWidth <= 0 || mapHeight <= 0) return false;
  if (orientation != MO_STAGGERED && orientation != MO_HEXAGONAL) return true;
  if (gridWidth <= 0 || gridHeight <= 0 || columnWidth <= 0 || rowHeight <= 0) return false;
  return staggerX ? gridHeight + sideY > 0 : gridWidth + sideX > 0;
}

// Staggered along y, every other row is shifted by columnWidth: tw = 64 (sideX 0, columnWidth 32)
// with mw = 10 and mh = 5 gives 10 * 64 + 32 = 672.
int64_t MapGeometry::pixelWidth() const {
  switch (orientation) {
    case MO_ISOMETRIC:
      return (mapWidth + mapHeight) * tileWidth / 2;
    case MO_STAGGERED:
    case MO_HEXAGONAL:
      if (staggerX) return mapWidth * columnWidth + sideOffsetX;
      return mapWidth * (gridWidth + sideX) + (mapHeight > 1 ? columnWidth : 0);
    default:
      return mapWidth * tileWidth;
  }
}

int64_t MapGeometry::pixelHeight() const {
  switch (orientation) {
    case MO_ISOMETRIC:
      return (mapWidth + mapHeight) * tileHeight / 2;
    case MO_STAGGERED:
    case MO_HEXAGONAL:
      if (staggerX) return mapHeight * (gridHeight + sideY) + (mapWidth > 1 ? rowHeight : 0);
      return mapHeight * rowHeight + sideOffsetY;
    default:
      return mapHeight * tileHeight;
  }
}

int32_t MapGeometry::boxWidth() const {
  return gridWidth;
}

int32_t MapGeometry::boxHeight() const {
  return gridHeight;
}

// The left and bottom pixel edges of a cell's box. With tw = 64, th = 32 and originX = 128,
// isometric cell (1, 0) gives left 128 and bottom 48. floorDiv keeps the halving consistent for
// cells where x - y is negative.
void MapGeometry::anchor(int64_t x, int64_t y, int64_t& left, int64_t& bottom) const {
  switch (orientation) {
    case MO_ISOMETRIC:
      left = originX + floorDiv((x - y) * tileWidth, 2) - tileWidth / 2;
      bottom = floorDiv((x + y) * tileHeight, 2) + tileHeight + (tileHeight & 1);
      return;
    case MO_STAGGERED:
    case MO_HEXAGONAL:
      if (staggerX) {
        left = x * columnWidth;
        // Columns for which shifted holds sit rowHeight lower than their neighbours.
        bottom = y * (gridHeight + sideY) + (shifted(x) ? rowHeight : 0) + gridHeight;
      } else {
        left = x * (gridWidth + sideX) + (shifted(y) ? columnWidth : 0);
        bottom = y * rowHeight + gridHeight;
      }
      return;
    default:
      left = x * tileWidth;
      bottom = (y + 1) * tileHeight;
  }
}

// Isometric centres are computed in doubles rather than from anchor so that an odd tile size keeps
// its half pixel; cell (1, 0) above has its centre at (160, 32).
void MapGeometry::centre(int64_t x, int64_t y, double& cx, double& cy) const {
  if (orientation == MO_ISOMETRIC) {
    cx = static_cast<double>(originX) + static_cast<double>(x - y) * tileWidth / 2.0;
    cy = static_cast<double>(x + y) * tileHeight / 2.0 + tileHeight / 2.0;
    return;
  }
  int64_t left = 0, bottom = 0;
  anchor(x, y, left, bottom);
  cx = static_cast<double>(left) + gridWidth / 2.0;
  cy = static_cast<double>(bottom) - gridHeight / 2.0;
}

// px and py need room for six values. The corners run clockwise on the screen, the order
// insideConvex and overlaps rely on; the count returned is 4 for a diamond or rectangle and 6 for
// a hexagon.
int MapGeometry::corners(int64_t x, int64_t y, double* px, double* py) const {
  double cx = 0.0, cy = 0.0;
  centre(x, y, cx, cy);
  const double w = gridWidth, h = gridHeight;
  const double left = cx - w / 2.0, top = cy - h / 2.0;
  if (orientation == MO_ISOMETRIC) {
    const double xs[4] = {cx, cx + w / 2.0, cx, cx - w / 2.0};
    const double ys[4] = {top, cy, top + h, cy};
    std::copy(xs, xs + 4, px);
    std::copy(ys, ys + 4, py);
    return 4;
  }
  if (orientation != MO_STAGGERED && orientation != MO_HEXAGONAL) {
    const double xs[4] = {left, left + w, left + w, left};
    const double ys[4] = {top, top, top + h, top + h};
    std::copy(xs, xs + 4, px);
    std::copy(ys, ys + 4, py);
    return 4;
  }
  if (staggerX) {
    // Flat top and bottom, corners at the left and right.
    const double a = left + sideOffsetX, b = a + sideX;
    const double xs[6] = {a, b, left + w, b, a, left};
    const double ys[6] = {top, top, cy, top + h, top + h, cy};
    std::copy(xs, xs + 6, px);
    std::copy(ys, ys + 6, py);
  } else {
    // Corners at the top and bottom, upright sides.
    const double a = top + sideOffsetY, b = a + sideY;
    const double xs[6] = {cx, left + w, left + w, cx, left, left};
    const double ys[6] = {top, a, b, top + h, b, a};
    std::copy(xs, xs + 6, px);
    std::copy(ys, ys + 6, py);
  }
  return 6;
}

// A bounding-box test first, then each edge of the shape is tried as a separating line; the
// rectangle's own axes are already covered by the box test. Shapes that only touch along an edge
// do not overlap.
bool MapGeometry::overlaps(int64_t x, int64_t y, double left, double top, double right,
                           double bottom) const {
  double px[6], py[6];
  const int count = corners(x, y, px, py);
  const double minX = *std::min_element(px, px + count), maxX = *std::max_element(px, px + count);
  const double minY = *std::min_element(py, py + count), maxY = *std::max_element(py, py + count);
  if (!(maxX > left && minX < right && maxY > top && minY < bottom)) return false;
  // Separated when every corner of the rectangle lies outside one edge of
  // the shape (or on it).
  const double cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const double ex = px[j] - px[i], ey = py[j] - py[i];
    // A staggered map's hexagon has sideX or sideY 0, so two of its corners coincide and that edge
    // has no direction to test.
    if (ex == 0.0 && ey == 0.0) continue;
    bool separated = true;
    for (int k = 0; k < 4 && separated; ++k) {
      // A rectangle corner strictly on the inner side of this edge means the edge does not
      // separate the two shapes.
      if (ex * (cy[k] - py[i]) - ey * (cx[k] - px[i]) > 0.0) separated = false;
    }
    if (separated) return false;
  }
  return true;
}

bool MapGeometry::cellAt(double x, double y, int64_t& cx, int64_t& cy) const {
  // Tile sizes are checked again here because cellAt divides by them, and drawable is only
  // consulted for staggered and hexagonal maps.
  if (!std::isfinite(x) || !std::isfinite(y) || tileWidth <= 0 || tileHeight <= 0) return false;
  double fx = 0.0, fy = 0.0;
  if (orientation == MO_ISOMETRIC) {
    const double rx = (x - static_cast<double>(originX)) / tileWidth, ry = y / tileHeight;
    // In tile units relative to the origin, the isometric cell is floor(ry + rx), floor(ry - rx):
    // the point (160, 32) with tw = 64, th = 32 and originX = 128 gives rx = 0.5 and ry = 1, hence
    // cell (1, 0).
    fx = std::floor(ry + rx);
    fy = std::floor(ry - rx);
  } else if (orientation != MO_STAGGERED && orientation != MO_HEXAGONAL) {
    fx = std::floor(x / tileWidth);
    fy = std::floor(y / tileHeight);
  } else {
    if (!drawable()) return false;
    // A first guess from the rows and columns of boxes, then the shapes of
    // the guess and its neighbours decide.
    if (staggerX) {
      fx = std::floor(x / columnWidth);
      fy = std::floor(y / (gridHeight + sideY));
    } else {
      fy = std::floor(y / rowHeight);
      fx = std::floor(x / (gridWidth + sideX));
    }
    // Bounds the guess before the cast to int64_t, keeping that conversion and the neighbour steps
    // of one below in range.
    if (!(std::fabs(fx) < kFarthestCell) || !(std::fabs(fy) < kFarthestCell)) return false;
    const auto gx = static_cast<int64_t>(fx), gy = static_cast<int64_t>(fy);
    double nearest = std::numeric_limits<double>::infinity();
    int64_t bestX = gx, bestY = gy;
    // The true cell lies within one step of the guessed box. Searching the nine candidates row by
    // row, the first shape that holds the point wins, even when a point on a shared edge lies in
    // two.
    for (int64_t j = gy - 1; j <= gy + 1; ++j) {
      for (int64_t i = gx - 1; i <= gx + 1; ++i) {
        double px[6], py[6];
        const int count = corners(i, j, px, py);
        if (insideConvex(px, py, count, x, y)) {
          cx = i;
          cy = j;
          return true;
        }
        // Rounded cell sizes may leave a pixel between shapes: the nearest
        // centre takes it.
        double mx = 0.0, my = 0.0;
        centre(i, j, mx, my);
        const double distance = (mx - x) * (mx - x) + (my - y) * (my - y);
        if (distance < nearest) {
          nearest = distance;
          bestX = i;
          bestY = j;
        }
      }
    }
    cx = bestX;
    cy = bestY;
    return true;
  }
  if (!(std::fabs(fx) < kFarthestCell) || !(std::fabs(fy) < kFarthestCell)) return false;
  cx = static_cast<int64_t>(fx);
  cy = static_cast<int64_t>(fy);
  return true;
}

// The offset of cell (x, y)'s anchor from cell (0, 0)'s; cell (1, 0) in the isometric example
// above gives dx = 32, dy = 16.
void originShift(const MapGeometry& g, int64_t x, int64_t y, double& dx, double& dy) {
  int64_t ax = 0, ay = 0, bx = 0, by = 0;
  g.anchor(x, y, ax, ay);
  g.anchor(0, 0, bx, by);
  dx = static_cast<double>(ax - bx);
  dy = static_cast<double>(ay - by);
}

// When the engine lacks map dimensions, width and height are each taken from whichever tile layer
// reaches farthest in pixels, so the two may come from different layers. With no tile layer every
// size stays 0 and the result is not drawable.
MapGeometry engineGeometry(const TileEngine::PIMPL& p) {
  int32_t tw = p.tileWidth, th = p.tileHeight;
  int64_t mw = p.mapWidth, mh = p.mapHeight;
  if (tw <= 0 || th <= 0 || mw <= 0 || mh <= 0) {
    // An engine filled by hand: its largest tile layer.
    tw = th = 0;
    mw = mh = 0;
    for (const Layer* layer : p.layers) {
      if (!layer || layer->getType() != LT_TILE) continue;
      const auto* tiles = static_cast<const LayerTile*>(layer);
      // The product is taken in int64_t so that wide layers cannot overflow the comparison.
      if (static_cast<int64_t>(tiles->mapWidth) * tiles->cellWidth > mw * tw) {
        mw = tiles->mapWidth;
        tw = tiles->cellWidth;
      }
      if (static_cast<int64_t>(tiles->mapHeight) * tiles->cellHeight > mh * th) {
        mh = tiles->mapHeight;
        th = tiles->cellHeight;
      }
    }
  }
  return MapGeometry::make(p.orientation, p.staggerAxis, p.staggerIndex, p.hexSideLength, tw, th,
                           mw, mh);
}

}  // namespace Halvex::detail
