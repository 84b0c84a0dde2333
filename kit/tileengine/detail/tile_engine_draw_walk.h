#pragma once
// The walk over a level's layers that both ways of drawing share: which cells,
// pictures and tile objects are visible, where each one goes and how it is
// flipped. What is done with each piece is the sink's business: a screen sink
// hands it to the renderer, an image sink composites it in software.
//
// A sink provides:
//   void begin(TileDrawState&);   // after the tables were built
//   void end(TileDrawState&);     // puts back what begin changed
//   void fill(uint32_t rgba);     // the background over the clip
//   void rect(const SDL_Rect&, uint32_t rgba);  // a rectangle blended over
//   void layer(int alpha, bool smooth, uint32_t tint);  // for the pieces that
//                                 // follow: alpha 1..255, linear filtering
//                                 // when scaled, tint RGBA (Layer::tint)
//   void tile(DrawImage&, const SDL_Rect& source, int x, int y, uint32_t flips);
//   void piece(DrawImage&, const SDL_Rect& source, const SDL_FRect& box,
//              uint32_t flips, double angle, SDL_FPoint pivot);
// `tile` draws the source unscaled with its displayed top-left corner at x, y;
// `piece` scales it into `box`, then turns it by `angle` degrees clockwise
// about `pivot`. flips are TF_* bits: diagonal first, then horizontal, then
// vertical.
#include <SDL3/SDL_rect.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tileengine/layer.h"
#include "tileengine/detail/tile_engine_draw.h"
#include "tileengine/tile_engine_pimpl.h"

namespace Halvex::detail {

constexpr uint32_t kFlipBits = TF_FLIP_HORIZONTAL | TF_FLIP_VERTICAL | TF_FLIP_DIAGONAL;
// A tile reaching further than this beyond its cell is not searched for.
constexpr int32_t kMaxOverhang = 1 << 16;

// Where and how one draw happens.
struct DrawPlan {
  SDL_Rect clip{};            // target pixels that may change
  float originX = 0.0f;       // target position of the level's (0, 0)
  float originY = 0.0f;
  float cameraX = 0.0f;       // the viewport's corner in the level
  float cameraY = 0.0f;
  bool parallax = true;       // false: every layer moves with the camera
  bool scroll = true;         // add each layer's autoscroll distance
  bool objects = true;        // draw the object layers' tile objects
  bool callbacks = true;      // call the layers' render callbacks
  uint32_t background = 0;    // RGBA, 0 for none
  uint32_t cellGrid = 0;      // RGBA of cell grids
  int32_t renderOrder = 0;    // RO_*
  // How cells are laid out (MO_*, SA_*, SI_*, hexagon side).
  int32_t orientation = 0;
  int32_t staggerAxis = 1, staggerIndex = 0, hexSide = 0;
  // Isometric levels place objects on the diamonds: an object's (x, y), in
  // cell heights along the map's axes, shows at isoOriginX + (x - y) *
  // isoTileWidth / (2 * isoTileHeight), (x + y) / 2.
  double isoOriginX = 0.0;
  int32_t isoTileWidth = 0, isoTileHeight = 0;
};

// Draws a tile layer of a level that is not orthogonal: only the cells whose
// tiles may reach into the clip, in the map editor's order (rows of cells
// from the top of the level down). Defined in tile_engine_draw_orient.h,
// which the drawing files include.
template <typename Sink>
int32_t drawOrientedTileLayer(TileDrawState& state, const LayerTile& layer, const DrawPlan& plan,
                              Sink& sink);

// Resolves the engine's tile sets and image layers into the drawing tables.
// No allocation once the tables have grown to the level's size.
void buildDrawTables(TileEngine::PIMPL& p);

// The index of `image` in the tables, or -1.
int32_t drawImageIndex(const TileDrawState& state, const Image* image);

// The image with that id when it has pixels, or null.
Image* layerImage(int32_t id);

// The face a global id (without its flip bits) shows now, or false when it
// names no drawable tile. `hint` remembers the tile set found last.
bool findFace(const TileDrawState& state, uint32_t gid, uint32_t& hint, TileFace& face,
              const PieceSet*& set);

// How far the tiles of a layer with cells of this size may reach beyond their
// cell on each side.
struct Overhang {
  int32_t left = 0, right = 0, up = 0, down = 0;
};
Overhang overhangFor(const TileDrawState& state, int32_t cellWidth, int32_t cellHeight);

// The inclusive range of cells along one axis whose pieces may touch the clip
// span [from, to), or first > last for none. `origin` is where cell 0 starts.
struct CellRange {
  int64_t first = 0, last = -1;
};
CellRange visibleCells(double origin, int32_t cell, int32_t from, int32_t to, int32_t before,
                       int32_t after, int32_t count, bool repeat);

// A layer's top-left corner on the target, rounded to whole pixels; false for
// a position that is not finite.
bool layerOrigin(const Layer& layer, const DrawPlan& plan, double& x, double& y);

// The viewport's rectangle on a target of `bounds`, with its top-left corner
// at (x, y) rounded; false when nothing of it is on the target.
bool viewportClip(const TileEngine::PIMPL& p, float x, float y, const SDL_Rect& bounds,
                  SDL_Rect& clip);
// The plan of drawing the viewport at (x, y) within `clip`.
DrawPlan viewportPlan(const TileEngine::PIMPL& p, float x, float y, const SDL_Rect& clip);
// Hands the engine's orientation to a plan.
void orientPlan(const TileEngine::PIMPL& p, DrawPlan& plan);

// TileEngine::draw onto an image (tile_engine_draw_image.cpp).
int drawOntoImage(TileEngine::PIMPL& p, int target, float x, float y);

inline int64_t wrapIndex(int64_t index, int64_t count) {
  const int64_t r = index % count;
  return r < 0 ? r + count : r;
}

// Lines along the left and top edge of every cell within the clip, and along
// the layer's right and bottom edges, over its tiles.
template <typename Sink>
void drawCellGrid(const LayerTile& layer, const DrawPlan& plan, double ox, double oy, Sink& sink) {
  const int32_t cw = layer.cellWidth, ch = layer.cellHeight;
  const bool repeatX = (layer.flags & LF_REPEAT_X) != 0;
  const bool repeatY = (layer.flags & LF_REPEAT_Y) != 0;
  const CellRange cols = visibleCells(ox, cw, plan.clip.x, plan.clip.x + plan.clip.w, 0, 1,
                                      layer.mapWidth + (repeatX ? 0 : 1), repeatX);
  const CellRange rows = visibleCells(oy, ch, plan.clip.y, plan.clip.y + plan.clip.h, 0, 1,
                                      layer.mapHeight + (repeatY ? 0 : 1), repeatY);
  if (cols.first > cols.last || rows.first > rows.last) return;
  // The lines span the layer, or the clip where the layer repeats.
  const double left = repeatX ? plan.clip.x : std::max<double>(plan.clip.x, ox);
  const double right = repeatX ? plan.clip.x + plan.clip.w
                               : std::min<double>(plan.clip.x + plan.clip.w,
                                                  ox + static_cast<double>(layer.mapWidth) * cw + 1);
  const double top = repeatY ? plan.clip.y : std::max<double>(plan.clip.y, oy);
  const double bottom = repeatY ? plan.clip.y + plan.clip.h
                                : std::min<double>(plan.clip.y + plan.clip.h,
                                                   oy + static_cast<double>(layer.mapHeight) * ch + 1);
  if (!(left < right) || !(top < bottom)) return;
  for (int64_t c = cols.first; c <= cols.last; ++c) {
    const double x = ox + static_cast<double>(c) * cw;
    sink.rect(SDL_Rect{static_cast<int>(x), static_cast<int>(top), 1, static_cast<int>(bottom - top)},
              plan.cellGrid);
  }
  for (int64_t r = rows.first; r <= rows.last; ++r) {
    const double y = oy + static_cast<double>(r) * ch;
    sink.rect(SDL_Rect{static_cast<int>(left), static_cast<int>(y), static_cast<int>(right - left), 1},
              plan.cellGrid);
  }
}

template <typename Sink>
int32_t drawTileLayer(TileDrawState& state, const LayerTile& layer, const DrawPlan& plan,
                      Sink& sink) {
  const int32_t cw = layer.cellWidth, ch = layer.cellHeight;
  const int32_t mw = layer.mapWidth, mh = layer.mapHeight;
  // Cells beyond kMaxOverhang pixels are no real level's; refusing them keeps
  // every position the walk computes within an int.
  if (cw <= 0 || ch <= 0 || mw <= 0 || mh <= 0 || cw > kMaxOverhang || ch > kMaxOverhang) return 0;
  if (static_cast<uint64_t>(layer.cells.size()) < static_cast<uint64_t>(mw) * mh) return 0;
  double ox = 0.0, oy = 0.0;
  if (!layerOrigin(layer, plan, ox, oy)) return 0;
  const bool repeatX = (layer.flags & LF_REPEAT_X) != 0;
  const bool repeatY = (layer.flags & LF_REPEAT_Y) != 0;
  const Overhang o = overhangFor(state, cw, ch);
  const CellRange cols =
      visibleCells(ox, cw, plan.clip.x, plan.clip.x + plan.clip.w, o.left, o.right, mw, repeatX);
  const CellRange rows =
      visibleCells(oy, ch, plan.clip.y, plan.clip.y + plan.clip.h, o.up, o.down, mh, repeatY);
  if (cols.first > cols.last || rows.first > rows.last) return 0;
  // Positions are taken relative to the first visible cell, which lies near
  // the clip, so they stay small whatever the origin was.
  const int64_t baseX = static_cast<int64_t>(std::floor(ox + static_cast<double>(cols.first) * cw));
  const int64_t baseY = static_cast<int64_t>(std::floor(oy + static_cast<double>(rows.first) * ch));

  int32_t drawn = 0;
  uint32_t hint = 0;
  TileFace face;
  const PieceSet* set = nullptr;
  const uint32_t* cells = layer.cells.data();
  // The render order picks the direction along rows and of the rows.
  const bool up = plan.renderOrder == 1 || plan.renderOrder == 3;
  const bool left = plan.renderOrder == 2 || plan.renderOrder == 3;
  const int64_t rowCount = rows.last - rows.first + 1, columnCount = cols.last - cols.first + 1;
  for (int64_t i = 0; i < rowCount; ++i) {
    const int64_t r = up ? rows.last - i : rows.first + i;
    const int64_t mapRow = repeatY ? wrapIndex(r, mh) : r;
    const uint32_t* row = cells + mapRow * mw;
    const int64_t cellBottom = baseY + (r - rows.first + 1) * ch;
    for (int64_t j = 0; j < columnCount; ++j) {
      const int64_t c = left ? cols.last - j : cols.first + j;
      const uint32_t raw = row[repeatX ? wrapIndex(c, mw) : c];
      const uint32_t gid = raw & TF_GID_MASK;
      if (gid == 0 || !findFace(state, gid, hint, face, set)) continue;
      const uint32_t flips = raw & kFlipBits;
      const int32_t shownHeight = (flips & TF_FLIP_DIAGONAL) ? face.source.w : face.source.h;
      const int64_t x = baseX + (c - cols.first) * cw + set->offsetX;
      const int64_t y = cellBottom - shownHeight + set->offsetY;
      sink.tile(state.images[static_cast<std::size_t>(face.image)], face.source,
                static_cast<int>(x), static_cast<int>(y), flips);
      ++drawn;
    }
  }
  if (layer.flags & LF_CELLGRID) drawCellGrid(layer, plan, ox, oy, sink);
  return drawn;
}

template <typename Sink>
int32_t drawImageLayer(TileDrawState& state, const LayerImage& layer, Image* image,
                       const DrawPlan& plan, Sink& sink) {
  const int32_t index = drawImageIndex(state, image);
  if (index < 0) return 0;
  DrawImage& drawImage = state.images[static_cast<std::size_t>(index)];
  if (!drawImage.surface) return 0;
  const int32_t w = drawImage.surface->w, h = drawImage.surface->h;
  if (w <= 0 || h <= 0) return 0;
  double ox = 0.0, oy = 0.0;
  if (!layerOrigin(layer, plan, ox, oy)) return 0;
  const CellRange cols = visibleCells(ox, w, plan.clip.x, plan.clip.x + plan.clip.w, 0, 0, 1,
                                      (layer.flags & LF_REPEAT_X) != 0);
  const CellRange rows = visibleCells(oy, h, plan.clip.y, plan.clip.y + plan.clip.h, 0, 0, 1,
                                      (layer.flags & LF_REPEAT_Y) != 0);
  if (cols.first > cols.last || rows.first > rows.last) return 0;
  const int64_t baseX = static_cast<int64_t>(std::floor(ox + static_cast<double>(cols.first) * w));
  const int64_t baseY = static_cast<int64_t>(std::floor(oy + static_cast<double>(rows.first) * h));
  const SDL_Rect source{0, 0, w, h};
  int32_t drawn = 0;
  for (int64_t r = rows.first; r <= rows.last; ++r) {
    for (int64_t c = cols.first; c <= cols.last; ++c) {
      sink.tile(drawImage, source, static_cast<int>(baseX + (c - cols.first) * w),
                static_cast<int>(baseY + (r - rows.first) * h), 0);
      ++drawn;
    }
  }
  return drawn;
}

template <typename Sink>
int32_t drawTileObjects(TileDrawState& state, const LayerObject& layer, const DrawPlan& plan,
                        Sink& sink) {
  double ox = 0.0, oy = 0.0;
  if (!layerOrigin(layer, plan, ox, oy)) return 0;
  int32_t drawn = 0;
  uint32_t hint = 0;
  TileFace face;
  const PieceSet* set = nullptr;
  for (const MapObject* object : layer.objects) {
    if (!object || !object->visible || object->shape != OS_TILE) continue;
    const uint32_t gid = object->gid & TF_GID_MASK;
    if (gid == 0 || !findFace(state, gid, hint, face, set)) continue;
    const uint32_t flips = object->gid & kFlipBits;
    const bool diagonal = (flips & TF_FLIP_DIAGONAL) != 0;
    const double w = object->width > 0.0f ? object->width : (diagonal ? face.source.h : face.source.w);
    const double h =
        object->height > 0.0f ? object->height : (diagonal ? face.source.w : face.source.h);
    // The object's position names a point of its picture (its tile set's
    // alignment, unless said otherwise the bottom-left corner, or on an
    // isometric level the middle of the bottom edge); the pivot of its
    // rotation is that point.
    double objectX = object->x, objectY = object->y;
    int32_t alignX = set->alignX;
    if (plan.orientation == MO_ISOMETRIC && plan.isoTileHeight > 0) {
      objectX = plan.isoOriginX + static_cast<double>(object->x - object->y) * plan.isoTileWidth /
                                      (2.0 * plan.isoTileHeight);
      objectY = static_cast<double>(object->x + object->y) / 2.0;
      if (!set->alignGiven) alignX = 1;
    }
    const double anchorX = ox + objectX + set->offsetX, anchorY = oy + objectY + set->offsetY;
    const double px = anchorX - w * alignX / 2.0, py = anchorY + h * (2 - set->alignY) / 2.0;
    const double angle = object->rotation;
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(w) || !std::isfinite(h) ||
        !std::isfinite(angle)) {
      continue;
    }
    // Anything turned about its anchor stays within its diagonal of it.
    const double reach = angle != 0.0 ? std::hypot(w, h) : 0.0;
    const double left = angle != 0.0 ? anchorX - reach : px;
    const double right = angle != 0.0 ? anchorX + reach : px + w;
    const double top = angle != 0.0 ? anchorY - reach : py - h;
    const double bottom = angle != 0.0 ? anchorY + reach : py;
    if (right <= plan.clip.x || left >= plan.clip.x + plan.clip.w || bottom <= plan.clip.y ||
        top >= plan.clip.y + plan.clip.h) {
      continue;
    }
    const SDL_FRect box{static_cast<float>(px), static_cast<float>(py - h), static_cast<float>(w),
                        static_cast<float>(h)};
    sink.piece(state.images[static_cast<std::size_t>(face.image)], face.source, box, flips, angle,
               SDL_FPoint{static_cast<float>(anchorX), static_cast<float>(anchorY)});
    ++drawn;
  }
  return drawn;
}

// Draws the background and every rendered layer in slot order; the number of
// pieces drawn.
template <typename Sink>
int32_t walkLayers(TileEngine::PIMPL& p, const DrawPlan& plan, Sink& sink) {
  TileDrawState& state = p.drawing;
  buildDrawTables(p);
  sink.begin(state);
  if (plan.background != 0) sink.fill(plan.background);
  int32_t drawn = 0;
  // Slots are read again on every turn: a render callback may change them.
  for (std::size_t slot = 0; slot < p.layers.size(); ++slot) {
    Layer* layer = p.layers[slot];
    if (!layer || !(layer->flags & LF_RENDER)) continue;
    const int alpha = std::clamp(layer->alpha, 0, 255);
    if (alpha > 0) {
      sink.layer(alpha, (layer->flags & LF_SMOOTH) != 0, layer->tint);
      switch (layer->getType()) {
        case LT_TILE:
          if (plan.orientation == MO_ORTHOGONAL) {
            drawn += drawTileLayer(state, static_cast<const LayerTile&>(*layer), plan, sink);
          } else {
            drawn += drawOrientedTileLayer(state, static_cast<const LayerTile&>(*layer), plan, sink);
          }
          break;
        case LT_IMAGE: {
          const auto& imageLayer = static_cast<const LayerImage&>(*layer);
          if (Image* image = layerImage(imageLayer.image)) {
            drawn += drawImageLayer(state, imageLayer, image, plan, sink);
          }
          break;
        }
        case LT_OBJECT:
          if (plan.objects) {
            drawn += drawTileObjects(state, static_cast<const LayerObject&>(*layer), plan, sink);
          }
          break;
        default:
          break;
      }
    }
    if (plan.callbacks && layer->render) {
      layer->render(*layer, layer->callbackData);
      // The callback may have changed tile sets or images: resolve them again.
      sink.end(state);
      buildDrawTables(p);
      sink.begin(state);
    }
  }
  sink.end(state);
  state.lastDrawCount = drawn;
  return drawn;
}

}  // namespace Halvex::detail
