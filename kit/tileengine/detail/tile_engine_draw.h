#pragma once
// The tile engine's drawing state, private to the engine: the tile sets'
// graphics resolved once per draw into flat tables, so that drawing a cell is
// arithmetic or a short search and never a manager lookup, and the animation
// clock. The tables keep their capacity between draws: a frame drawn after the
// first allocates nothing.
#include <SDL3/SDL_render.h>

#include <cstdint>

#include "core/stl_allocator.h"

namespace Halvex {

class Image;

namespace detail {

// An image some tile or layer of the level is drawn from, as resolved for one
// draw.
struct DrawImage {
  Image* image = nullptr;
  SDL_Surface* surface = nullptr;  // the image's own pixels
  // Drawing onto a screen: the image's texture there, with the alpha
  // modulation, blend mode and scale mode it had before the draw (put back at
  // the end) and the alpha and scale mode the draw last set on it (-1: none
  // yet).
  SDL_Texture* texture = nullptr;
  uint8_t savedAlpha = 255;
  uint8_t savedColor[3] = {255, 255, 255};
  SDL_BlendMode savedBlend = SDL_BLENDMODE_BLEND;
  SDL_ScaleMode savedScale = SDL_SCALEMODE_LINEAR;
  int alpha = -1;
  int scale = -1;
  int64_t color = -1;  // the colour modulation the draw last set (RGB), -1: none yet
  // Drawing onto an image: a premultiplied ARGB copy of the pixels, made on
  // first use and destroyed at the end of the draw.
  SDL_Surface* premultiplied = nullptr;
  bool conversionFailed = false;
};

// What one tile shows: a rectangle of one of the draw's images.
struct TileFace {
  int32_t image = -1;  // index in TileDrawState::images; -1 draws nothing
  SDL_Rect source{};
};

// A tile with a face of its own in a collection, or an animated tile: its own
// face and the face shown now (a frame's while it is animated).
struct TilePiece {
  int32_t localId = 0;
  TileFace own;
  TileFace shown;
};

// A tile set as drawing sees it. A sheet's faces are cut arithmetically from
// its image; its pieces are only its animated tiles. A collection's pieces are
// all its tiles. Pieces are `pieceCount` entries from `pieceStart` in
// TileDrawState::pieces, sorted by local id.
struct PieceSet {
  uint32_t firstGid = 0;
  uint32_t count = 0;  // local ids 0..count - 1 may show something
  bool sheet = true;
  int32_t image = -1;  // a sheet's image
  int32_t columns = 0, tileWidth = 0, tileHeight = 0, margin = 0, spacing = 0;
  double columnsInverse = 0.0;  // 1 / columns: a face's row without a division
  uint32_t pieceStart = 0, pieceCount = 0;
  int32_t offsetX = 0, offsetY = 0;  // the tile set's drawing offset
  // The point of a tile object's picture its position names, in halves of
  // the picture from its left and top: (0, 2) is the bottom-left corner.
  int32_t alignX = 0, alignY = 2;
  bool alignGiven = false;  // false: the tile set leaves it to the orientation
  int32_t largest = 0;               // the largest side of any of its tiles
};

// A layer's tint (RGBA) as a colour modulation (0xRRGGBB: each channel times
// the tint's alpha) and a factor of the layer's alpha (the tint's alpha):
// the colours are multiplied by the tint and faded by its alpha.
inline int64_t tintModulation(uint32_t tint) {
  const uint32_t alpha = tint & 0xFF;
  int64_t rgb = 0;
  for (int shift = 24; shift >= 8; shift -= 8) {
    rgb = rgb << 8 | (((tint >> shift & 0xFF) * alpha + 127) / 255);
  }
  return rgb;
}

struct TileDrawState {
  Vector<DrawImage> images;
  // Where each image is in `images`: an open-addressing table (a power of two
  // in size, null for a free slot) that keeps its capacity between draws.
  struct ImageSlot {
    const Image* image = nullptr;
    int32_t index = -1;
  };
  Vector<ImageSlot> imageTable;
  Vector<TilePiece> pieces;
  Vector<PieceSet> sets;  // sorted by first global id
  // The nanoseconds updates have covered but not yet handed to the
  // animations, which count whole milliseconds (always below one).
  int64_t pendingNs = 0;
  // Pieces (cells, tile objects, copies of layer images) the last draw issued.
  int32_t lastDrawCount = 0;
};

}  // namespace detail
}  // namespace Halvex
