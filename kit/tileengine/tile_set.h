#pragma once
// A tile set of a tile engine: where its tiles come from and the tile
// resources (tile manager ids) it owns.
#include <cstdint>

#include "core/cmem_allocator.h"
#include "core/stl_allocator.h"
#include "tileengine/layer.h"

namespace Halvex {

// Where a tile set's file is read from; any other value is built in.
enum TileSetStorage : int32_t { TSS_DISK = 0, TSS_CDC = 1, TSS_INTERNAL = 2 };

// Which point of a tile object's picture its position names; TOA_UNSPECIFIED
// is the bottom-left corner on orthogonal levels.
enum TileObjectAlignment : int32_t {
  TOA_UNSPECIFIED = 0,
  TOA_TOP_LEFT,
  TOA_TOP,
  TOA_TOP_RIGHT,
  TOA_LEFT,
  TOA_CENTER,
  TOA_RIGHT,
  TOA_BOTTOM_LEFT,
  TOA_BOTTOM,
  TOA_BOTTOM_RIGHT,
};

// One sheet cut into tiles, or a collection with one resource per tile.
enum TileSetKind : int32_t { TSK_TILESET = 0, TSK_COLLECTION = 1 };

// A tile's animation: the local tile ids shown in turn and how long each one
// stays, in milliseconds.
struct TileAnimation {
  Vector<int32_t> frames;
  Vector<int32_t> durations;
  // Playback: the frame shown now and how long it has been shown.
  int32_t current = 0;
  int32_t elapsedMs = 0;
};

// What a tile set says of one of its tiles, beyond its picture.
struct TileData {
  String type;  // the tile's class
  float probability = 1.0f;
  Properties properties;
  // Collision shapes, in pixels from the top-left corner of the tile's
  // picture as it is stored (before flips).
  Vector<MapObject> shapes;
  // The tile's picture size in pixels.
  int32_t width = 0, height = 0;
};

struct TileSet : CMemAllocator {
  int32_t globalId = 0;
  String file;
  String archive;  // empty: not read from an archive
  String path;
  int32_t storage = TSS_DISK;
  int32_t kind = TSK_TILESET;
  int32_t tiles = 0;
  // A sheet's tiles as its picture holds them, which may be more than
  // `tiles` when the sheet grew after its tile set was written; 0 otherwise.
  int32_t sheetTiles = 0;
  // Keyed by the local id of the animated tile.
  HashMap<int32_t, TileAnimation> animations;
  // Local tile id -> tile resource id; a sheet keeps its one resource at 0.
  HashMap<int32_t, int32_t> resources;

  // Geometry, in pixels. A sheet's cells start at the margin and are spacing
  // apart; a collection's tiles each have their own image size.
  String name;
  int32_t tileWidth = 0, tileHeight = 0;
  int32_t spacing = 0, margin = 0;
  int32_t columns = 0;
  int32_t tileOffsetX = 0, tileOffsetY = 0;
  int32_t objectAlignment = TOA_UNSPECIFIED;
  Properties properties;
  // Keyed by local id: only the tiles that have something to say.
  HashMap<int32_t, TileData> tileData;
};

}  // namespace Halvex
