#pragma once
// Drawing the tile layers of isometric, staggered and hexagonal levels: the
// cells whose tiles may reach into the clip are found from the clip alone
// (never by a walk over the map), then drawn row by row from the top of the
// level down, as the map editor draws them. Each tile is aligned with its
// bottom-left corner to that of its cell's box (the rectangle around the
// cell's diamond or hexagon) and moved by its tile set's offset. On
// hexagonal levels the diagonal flip turns a tile by 60 degrees and
// TF_ROTATED_HEX by 120, about the tile's centre, after its horizontal and
// vertical flips.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tileengine/detail/map_orientation.h"
#include "tileengine/detail/tile_engine_draw_walk.h"

namespace Halvex::detail {

// An inclusive range of cells along one axis, limited to 0..count - 1 from
// the bounds [lo, hi] given as reals that may be far out.
inline CellRange clampedRange(double lo, double hi, int64_t count) {
  CellRange range;
  lo = std::max(std::floor(lo), 0.0);
  hi = std::min(std::ceil(hi), static_cast<double>(count) - 1.0);
  if (!(lo <= hi)) return range;
  range.first = static_cast<int64_t>(lo);
  range.last = static_cast<int64_t>(hi);
  return range;
}

template <typename Sink>
int32_t drawOrientedTileLayer(TileDrawState& state, const LayerTile& layer, const DrawPlan& plan,
                              Sink& sink) {
  const int32_t mw = layer.mapWidth, mh = layer.mapHeight;
  if (layer.cellWidth <= 0 || layer.cellHeight <= 0 || mw <= 0 || mh <= 0 ||
      layer.cellWidth > kMaxOverhang || layer.cellHeight > kMaxOverhang) {
    return 0;
  }
  if (static_cast<uint64_t>(layer.cells.size()) < static_cast<uint64_t>(mw) * mh) return 0;
  const MapGeometry g = MapGeometry::make(plan.orientation, plan.staggerAxis, plan.staggerIndex,
                                          plan.hexSide, layer.cellWidth, layer.cellHeight, mw, mh);
  if (!g.drawable()) return 0;
  double ox = 0.0, oy = 0.0;
  if (!layerOrigin(layer, plan, ox, oy)) return 0;
  const bool hexagonal = plan.orientation == MO_HEXAGONAL;
  const int32_t boxW = g.boxWidth(), boxH = g.boxHeight();
  const Overhang o = overhangFor(state, boxW, boxH);
  // A tile turned about its centre reaches out by up to half its diagonal.
  const int64_t turn = hexagonal ? int64_t{boxW} + boxH : 0;
  // A cell's tiles can touch the clip only when its anchor (the bottom-left
  // corner of its box) lies strictly within these bounds, in the layer's
  // pixels (the layer's corner is a whole pixel).
  const auto baseX = static_cast<int64_t>(ox), baseY = static_cast<int64_t>(oy);
  const int64_t left = plan.clip.x - baseX - boxW - o.right - turn;
  const int64_t right = plan.clip.x + plan.clip.w - baseX + o.left + turn;
  const int64_t top = plan.clip.y - baseY - o.down - turn;
  const int64_t bottom = plan.clip.y + plan.clip.h - baseY + boxH + o.up + turn;
  const auto across = [&](int64_t x) { return x > left && x < right; };
  const auto down = [&](int64_t y) { return y > top && y < bottom; };

  int32_t drawn = 0;
  uint32_t hint = 0;
  TileFace face;
  const PieceSet* set = nullptr;
  const uint32_t* cells = layer.cells.data();
  // Draws cell (x, y) anchored at (ax, ay).
  auto drawCell = [&](int64_t x, int64_t y, int64_t ax, int64_t ay) {
    const uint32_t raw = cells[y * mw + x];
    const uint32_t gid = raw & TF_GID_MASK;
    if (gid == 0 || !findFace(state, gid, hint, face, set)) return;
    DrawImage& image = state.images[static_cast<std::size_t>(face.image)];
    if (hexagonal && (raw & (TF_FLIP_DIAGONAL | TF_ROTATED_HEX))) {
      const double angle =
          ((raw & TF_FLIP_DIAGONAL) ? 60.0 : 0.0) + ((raw & TF_ROTATED_HEX) ? 120.0 : 0.0);
      const SDL_FRect box{static_cast<float>(baseX + ax + set->offsetX),
                          static_cast<float>(baseY + ay - face.source.h + set->offsetY),
                          static_cast<float>(face.source.w), static_cast<float>(face.source.h)};
      sink.piece(image, face.source, box, raw & (TF_FLIP_HORIZONTAL | TF_FLIP_VERTICAL), angle,
                 SDL_FPoint{box.x + box.w / 2.0f, box.y + box.h / 2.0f});
    } else {
      const uint32_t flips = raw & kFlipBits;
      const int32_t shownHeight = (flips & TF_FLIP_DIAGONAL) ? face.source.w : face.source.h;
      sink.tile(image, face.source, static_cast<int>(baseX + ax + set->offsetX),
                static_cast<int>(baseY + ay - shownHeight + set->offsetY), flips);
    }
    ++drawn;
  };
  // Draws the cells first, first + step, ... up to last of row y whose
  // anchors, `advance` apart from (ax, ay) at first, lie within the bounds.
  auto drawRun = [&](int64_t first, int64_t last, int64_t step, int64_t y, int64_t ax, int64_t ay,
                     int64_t advance) {
    if (!down(ay)) return;
    while (first <= last && !across(ax)) {
      if (ax >= right) return;
      first += step;
      ax += advance;
    }
    for (; first <= last && ax < right; first += step, ax += advance) drawCell(first, y, ax, ay);
  };

  // Conservative ranges of cells from the bounds, each trimmed exactly by the
  // anchors as the rows and runs are walked.
  const double l = static_cast<double>(left), r = static_cast<double>(right);
  const double t = static_cast<double>(top), b = static_cast<double>(bottom);
  if (plan.orientation == MO_ISOMETRIC) {
    // Rows of equal x + y run across the screen; they are drawn from the top
    // down, each from the left. Along a row the anchor moves a cell's width.
    const double halfW = g.tileWidth / 2.0, halfH = g.tileHeight / 2.0;
    const CellRange rows = clampedRange((t - g.tileHeight - 2.0) / halfH - 1.0,
                                        (b - g.tileHeight + 1.0) / halfH + 1.0,
                                        static_cast<int64_t>(mw) + mh - 1);
    const double dFirst = std::max(std::floor((l - static_cast<double>(g.originX)) / halfW), -static_cast<double>(mh));
    const double dLast = std::min(std::ceil((r - static_cast<double>(g.originX)) / halfW) + 4.0, static_cast<double>(mw));
    if (rows.first > rows.last || !(dFirst <= dLast)) return 0;
    const auto d0 = static_cast<int64_t>(dFirst), d1 = static_cast<int64_t>(dLast);
    for (int64_t k = rows.first; k <= rows.last; ++k) {
      // x - y = 2x - k within [d0, d1], x and y = k - x on the map.
      const int64_t xFirst = std::max({(k + d0 + 1) >> 1, int64_t{0}, k - (mh - 1)});
      const int64_t xLast = std::min({(k + d1) >> 1, static_cast<int64_t>(mw) - 1, k});
      if (xFirst > xLast) continue;
      int64_t ax = 0, ay = 0;
      g.anchor(xFirst, k - xFirst, ax, ay);
      if (!down(ay)) continue;
      int64_t x = xFirst;
      while (x <= xLast && ax <= left) ++x, ax += g.tileWidth;
      for (; x <= xLast && ax < right; ++x, ax += g.tileWidth) drawCell(x, k - x, ax, ay);
    }
  } else if (g.staggerX) {
    // Columns every columnWidth; rows every gridHeight + sideY, the moved
    // columns half a row lower. Each row draws its upper columns, then its
    // lower ones.
    const int64_t stepY = g.gridHeight + g.sideY;
    const CellRange cols = clampedRange(l / g.columnWidth - 1.0, r / g.columnWidth + 1.0, mw);
    const CellRange rows = clampedRange((t - g.gridHeight - g.rowHeight) / stepY - 1.0,
                                        (b - g.gridHeight) / stepY + 1.0, mh);
    if (cols.first > cols.last || rows.first > rows.last) return 0;
    for (int64_t y = rows.first; y <= rows.last; ++y) {
      for (int pass = 0; pass < 2; ++pass) {
        int64_t x = cols.first;
        if (g.shifted(x) != (pass == 1)) ++x;
        if (x > cols.last) continue;
        int64_t ax = 0, ay = 0;
        g.anchor(x, y, ax, ay);
        drawRun(x, cols.last, 2, y, ax, ay, 2 * int64_t{g.columnWidth});
      }
    }
  } else {
    // Rows every rowHeight; columns every gridWidth + sideX, the moved rows
    // half a column to the right.
    const int64_t stepX = g.gridWidth + g.sideX;
    const CellRange rows = clampedRange((t - g.gridHeight) / g.rowHeight - 1.0,
                                        (b - g.gridHeight) / g.rowHeight + 1.0, mh);
    const CellRange cols = clampedRange((l - g.columnWidth) / stepX - 1.0, r / stepX + 1.0, mw);
    if (cols.first > cols.last || rows.first > rows.last) return 0;
    for (int64_t y = rows.first; y <= rows.last; ++y) {
      int64_t ax = 0, ay = 0;
      g.anchor(cols.first, y, ax, ay);
      drawRun(cols.first, cols.last, 1, y, ax, ay, stepX);
    }
  }
  return drawn;
}

}  // namespace Halvex::detail
