// Drawing a level: the tables of tile faces resolved once per draw, the
// geometry of visible cells, and drawing onto a screen with its renderer.
#include <algorithm>
#include <cmath>
#include <new>

#include "config/screen.h"
#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/texture_upload.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "tileengine/tile_engine.h"
#include "tileengine/detail/map_orientation.h"
#include "tileengine/detail/tile_engine_draw_orient.h"
#include "tileengine/detail/tile_engine_draw_walk.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"

namespace Halvex {

namespace detail {

namespace {

// Layers further away than this are not drawn: their pixel positions would
// lose the precision cell arithmetic needs.
constexpr double kFarthest = 1099511627776.0;  // 2^40

// Follows the chain from local id to resource, to the kit tile registered under it, to that tile's
// image. Null when any link is missing or the image has no pixels.
Image* tileImage(TileMgr& tiles, ImageMgr& images, const TileSet& set, int32_t localId) {
  const auto found = set.resources.find(localId);
  if (found == set.resources.end()) return nullptr;
  Tile* tile = tiles.get(found->second);
  if (!tile) return nullptr;
  Image* image = images.get(tile->getImage());
  return image && image->getSurface() ? image : nullptr;
}

// A multiplicative hash of the image's address, with its low four bits dropped and the result
// masked to the table. The mask needs the table's size to be a power of two, which addImage keeps
// by sizing the table to 16 or to double its size.
std::size_t imageSlot(const TileDrawState& state, const Image* image) {
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image));
  return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) &
         (state.imageTable.size() - 1);
}

void placeImage(TileDrawState& state, const Image* image, int32_t index) {
  std::size_t slot = imageSlot(state, image);
  while (state.imageTable[slot].image) slot = (slot + 1) & (state.imageTable.size() - 1);
  state.imageTable[slot] = {image, index};
}

int32_t addImage(TileDrawState& state, Image* image) {
  // An image already listed keeps its first index, so each image appears once in state.images.
  const int32_t known = drawImageIndex(state, image);
  if (known >= 0) return known;
  DrawImage entry;
  entry.image = image;
  entry.surface = image->getSurface();
  state.images.push_back(entry);
  const auto index = static_cast<int32_t>(state.images.size() - 1);
  // The first image meets an empty table (2 > 0) and gets 16 slots. With 16 slots, the ninth image
  // (18 > 16) grows the table to 32 and places all nine again.
  if (state.images.size() * 2 > state.imageTable.size()) {
    // Grown to twice the images, and every image placed again.
    state.imageTable.assign(std::max<std::size_t>(16, state.imageTable.size() * 2), {});
    for (std::size_t i = 0; i < state.images.size(); ++i) {
      placeImage(state, state.images[i].image, static_cast<int32_t>(i));
    }
  } else {
    placeImage(state, image, index);
  }
  return index;
}

TileFace sheetFace(const PieceSet& set, uint32_t localId) {
  // The row by multiplying with the inverse, off by at most one and put
  // right: every visible cell passes here, and a division costs more than
  // the rest of finding its face.
  const int64_t columns = set.columns;
  // Example: 8 columns, inverse 0.125, local id 19 give row 2 and column 3. The source then starts
  // at margin + 3 * (tileWidth + spacing) across and margin + 2 * (tileHeight + spacing) down.
  int64_t row = static_cast<int64_t>(static_cast<double>(localId) * set.columnsInverse);
  int64_t column = static_cast<int64_t>(localId) - row * columns;
  if (column < 0) {
    --row;
    column += columns;
  } else if (column >= columns) {
    ++row;
    column -= columns;
  }
  return TileFace{set.image,
                  SDL_Rect{set.margin + static_cast<int>(column) * (set.tileWidth + set.spacing),
                           set.margin + static_cast<int>(row) * (set.tileHeight + set.spacing),
                           set.tileWidth, set.tileHeight}};
}

// How many tiles of `size` fit along `length` of a sheet: the first after the
// margin, the others each `spacing` after the one before.
int32_t tilesAlong(int32_t length, int32_t size, int32_t margin, int32_t spacing) {
  // Adding one spacing to the room counts the last tile, which needs none after it. Example:
  // length 100, size 16, margin 2, spacing 1 give room 99 and 99 / 17 = 5 tiles, the last ending
  // at 86; a sixth would end at 103.
  const int64_t room = static_cast<int64_t>(length) - margin + spacing;
  return room > 0 ? static_cast<int32_t>(room / (static_cast<int64_t>(size) + spacing)) : 0;
}

// The piece with that local id among a set's pieces, or null.
template <typename Piece>
Piece* findPiece(Piece* pieces, const PieceSet& set, uint32_t localId) {
  Piece* first = pieces + set.pieceStart;
  Piece* last = first + set.pieceCount;
  // Binary search, so the set's pieces must already be sorted by local id; buildDrawTables sorts
  // them before any lookup.
  Piece* at = std::lower_bound(first, last, localId, [](const TilePiece& piece, uint32_t id) {
    return static_cast<uint32_t>(piece.localId) < id;
  });
  return at != last && static_cast<uint32_t>(at->localId) == localId ? at : nullptr;
}

// TOA_* as halves of the picture from its left and top.
void alignment(int32_t value, int32_t& x, int32_t& y) {
  if (value < TOA_TOP_LEFT || value > TOA_BOTTOM_RIGHT) {
    x = 0, y = 2;  // bottom-left
    return;
  }
  // Example: TOA_TOP_LEFT + 5 is index 5, which gives x 2 and y 1: the right edge, halfway down.
  const int32_t index = value - TOA_TOP_LEFT;  // rows of three: top, middle, bottom
  x = index % 3;
  y = index / 3;
}

int32_t clampOffset(int32_t value) {
  // Keeps a tile set's offset within kMaxOverhang either way, so the overhangs derived from it
  // stay bounded.
  return std::clamp(value, -kMaxOverhang, kMaxOverhang);
}

// The frame an animation shows now, or -1.
int32_t currentFrame(const TileAnimation& animation) {
  if (animation.frames.empty()) return -1;
  const auto frames = static_cast<int32_t>(animation.frames.size());
  // A current index out of range shows the first frame. The value returned is that frame's entry,
  // not its index.
  const int32_t current = animation.current >= 0 && animation.current < frames ? animation.current : 0;
  return animation.frames[static_cast<std::size_t>(current)];
}

void addSheet(TileDrawState& state, PieceSet& set, const TileSet& tileSet, TileMgr& tiles,
              ImageMgr& images) {
  // A sheet's one image is the one registered as local id 0; without it the set keeps its default
  // layout and gets no pieces.
  Image* image = tileImage(tiles, images, tileSet, 0);
  if (!image) return;
  int tileWidth = tileSet.tileWidth, tileHeight = tileSet.tileHeight;
  if (tileWidth <= 0 || tileHeight <= 0) {
    // A tile set without its own tile size takes the cell size of that same tile, which tileImage
    // has just found.
    tiles.get(tileSet.resources.find(0)->second)->getCellSize(&tileWidth, &tileHeight);
  }
  if (tileWidth <= 0 || tileHeight <= 0) return;
  set.image = addImage(state, image);
  const SDL_Surface* surface = state.images[static_cast<std::size_t>(set.image)].surface;
  set.tileWidth = tileWidth;
  set.tileHeight = tileHeight;
  set.margin = std::max(0, tileSet.margin);
  set.spacing = std::max(0, tileSet.spacing);
  // The layout follows the image: every face lies inside it.
  set.columns = tilesAlong(surface->w, tileWidth, set.margin, set.spacing);
  set.columnsInverse = set.columns > 0 ? 1.0 / set.columns : 0.0;
  const int32_t rows = tilesAlong(surface->h, tileHeight, set.margin, set.spacing);
  // count bounds the local ids the sheet can show: 8 columns by 4 rows allow ids 0 to 31.
  set.count = static_cast<uint32_t>(set.columns) * static_cast<uint32_t>(rows);
  set.largest = std::max(tileWidth, tileHeight);
  // Only animated tiles become pieces, each with its own face and the face of its current frame;
  // findFace computes other ids' faces with sheetFace. A frame outside the sheet leaves the
  // piece's shown face as constructed.
  for (const auto& [localId, animation] : tileSet.animations) {
    if (localId < 0 || static_cast<uint32_t>(localId) >= set.count) continue;
    TilePiece piece;
    piece.localId = localId;
    piece.own = sheetFace(set, static_cast<uint32_t>(localId));
    const int32_t frame = currentFrame(animation);
    if (frame >= 0 && static_cast<uint32_t>(frame) < set.count) {
      piece.shown = sheetFace(set, static_cast<uint32_t>(frame));
    }
    state.pieces.push_back(piece);
  }
}

void addCollection(TileDrawState& state, PieceSet& set, const TileSet& tileSet, TileMgr& tiles,
                   ImageMgr& images) {
  set.sheet = false;
  // Every resource with a non-negative local id and an image becomes a piece showing its whole
  // image. count ends one past the highest such id, and largest holds the greatest image side,
  // which overhangFor uses.
  for (const auto& resource : tileSet.resources) {
    if (resource.first < 0) continue;
    Image* image = tileImage(tiles, images, tileSet, resource.first);
    if (!image) continue;
    TilePiece piece;
    piece.localId = resource.first;
    piece.own.image = addImage(state, image);
    const SDL_Surface* surface = state.images[static_cast<std::size_t>(piece.own.image)].surface;
    piece.own.source = SDL_Rect{0, 0, surface->w, surface->h};
    piece.shown = piece.own;
    state.pieces.push_back(piece);
    set.count = std::max(set.count, static_cast<uint32_t>(resource.first) + 1);
    set.largest = std::max({set.largest, surface->w, surface->h});
  }
}

}  // namespace

int32_t drawImageIndex(const TileDrawState& state, const Image* image) {
  // Probes from the image's hash slot until it finds the image or an empty slot. Returns -1 for a
  // null image, an empty table or an image not listed.
  if (state.imageTable.empty() || !image) return -1;
  for (std::size_t slot = imageSlot(state, image);; slot = (slot + 1) & (state.imageTable.size() - 1)) {
    const TileDrawState::ImageSlot& held = state.imageTable[slot];
    if (held.image == image) return held.index;
    if (!held.image) return -1;
  }
}

Image* layerImage(int32_t id) {
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  Image* image = images ? images->get(id) : nullptr;
  return image && image->getSurface() ? image : nullptr;
}

void buildDrawTables(TileEngine::PIMPL& p) {
  TileDrawState& state = p.drawing;
  state.images.clear();
  // The table is emptied but keeps its size, so addImage only ever grows it.
  std::fill(state.imageTable.begin(), state.imageTable.end(), TileDrawState::ImageSlot{});
  state.pieces.clear();
  state.sets.clear();
  Main* main = Main::Current();
  TileMgr* tiles = main ? main->getTileMgr() : nullptr;
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  // Without both managers the tables stay empty and no tile finds a face.
  if (!tiles || !images) return;
  try {
    for (const TileSet* tileSet : p.tileSets) {
      if (!tileSet || tileSet->globalId <= 0) continue;
      // A set whose graphics are missing still claims its global ids, so
      // they draw nothing instead of another set's tiles.
      PieceSet set;
      set.firstGid = static_cast<uint32_t>(tileSet->globalId);
      set.offsetX = clampOffset(tileSet->tileOffsetX);
      set.offsetY = clampOffset(tileSet->tileOffsetY);
      alignment(tileSet->objectAlignment, set.alignX, set.alignY);
      set.alignGiven = tileSet->objectAlignment != TOA_UNSPECIFIED;
      // The set's pieces occupy pieceStart to pieceStart + pieceCount in state.pieces. They are
      // sorted next so findPiece can search them.
      set.pieceStart = static_cast<uint32_t>(state.pieces.size());
      if (tileSet->kind == TSK_TILESET) {
        addSheet(state, set, *tileSet, *tiles, *images);
      } else {
        addCollection(state, set, *tileSet, *tiles, *images);
      }
      set.pieceCount = static_cast<uint32_t>(state.pieces.size()) - set.pieceStart;
      TilePiece* first = state.pieces.data() + set.pieceStart;
      std::sort(first, first + set.pieceCount, [](const TilePiece& a, const TilePiece& b) {
        return a.localId < b.localId;
      });
      if (!set.sheet) {
        // A frame of a collection shows that tile's own image.
        for (const auto& [localId, animation] : tileSet->animations) {
          // An animated collection tile takes its current frame's own face as its shown face. It
          // gets a default TileFace when the frame is not a piece of this set.
          if (localId < 0) continue;
          TilePiece* piece = findPiece(state.pieces.data(), set, static_cast<uint32_t>(localId));
          if (!piece) continue;
          const int32_t frame = currentFrame(animation);
          const TilePiece* shown =
              frame >= 0 ? findPiece(state.pieces.data(), set, static_cast<uint32_t>(frame)) : nullptr;
          piece->shown = shown ? shown->own : TileFace{};
        }
      }
      state.sets.push_back(set);
    }
    // Image layers' images join the list, so a sink prepares their textures along with the tiles'.
    for (const Layer* layer : p.layers) {
      if (!layer || layer->getType() != LT_IMAGE) continue;
      if (Image* image = layerImage(static_cast<const LayerImage*>(layer)->image)) {
        addImage(state, image);
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory, every table is cleared, so the draw finds no faces rather than half-built
    // ones.
    state.images.clear();
    std::fill(state.imageTable.begin(), state.imageTable.end(), TileDrawState::ImageSlot{});
    state.pieces.clear();
    state.sets.clear();
    return;
  }
  // Sorted by first global id for findFace's search.
  std::sort(state.sets.begin(), state.sets.end(),
            [](const PieceSet& a, const PieceSet& b) { return a.firstGid < b.firstGid; });
}

bool findFace(const TileDrawState& state, uint32_t gid, uint32_t& hint, TileFace& face,
              const PieceSet*& set) {
  const Vector<PieceSet>& sets = state.sets;
  if (sets.empty()) return false;
  // hint holds the index of the last set used. Neighbouring cells mostly share a set, so the
  // search is skipped while gid stays within it.
  const bool hintHolds = hint < sets.size() && gid >= sets[hint].firstGid &&
                         (hint + 1 == sets.size() || gid < sets[hint + 1].firstGid);
  if (!hintHolds) {
    // Example: with sets starting at 1 and 65, gid 70 lands after both, so hint becomes 1 and the
    // local id 5. gid 0 comes before every set and finds nothing.
    const auto after = std::upper_bound(
        sets.begin(), sets.end(), gid,
        [](uint32_t id, const PieceSet& candidate) { return id < candidate.firstGid; });
    if (after == sets.begin()) return false;
    hint = static_cast<uint32_t>(after - sets.begin() - 1);
  }
  const PieceSet& found = sets[hint];
  set = &found;
  const uint32_t localId = gid - found.firstGid;
  // A local id at or past count draws nothing, though set has already been given.
  if (localId >= found.count) return false;
  // A piece (an animated sheet tile or any collection tile) gives its shown face, or false when
  // that face has a negative image index. A collection has no other faces; a sheet computes the
  // rest.
  if (found.pieceCount != 0) {
    if (const TilePiece* piece = findPiece(state.pieces.data(), found, localId)) {
      face = piece->shown;
      return face.image >= 0;
    }
  }
  if (!found.sheet) return false;
  face = sheetFace(found, localId);
  return true;
}

// How far tiles may reach past their cell on each side. A tile is anchored at its cell's
// bottom-left, so a larger tile reaches up and right. Example: 32x32 cells, largest 64 and offsets
// 0 give right 32, up 32, left and down 0.
Overhang overhangFor(const TileDrawState& state, int32_t cellWidth, int32_t cellHeight) {
  Overhang o;
  for (const PieceSet& set : state.sets) {
    o.left = std::max(o.left, -set.offsetX);
    o.right = std::max(o.right, set.largest + set.offsetX - cellWidth);
    o.up = std::max(o.up, set.largest - cellHeight - set.offsetY);
    o.down = std::max(o.down, set.offsetY);
  }
  o.left = std::clamp(o.left, 0, kMaxOverhang);
  o.right = std::clamp(o.right, 0, kMaxOverhang);
  o.up = std::clamp(o.up, 0, kMaxOverhang);
  o.down = std::clamp(o.down, 0, kMaxOverhang);
  return o;
}

CellRange visibleCells(double origin, int32_t cell, int32_t from, int32_t to, int32_t before,
                       int32_t after, int32_t count, bool repeat) {
  CellRange range;
  if (from >= to || cell <= 0 || count <= 0) return range;
  // Cell c covers [origin + c * cell - before, origin + (c + 1) * cell + after).
  double first = std::floor((from - after - origin) / cell);
  double last = std::ceil((to + before - origin) / cell) - 1.0;
  // A repeating layer keeps indices outside 0..count-1; other layers are limited to the map.
  if (!repeat) {
    first = std::max(first, 0.0);
    last = std::min(last, static_cast<double>(count) - 1.0);
  }
  // Written negated so NaN bounds also give an empty range.
  if (!(first <= last)) return range;
  range.first = static_cast<int64_t>(first);
  range.last = static_cast<int64_t>(last);
  return range;
}

bool layerOrigin(const Layer& layer, const DrawPlan& plan, double& x, double& y) {
  // Parallax and autoscroll count only when the plan asks for them. Example: origin 100, layer x
  // 5, camera 200, parallax 0.5 give 100 + 5 - 100 = 5.
  const double factorX = plan.parallax ? layer.parallaxX : 1.0;
  const double factorY = plan.parallax ? layer.parallaxY : 1.0;
  x = static_cast<double>(plan.originX) + layer.x + (plan.scroll ? layer.scrollX : 0.0f) -
      static_cast<double>(plan.cameraX) * factorX;
  y = static_cast<double>(plan.originY) + layer.y + (plan.scroll ? layer.scrollY : 0.0f) -
      static_cast<double>(plan.cameraY) * factorY;
  // The negated comparisons also reject NaN. The origin is then rounded half up to a whole pixel.
  if (!(std::fabs(x) <= kFarthest) || !(std::fabs(y) <= kFarthest)) return false;
  x = std::floor(x + 0.5);
  y = std::floor(y + 0.5);
  return true;
}

namespace {

// Draws with the screen's renderer and the images' textures for that screen.
// Each texture gets alpha blending, the layer's alpha and its scaling
// (nearest neighbour unless the layer is smooth) while the level is drawn, and
// its own modulation, blend mode and scale mode back at the end.
class ScreenSink {
 public:
  ScreenSink(SDL_Renderer* renderer, int screenId, const SDL_Rect& clip)
      : renderer_(renderer), screenId_(screenId), clip_(clip) {}

  // Finds each image's texture for this screen, creating it first; an image without one keeps a
  // null texture and its pieces are skipped. The cached alpha, scale and colour start at -1 so
  // ready() applies the layer's settings on first use. Each texture's own settings are saved for
  // end().
  void begin(TileDrawState& state) {
    for (DrawImage& d : state.images) {
      d.texture = nullptr;
      d.alpha = -1;
      d.scale = -1;
      d.color = -1;
      if (!d.image || d.image->createTexture(screenId_) != 0) continue;
      int counter = 0, screen = -1;
      SDL_Texture* texture = nullptr;
      while (d.image->nextTexture(counter, texture, screen) == 0) {
        if (screen == screenId_) break;
      }
      if (screen != screenId_ || !texture) continue;
      d.texture = texture;
      SDL_GetTextureAlphaMod(texture, &d.savedAlpha);
      SDL_GetTextureColorMod(texture, &d.savedColor[0], &d.savedColor[1], &d.savedColor[2]);
      SDL_GetTextureBlendMode(texture, &d.savedBlend);
      SDL_GetTextureScaleMode(texture, &d.savedScale);
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
  }

  // Meant to follow begin() on the same state: it puts back each texture's saved modulation, blend
  // and scale modes, then forgets the texture.
  void end(TileDrawState& state) {
    for (DrawImage& d : state.images) {
      if (!d.texture) continue;
      SDL_SetTextureAlphaMod(d.texture, d.savedAlpha);
      SDL_SetTextureColorMod(d.texture, d.savedColor[0], d.savedColor[1], d.savedColor[2]);
      SDL_SetTextureBlendMode(d.texture, d.savedBlend);
      SDL_SetTextureScaleMode(d.texture, d.savedScale);
      d.texture = nullptr;
    }
  }

  void fill(uint32_t rgba) { rect(clip_, rgba); }

  // The renderer's draw colour and blend mode are saved and restored around the fill. The colour's
  // bytes are red, green, blue and alpha, from the highest byte down.
  void rect(const SDL_Rect& box, uint32_t rgba) {
    Uint8 r, g, b, a;
    SDL_BlendMode blend;
    SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a);
    SDL_GetRenderDrawBlendMode(renderer_, &blend);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(rgba >> 24), static_cast<Uint8>(rgba >> 16),
                           static_cast<Uint8>(rgba >> 8), static_cast<Uint8>(rgba));
    const SDL_FRect area{static_cast<float>(box.x), static_cast<float>(box.y),
                         static_cast<float>(box.w), static_cast<float>(box.h)};
    SDL_RenderFillRect(renderer_, &area);
    SDL_SetRenderDrawColor(renderer_, r, g, b, a);
    SDL_SetRenderDrawBlendMode(renderer_, blend);
  }

  void layer(int alpha, bool smooth, uint32_t tint) {
    // The layer's alpha is scaled by the tint's low byte, rounded: alpha 255 with a tint alpha of
    // 128 gives (32640 + 127) / 255 = 128.
    alpha_ = static_cast<int>((static_cast<uint32_t>(alpha) * (tint & 0xFF) + 127) / 255);
    scale_ = smooth ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST;
    color_ = tintModulation(tint);
  }

  void tile(DrawImage& d, const SDL_Rect& source, int x, int y, uint32_t flips) {
    if (!ready(d)) return;
    const SDL_FRect from{static_cast<float>(source.x), static_cast<float>(source.y),
                         static_cast<float>(source.w), static_cast<float>(source.h)};
    // Unflipped tiles are copied at the source's size with a plain textured draw.
    if (flips == 0) {
      const SDL_FRect to{static_cast<float>(x), static_cast<float>(y), from.w, from.h};
      SDL_RenderTexture(renderer_, d.texture, &from, &to);
      return;
    }
    const bool diagonal = (flips & TF_FLIP_DIAGONAL) != 0;
    // A diagonal flip lays the tile on its side, so the box swaps width and height. With no angle,
    // the pivot does not matter.
    const SDL_FRect box{static_cast<float>(x), static_cast<float>(y), diagonal ? from.h : from.w,
                        diagonal ? from.w : from.h};
    turned(d, from, box, flips, 0.0, SDL_FPoint{box.x, box.y});
  }

  void piece(DrawImage& d, const SDL_Rect& source, const SDL_FRect& box, uint32_t flips,
             double angle, SDL_FPoint pivot) {
    if (!ready(d)) return;
    const SDL_FRect from{static_cast<float>(source.x), static_cast<float>(source.y),
                         static_cast<float>(source.w), static_cast<float>(source.h)};
    if (flips == 0 && angle == 0.0) {
      SDL_RenderTexture(renderer_, d.texture, &from, &box);
      return;
    }
    turned(d, from, box, flips, angle, pivot);
  }

 private:
  bool ready(DrawImage& d) {
    if (!d.texture) return false;
    // Each setting is sent to SDL only when it differs from what this texture last got, which
    // spares calls across the many tiles of one layer.
    if (d.alpha != alpha_) {
      SDL_SetTextureAlphaMod(d.texture, static_cast<Uint8>(alpha_));
      d.alpha = alpha_;
    }
    if (d.scale != scale_) {
      SDL_SetTextureScaleMode(d.texture, static_cast<SDL_ScaleMode>(scale_));
      d.scale = scale_;
    }
    if (d.color != color_) {
      SDL_SetTextureColorMod(d.texture, static_cast<Uint8>(color_ >> 16), static_cast<Uint8>(color_ >> 8),
                             static_cast<Uint8>(color_));
      d.color = color_;
    }
    return true;
  }

  // SDL flips the source, then turns it about the destination's centre. A
  // diagonal flip is a quarter turn of the vertically flipped tile; the
  // horizontal and vertical flips that follow it swap axes on the way.
  void turned(DrawImage& d, const SDL_FRect& from, const SDL_FRect& box, uint32_t flips,
              double angle, SDL_FPoint pivot) {
    const bool diagonal = (flips & TF_FLIP_DIAGONAL) != 0;
    const bool horizontal = (flips & TF_FLIP_HORIZONTAL) != 0;
    const bool vertical = (flips & TF_FLIP_VERTICAL) != 0;
    int flip = 0;
    double turn = angle;
    // Example: a diagonal flip alone turns 90 degrees with a vertical flip. Adding the horizontal
    // flip cancels the vertical one, leaving a plain quarter turn.
    if (diagonal) {
      turn += 90.0;
      flip = SDL_FLIP_VERTICAL;
      if (horizontal) flip ^= SDL_FLIP_VERTICAL;
      if (vertical) flip ^= SDL_FLIP_HORIZONTAL;
    } else {
      if (horizontal) flip |= SDL_FLIP_HORIZONTAL;
      if (vertical) flip |= SDL_FLIP_VERTICAL;
    }
    // The box's centre, turned about the pivot; the drawn rectangle keeps the
    // source's orientation and is turned about that centre.
    double cx = box.x + box.w / 2.0, cy = box.y + box.h / 2.0;
    if (angle != 0.0) {
      const double radians = angle * (M_PI / 180.0);
      const double c = std::cos(radians), s = std::sin(radians);
      const double dx = cx - pivot.x, dy = cy - pivot.y;
      cx = pivot.x + dx * c - dy * s;
      cy = pivot.y + dx * s + dy * c;
    }
    // Example: a 16x32 source flipped diagonally fills a 32x16 box. It is drawn as 16x32 about the
    // box's centre, and the quarter turn makes it cover the box.
    const float w = diagonal ? box.h : box.w, h = diagonal ? box.w : box.h;
    const SDL_FRect to{static_cast<float>(cx - w / 2.0), static_cast<float>(cy - h / 2.0), w, h};
    SDL_RenderTextureRotated(renderer_, d.texture, &from, &to, turn, nullptr,
                             static_cast<SDL_FlipMode>(flip));
  }

  SDL_Renderer* renderer_;
  int screenId_;
  SDL_Rect clip_;
  // Opaque, nearest neighbour and white (no tint) until layer() sets them.
  int alpha_ = 255;
  int scale_ = SDL_SCALEMODE_NEAREST;
  int64_t color_ = 0xFFFFFF;
};

// The renderer's drawing area in the coordinates draws use.
SDL_Rect rendererBounds(SDL_Renderer* renderer) {
  int w = 0, h = 0;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
  // Uses the logical presentation size when one is set, since draws then use logical coordinates;
  // otherwise the output size.
  if (!SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode) ||
      mode == SDL_LOGICAL_PRESENTATION_DISABLED) {
    SDL_GetCurrentRenderOutputSize(renderer, &w, &h);
  }
  return SDL_Rect{0, 0, w, h};
}

}  // namespace

bool viewportClip(const TileEngine::PIMPL& p, float x, float y, const SDL_Rect& bounds,
                  SDL_Rect& clip) {
  // Example: x 10.6 rounds to 11; a 320-wide viewport on a 300-wide renderer gives a clip starting
  // at 11, 289 wide. False when no part of the viewport lies on the renderer.
  const double left = std::floor(static_cast<double>(x) + 0.5);
  const double top = std::floor(static_cast<double>(y) + 0.5);
  const double right = std::min(left + p.viewportWidth, static_cast<double>(bounds.x) + bounds.w);
  const double bottom = std::min(top + p.viewportHeight, static_cast<double>(bounds.y) + bounds.h);
  const double l = std::max(left, static_cast<double>(bounds.x));
  const double t = std::max(top, static_cast<double>(bounds.y));
  if (!(l < right) || !(t < bottom)) return false;
  clip = SDL_Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(right - l),
                  static_cast<int>(bottom - t)};
  return true;
}

DrawPlan viewportPlan(const TileEngine::PIMPL& p, float x, float y, const SDL_Rect& clip) {
  DrawPlan plan;
  plan.clip = clip;
  // Rounded as viewportClip rounds, so layers line up with the clip.
  plan.originX = std::floor(x + 0.5f);
  plan.originY = std::floor(y + 0.5f);
  plan.cameraX = static_cast<float>(p.viewportX);
  plan.cameraY = static_cast<float>(p.viewportY);
  plan.background = p.background;
  plan.cellGrid = p.cellGridColor;
  plan.renderOrder = p.renderOrder;
  orientPlan(p, plan);
  return plan;
}

void orientPlan(const TileEngine::PIMPL& p, DrawPlan& plan) {
  plan.orientation = p.orientation;
  plan.staggerAxis = p.staggerAxis;
  plan.staggerIndex = p.staggerIndex;
  plan.hexSide = p.hexSideLength;
  if (p.orientation == MO_ISOMETRIC) {
    const MapGeometry g = engineGeometry(p);
    plan.isoOriginX = static_cast<double>(g.originX);
    plan.isoTileWidth = g.tileWidth;
    plan.isoTileHeight = g.tileHeight;
  }
}

}  // namespace detail

int TileEngine::draw(int target, float x, float y) {
  PIMPL& p = *impl();
  // Reset first, so a draw that fails or draws nothing reports 0 pieces.
  p.drawing.lastDrawCount = 0;
  if (!std::isfinite(x) || !std::isfinite(y)) return -502;
  if (detail::isImageTarget(target)) return detail::drawOntoImage(p, target, x, y);
  if (!detail::isScreenTarget(target)) return -236;
  Screen* screen = detail::findScreen(target);
  if (!screen) return -1782;
  SDL_Renderer* renderer = screen->getRenderer();
  if (!renderer) return -1772;
  SDL_Rect clip;
  if (!detail::viewportClip(p, x, y, detail::rendererBounds(renderer), clip)) {
    // A viewport wholly off the renderer is not an error: nothing is drawn and no size is in
    // effect.
    p.effectiveWidth = p.effectiveHeight = 0;
    return 0;
  }
  p.effectiveWidth = clip.w;
  p.effectiveHeight = clip.h;
  // The renderer's clip is saved and put back afterwards, or switched off again when it was off.
  // Pieces overhanging the viewport are cut only during this draw.
  const bool clipped = SDL_RenderClipEnabled(renderer);
  SDL_Rect previous{};
  SDL_GetRenderClipRect(renderer, &previous);
  SDL_SetRenderClipRect(renderer, &clip);
  // The sink uses the screen's id to pick each image's texture for that screen.
  detail::ScreenSink sink(renderer, static_cast<int>(screen->getID()), clip);
  detail::walkLayers(p, detail::viewportPlan(p, x, y, clip), sink);
  SDL_SetRenderClipRect(renderer, clipped ? &previous : nullptr);
  return 0;
}

int TileEngine::getDrawCount() {
  return impl()->drawing.lastDrawCount;
}

}  // namespace Halvex
