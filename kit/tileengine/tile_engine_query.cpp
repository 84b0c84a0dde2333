// What games ask of a level: the tile sets' data of the tiles at a cell or in
// an area, their collision shapes, and objects by area.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "tileengine/detail/map_orientation.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"

namespace Halvex {

namespace {

// Cells of one axis the span [from, from + length] reaches: a span of no
// length holds the cell of its point, otherwise an edge only touching a cell
// does not count.
bool cellSpan(double from, double length, int32_t cell, int32_t count, int64_t& first,
              int64_t& last) {
  // Rejects a non-positive cell size or cell count, non-finite input and a negative length.
  if (cell <= 0 || count <= 0 || !std::isfinite(from) || !std::isfinite(length) || length < 0.0) {
    return false;
  }
  const double a = std::floor(from / cell);
  // With cell 16, from 10 and length 22: a = floor(0.625) = 0 and b = ceil(32/16) - 1 = 1. An edge
  // ending exactly on 32 does not reach cell 2.
  const double b = length > 0.0 ? std::ceil((from + length) / cell) - 1.0 : a;
  // Clamps to the map. With from -40, length 10 and cell 16: a = -3 and b = -2, so lo 0 exceeds hi
  // and the span is rejected.
  const double lo = std::max(a, 0.0), hi = std::min(b, static_cast<double>(count) - 1.0);
  if (!(lo <= hi)) return false;
  first = static_cast<int64_t>(lo);
  last = static_cast<int64_t>(hi);
  return true;
}

// The size of the picture a tile shows: the set's tile size for a sheet, its
// own picture's for a collection's tile.
void tileSize(const TileSet& set, int32_t localId, const TileData* data, int32_t& w, int32_t& h) {
  // A size held in the tile's data wins when both sides are positive. Otherwise a collection tile
  // asks its image, and a missing Main, tile or image keeps the set's size.
  w = set.tileWidth;
  h = set.tileHeight;
  if (data && data->width > 0 && data->height > 0) {
    w = data->width;
    h = data->height;
    return;
  }
  if (set.kind != TSK_COLLECTION) return;
  const auto found = set.resources.find(localId);
  Main* main = Main::Current();
  Tile* tile = found != set.resources.end() && main ? main->getTileMgr()->get(found->second) : nullptr;
  Image* image = tile ? main->getImageMgr()->get(tile->getImage()) : nullptr;
  if (image) {
    w = image->getWidth();
    h = image->getHeight();
  }
}

// What getTilesIn does on a level that is not orthogonal: the cells whose
// shapes the rectangle overlaps (a rectangle of no size: the cell holding its
// point), among those around its corners' cells.
int orientedTilesIn(const detail::MapGeometry& g, const LayerTile& tiles, float x, float y,
                    float width, float height, Vector<TileHit>& out, TileEngine& engine) {
  // g.drawable() must hold, which guards the cellAt and overlaps calls below.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      width < 0.0f || height < 0.0f || !g.drawable()) {
    return 0;
  }
  const auto add = [&](int64_t cx, int64_t cy) {
    // Callers pass only cells inside the map, and getTilesIn has already checked that cells holds
    // width*height entries.
    const uint32_t gid = tiles.cells[static_cast<std::size_t>(cy * tiles.mapWidth + cx)];
    // Flag bits alone mark an empty cell. add returns 0 or 1 so that it can be summed.
    if ((gid & TF_GID_MASK) == 0) return 0;
    out.push_back(TileHit{static_cast<int32_t>(cx), static_cast<int32_t>(cy), gid, engine.getTileData(gid)});
    return 1;
  };
  if (width == 0.0f && height == 0.0f) {
    int64_t cx = 0, cy = 0;
    if (!g.cellAt(x, y, cx, cy) || cx < 0 || cy < 0 || cx >= tiles.mapWidth || cy >= tiles.mapHeight) {
      return 0;
    }
    return add(cx, cy);
  }
  const double l = x, t = y, r = static_cast<double>(x) + width, b = static_cast<double>(y) + height;
  int64_t c0 = INT64_MAX, c1 = INT64_MIN, r0 = INT64_MAX, r1 = INT64_MIN;
  for (const auto& [px, py] : {std::pair{l, t}, {r, t}, {l, b}, {r, b}}) {
    int64_t cx = 0, cy = 0;
    // A corner with no cell abandons the whole query with 0 hits.
    if (!g.cellAt(px, py, cx, cy)) return 0;
    c0 = std::min(c0, cx), c1 = std::max(c1, cx), r0 = std::min(r0, cy), r1 = std::max(r1, cy);
  }
  // A cell whose shape the rectangle crosses can lie beyond the corners' cells, so one cell of
  // margin is searched and overlaps() decides.
  c0 = std::max<int64_t>(c0 - 1, 0), r0 = std::max<int64_t>(r0 - 1, 0);
  c1 = std::min<int64_t>(c1 + 1, tiles.mapWidth - 1), r1 = std::min<int64_t>(r1 + 1, tiles.mapHeight - 1);
  int found = 0;
  for (int64_t cy = r0; cy <= r1; ++cy) {
    for (int64_t cx = c0; cx <= c1; ++cx) {
      if (g.overlaps(cx, cy, l, t, r, b)) found += add(cx, cy);
    }
  }
  return found;
}

}  // namespace

TileSet* TileEngine::findTileSet(uint32_t gid, int32_t* localId) {
  // The flip flags are dropped before the lookup. A gid that is only flags means no tile.
  gid &= TF_GID_MASK;
  if (gid == 0) return nullptr;
  // The set with the highest first global id at or below gid.
  TileSet* best = nullptr;
  // Looks for the highest first id at or below gid. With sets starting at 1 and 101, gid 150 picks
  // the second set, with local id 49.
  for (TileSet* set : impl()->tileSets) {
    if (set && set->globalId > 0 && static_cast<uint32_t>(set->globalId) <= gid &&
        (!best || set->globalId > best->globalId)) {
      best = set;
    }
  }
  if (!best) return nullptr;
  const auto local = static_cast<int32_t>(gid - static_cast<uint32_t>(best->globalId));
  // A sheet holds every local id below the larger of its two counts. A collection holds only ids
  // that have a resource. An id past the set's end gives null even though a set matched.
  const bool held = best->kind == TSK_TILESET ? local < std::max(best->tiles, best->sheetTiles)
                                              : best->resources.count(local) != 0;
  if (!held) return nullptr;
  if (localId) *localId = local;
  return best;
}

const TileData* TileEngine::getTileData(uint32_t gid) {
  int32_t local = 0;
  const TileSet* set = findTileSet(gid, &local);
  if (!set) return nullptr;
  // Null when the tile has no data entry.
  const auto found = set->tileData.find(local);
  return found == set->tileData.end() ? nullptr : &found->second;
}

const TileData* TileEngine::getCellData(int slot, int x, int y) {
  // A missing cell reads as 0, which findTileSet maps to null.
  return getTileData(getCell(slot, x, y));
}

int TileEngine::getTilesIn(int slot, float x, float y, float width, float height,
                           Vector<TileHit>& out) {
  const Layer* layer = getLayer(slot);
  if (!layer || layer->getType() != LT_TILE) return 0;
  const auto& tiles = static_cast<const LayerTile&>(*layer);
  // Guards the row-major indexing below. A negative mapHeight counts as 0.
  if (static_cast<uint64_t>(tiles.cells.size()) <
      static_cast<uint64_t>(tiles.mapWidth) * static_cast<uint64_t>(std::max(0, tiles.mapHeight))) {
    return 0;
  }
  const PIMPL& p = *impl();
  // Other layouts match on cell shapes, using this layer's own cell size.
  if (p.orientation != MO_ORTHOGONAL) {
    const detail::MapGeometry g = detail::MapGeometry::make(
        p.orientation, p.staggerAxis, p.staggerIndex, p.hexSideLength, tiles.cellWidth,
        tiles.cellHeight, tiles.mapWidth, tiles.mapHeight);
    return orientedTilesIn(g, tiles, x, y, width, height, out, *this);
  }
  int64_t c0, c1, r0, r1;
  // With 16-pixel cells, x 10 and width 22 covers columns 0 and 1.
  if (!cellSpan(x, width, tiles.cellWidth, tiles.mapWidth, c0, c1) ||
      !cellSpan(y, height, tiles.cellHeight, tiles.mapHeight, r0, r1)) {
    return 0;
  }
  int found = 0;
  // Hits are appended in row-major order, and out is never cleared.
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) {
      const uint32_t gid = tiles.cells[static_cast<std::size_t>(r * tiles.mapWidth + c)];
      if ((gid & TF_GID_MASK) == 0) continue;
      out.push_back(TileHit{static_cast<int32_t>(c), static_cast<int32_t>(r), gid, getTileData(gid)});
      ++found;
    }
  }
  return found;
}

int TileEngine::getShapesIn(int slot, float x, float y, float width, float height,
                            Vector<ShapeHit>& out) {
  const Layer* layer = getLayer(slot);
  // The !(>=) form also rejects NaN sizes.
  if (!layer || layer->getType() != LT_TILE || !std::isfinite(x) || !std::isfinite(y) ||
      !(width >= 0.0f) || !(height >= 0.0f)) {
    return 0;
  }
  const auto& tiles = static_cast<const LayerTile&>(*layer);
  // Tiles larger than their cell, or moved by their set's offset, reach into
  // neighbouring cells: the cells searched grow by the farthest reach.
  int32_t reach = 0;
  // Only sets with tile data can hold shapes. Tiles of 32 pixels with offset (4, -8) reach 32 + 4
  // + 8 = 44.
  for (const TileSet* set : impl()->tileSets) {
    if (!set || set->tileData.empty()) continue;
    int32_t largest = std::max(set->tileWidth, set->tileHeight);
    for (const auto& [local, data] : set->tileData) {
      int32_t w = 0, h = 0;
      tileSize(*set, local, &data, w, h);
      largest = std::max({largest, w, h});
    }
    reach = std::max(reach, largest + std::abs(set->tileOffsetX) + std::abs(set->tileOffsetY));
  }
  const PIMPL& p = *impl();
  const detail::MapGeometry geometry = detail::MapGeometry::make(
      p.orientation, p.staggerAxis, p.staggerIndex, p.hexSideLength, tiles.cellWidth,
      tiles.cellHeight, tiles.mapWidth, tiles.mapHeight);
  Vector<TileHit> cells;
  // Widens the cell search by the reach on every side; exact shape overlap is tested afterwards.
  getTilesIn(slot, x - static_cast<float>(reach), y - static_cast<float>(reach),
             width + 2.0f * static_cast<float>(reach), height + 2.0f * static_cast<float>(reach),
             cells);
  const double ql = x, qt = y, qr = static_cast<double>(x) + width,
               qb = static_cast<double>(y) + height;
  int found = 0;
  for (const TileHit& cell : cells) {
    if (!cell.data || cell.data->shapes.empty()) continue;
    int32_t local = 0;
    // Non-null here, because getTileData found data for this same gid.
    const TileSet* set = findTileSet(cell.gid, &local);
    int32_t w = 0, h = 0;
    tileSize(*set, local, cell.data, w, h);
    const bool diagonal = (cell.gid & TF_FLIP_DIAGONAL) != 0;
    // A diagonal flip swaps the picture's shown width and height.
    const int32_t shownW = diagonal ? h : w, shownH = diagonal ? w : h;
    // The picture's top-left corner on the layer, as drawing places it.
    int64_t anchorX = 0, anchorY = 0;
    geometry.anchor(cell.x, cell.y, anchorX, anchorY);
    const double px = static_cast<double>(anchorX) + set->tileOffsetX;
    // The anchor is the picture's bottom edge, so its top lies shownH above it.
    const double py = static_cast<double>(anchorY) - shownH + set->tileOffsetY;
    for (const MapObject& shape : cell.data->shapes) {
      const ObjectBounds b = objectBounds(shape);
      double l = b.left, t = b.top, r = b.right, d = b.bottom;
      // The diagonal swap comes first and the mirrors follow, within the shown size. With shownW
      // 32, a horizontal flip moves l 4, r 10 to l 22, r 28.
      if (diagonal) std::swap(l, t), std::swap(r, d);
      if (cell.gid & TF_FLIP_HORIZONTAL) {
        const double nl = shownW - r, nr = shownW - l;
        l = nl, r = nr;
      }
      if (cell.gid & TF_FLIP_VERTICAL) {
        const double nt = shownH - d, nd = shownH - t;
        t = nt, d = nd;
      }
      l += px, r += px, t += py, d += py;
      // Only a strict gap rejects a shape, so shapes that just touch the query area count as hits.
      if (l > qr || r < ql || t > qb || d < qt) continue;
      // The hit points at the shape inside the tile set's data rather than holding a copy.
      out.push_back(ShapeHit{cell.x, cell.y, cell.gid, &shape, static_cast<float>(l),
                             static_cast<float>(t), static_cast<float>(r), static_cast<float>(d)});
      ++found;
    }
  }
  return found;
}

int TileEngine::getObjectsIn(int slot, float x, float y, float width, float height,
                             Vector<MapObject*>& out) {
  Layer* layer = getLayer(slot);
  if (!layer || layer->getType() != LT_OBJECT) return 0;
  // Only object layers answer; any other slot gives 0 hits.
  return static_cast<LayerObject*>(layer)->findObjects(x, y, width, height, out);
}

int TileEngine::getObjectsAt(int slot, float x, float y, Vector<MapObject*>& out) {
  Layer* layer = getLayer(slot);
  if (!layer || layer->getType() != LT_OBJECT) return 0;
  return static_cast<LayerObject*>(layer)->findObjectsAt(x, y, out);
}

void TileEngine::setCellGridColor(uint32_t rgba) {
  // Stores the colour only; it is not checked.
  impl()->cellGridColor = rgba;
}

}  // namespace Halvex
