// Tile sets of a level: embedded in the map or read from TSX files, one sheet
// cut into cells or a collection of images, with their animations. Every tile
// becomes a kit Tile owned by the level.
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "tileengine/tmx_codes.h"
#include "tileengine/detail/tmx_level.h"
#include "tileengine/detail/tmx_source.h"

namespace Halvex::tmx {

namespace {

// Bounds the tile width, height, spacing and margin, and the size of a tile offset in either
// direction.
constexpr int64_t kMaxTileSize = 16384;
// Highest global id a tile can have; findTile masks incoming ids with the same value before
// searching.
constexpr int64_t kMaxGid = TF_GID_MASK;

// One past the last global id a tile set covers.
int64_t gidEnd(const TileSet& set) {
  // A sheet may hold more cells than its declared count, so the larger of the two counts. A
  // collection's ids can be sparse: ids 0 and 5 give tiles 2 but a span of 6, so a set starting at
  // 10 ends at 16.
  int64_t span = std::max(set.tiles, set.sheetTiles);
  if (set.kind == TSK_COLLECTION) {
    for (const auto& resource : set.resources) span = std::max<int64_t>(span, resource.first + 1);
  }
  return set.globalId + span;
}

// Goes from a kit tile id through the tile manager to the image that tile draws from.
Image* tilePicture(int tileId) {
  Main* main = Main::Current();
  Tile* tile = main->getTileMgr()->get(tileId);
  return main->getImageMgr()->get(tile->getImage());
}

// Loads the sheet picture as one kit tile keyed by the set's first global id, then derives the
// column and tile counts from its size. Declared values may be smaller than what fits but never
// larger. Returns 0 or the code from level.fail.
int loadSheet(LevelBuilder& level, const Element* image, const String& folder, TileSet& set,
              int64_t declaredCount, int64_t declaredColumns) {
  const char* source = text(image, "source");
  if (!source || !*source) {
    return level.fail(TMX_BAD_IMAGE, "tile set '%s' names no image", quoted(set.name).c_str());
  }
  // The transparent colour is applied only when the attribute is present, which is passed on as a
  // separate flag.
  uint32_t trans = 0;
  const char* transText = text(image, "trans");
  if (transText && !parseColor(transText, trans)) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s' has a bad transparent colour",
                      quoted(set.name).c_str());
  }
  int tileId = 0;
  if (int code = level.pictureTile(resolvePath(folder, source), transText != nullptr, trans,
                                   set.globalId, tileId)) {
    return code;
  }
  // The whole sheet is the set's only resource, under local id 0.
  set.resources[0] = tileId;
  Image* picture = tilePicture(tileId);
  const int64_t width = picture->getWidth(), height = picture->getHeight();
  // Cells start at the margin and are spacing apart; what fits whole counts.
  const int64_t fitColumns = (width - set.margin + set.spacing) / (set.tileWidth + set.spacing);
  const int64_t fitRows = (height - set.margin + set.spacing) / (set.tileHeight + set.spacing);
  // The image is smaller than the margin plus one tile in some direction.
  if (fitColumns < 1 || fitRows < 1) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s': its image of %lldx%lld holds no tile",
                      quoted(set.name).c_str(), static_cast<long long>(width),
                      static_cast<long long>(height));
  }
  // A column count of 0 means absent, so the columns that fit are used; fewer declared columns are
  // accepted.
  const int64_t columns = declaredColumns > 0 ? declaredColumns : fitColumns;
  if (columns > fitColumns) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s' claims %lld columns, its image holds %lld",
                      quoted(set.name).c_str(), static_cast<long long>(columns),
                      static_cast<long long>(fitColumns));
  }
  // With 5 columns and 3 rows that fit, holds is 15: a declared count of 12 is kept, 20 fails, and
  // 0 becomes 15.
  const int64_t holds = columns * fitRows;
  const int64_t count = declaredCount > 0 ? declaredCount : holds;
  if (count > holds) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s' claims %lld tiles, its image holds %lld",
                      quoted(set.name).c_str(), static_cast<long long>(count),
                      static_cast<long long>(holds));
  }
  set.columns = static_cast<int32_t>(columns);
  set.tiles = static_cast<int32_t>(count);
  // A sheet that grew since its tile count was written still shows the tiles
  // its picture holds.
  set.sheetTiles = static_cast<int32_t>(holds);
  return 0;
}

// Collects frames in document order as local tile ids with durations. Whether each frame names a
// tile of the set is checked by loadBody once every tile is read.
int readAnimation(LevelBuilder& level, const Element* animation, int32_t localId, TileSet& set) {
  TileAnimation entry;
  for (const Element* frame = animation->FirstChildElement("frame"); frame;
       frame = frame->NextSiblingElement("frame")) {
    int64_t tile = 0, duration = 0;
    // A missing tileid yields the fallback -1, which the range check does not see, so the tile < 0
    // test rejects it. A missing duration becomes 0.
    if (!readInt(frame, "tileid", 0, kMaxGid, -1, tile) || tile < 0 ||
        !readInt(frame, "duration", 0, INT32_MAX, 0, duration)) {
      return level.fail(TMX_BAD_TILESET, "tile set '%s': tile %d has a bad animation frame",
                        quoted(set.name).c_str(), localId);
    }
    entry.frames.push_back(static_cast<int32_t>(tile));
    entry.durations.push_back(static_cast<int32_t>(duration));
  }
  // An animation without frames records nothing; a later animation for the same local id replaces
  // the earlier one.
  if (!entry.frames.empty()) set.animations[localId] = std::move(entry);
  return 0;
}

// What a <tile> says beyond its picture and animation: its class,
// probability, properties and collision shapes. Tiles saying none of it get
// no entry.
int readTileData(LevelBuilder& level, const Element* tile, const String& folder, int32_t localId,
                 TileSet& set) {
  const Element* shapes = tile->FirstChildElement("objectgroup");
  const char* type = text(tile, "class");
  // The class attribute wins; type is read only when class is absent.
  if (!type) type = text(tile, "type");
  if (!type && !has(tile, "probability") && !shapes && !tile->FirstChildElement("properties")) {
    return 0;
  }
  TileData data;
  if (type) data.type = type;
  // Probability defaults to 1 when absent.
  if (!readFloat(tile, "probability", 1.0f, data.probability)) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s': tile %d has a bad probability",
                      quoted(set.name).c_str(), localId);
  }
  if (!readProperties(tile, data.properties)) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s': tile %d has a property without a name",
                      quoted(set.name).c_str(), localId);
  }
  // Each object of the tile's object group becomes one collision shape. On failure the partly read
  // data is local and is dropped.
  for (const Element* element = shapes ? shapes->FirstChildElement("object") : nullptr; element;
       element = element->NextSiblingElement("object")) {
    data.shapes.emplace_back();
    if (int code = readObject(level, element, folder, data.shapes.back())) return code;
  }
  // A collection tile takes its size from its own picture, which loadBody loads before calling
  // here; a tile without a picture keeps the default size. Sheet tiles all share the set's tile
  // size.
  if (set.kind == TSK_COLLECTION) {
    const auto resource = set.resources.find(localId);
    if (resource != set.resources.end()) {
      if (Image* picture = tilePicture(resource->second)) {
        data.width = picture->getWidth();
        data.height = picture->getHeight();
      }
    }
  } else {
    data.width = set.tileWidth;
    data.height = set.tileHeight;
  }
  // A repeated local id replaces the earlier data.
  set.tileData[localId] = std::move(data);
  return 0;
}

// Reads a tile set body into set in a fixed order: attributes, sheet, tiles, then the animation
// check. The sheet must load before the tiles, because tile ids are bounded by its counts. The
// animation check must come last, because a frame may name a tile read later.
int loadBody(LevelBuilder& level, const Element* root, const String& folder, TileSet& set) {
  if (const char* name = text(root, "name")) set.name = name;
  // An absent attribute becomes 0 and skips the range check, so a tile size of 0 means "not
  // given". It is refused later only for sheets.
  int64_t tileWidth = 0, tileHeight = 0, spacing = 0, margin = 0, count = 0, columns = 0;
  if (!readInt(root, "tilewidth", 1, kMaxTileSize, 0, tileWidth) ||
      !readInt(root, "tileheight", 1, kMaxTileSize, 0, tileHeight) ||
      !readInt(root, "spacing", 0, kMaxTileSize, 0, spacing) ||
      !readInt(root, "margin", 0, kMaxTileSize, 0, margin) ||
      !readInt(root, "tilecount", 0, kMaxGid, 0, count) ||
      !readInt(root, "columns", 0, kMaxGid, 0, columns)) {
    return level.fail(TMX_BAD_TILESET,
                      "tile set '%s' has a tile size, spacing, margin, count or column count "
                      "that is negative or absurd",
                      quoted(set.name).c_str());
  }
  set.tileWidth = static_cast<int32_t>(tileWidth);
  set.tileHeight = static_cast<int32_t>(tileHeight);
  set.spacing = static_cast<int32_t>(spacing);
  set.margin = static_cast<int32_t>(margin);
  // Checks the last global id the declared count reaches: a set at 100 with 50 tiles ends at 149.
  // A count of 0 always passes.
  if (set.globalId + count - 1 > kMaxGid) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s' runs past the last global id",
                      quoted(set.name).c_str());
  }
  if (const Element* offset = root->FirstChildElement("tileoffset")) {
    int64_t x = 0, y = 0;
    if (!readInt(offset, "x", -kMaxTileSize, kMaxTileSize, 0, x) ||
        !readInt(offset, "y", -kMaxTileSize, kMaxTileSize, 0, y)) {
      return level.fail(TMX_BAD_TILESET, "tile set '%s' has a bad tile offset", quoted(set.name).c_str());
    }
    set.tileOffsetX = static_cast<int32_t>(x);
    set.tileOffsetY = static_cast<int32_t>(y);
  }
  if (const char* alignment = text(root, "objectalignment")) {
    // The matched index becomes objectAlignment, so "unspecified" is 0. An unknown name fails; an
    // absent attribute leaves the field untouched.
    const char* const names[] = {"unspecified", "topleft", "top",        "topright", "left",
                                 "center",      "right",   "bottomleft", "bottom",   "bottomright"};
    set.objectAlignment = -1;
    for (int i = 0; i < 10; ++i) {
      if (!std::strcmp(alignment, names[i])) set.objectAlignment = i;
    }
    if (set.objectAlignment < 0) {
      return level.fail(TMX_BAD_TILESET, "tile set '%s' has an unknown object alignment",
                        quoted(set.name).c_str());
    }
  }
  if (!readProperties(root, set.properties)) {
    return level.fail(TMX_BAD_TILESET, "tile set '%s' has a property without a name",
                      quoted(set.name).c_str());
  }
  const Element* sheet = root->FirstChildElement("image");
  // A top-level image decides the kind: with one the set is a sheet, without one a collection of
  // per-tile pictures.
  set.kind = sheet ? TSK_TILESET : TSK_COLLECTION;
  if (sheet && (tileWidth < 1 || tileHeight < 1)) {
    // A sheet cannot be cut without a tile size.
    return level.fail(TMX_BAD_TILESET, "tile set '%s' has no tile size", quoted(set.name).c_str());
  }
  if (sheet) {
    if (int code = loadSheet(level, sheet, folder, set, count, columns)) return code;
  }
  // Largest picture sizes seen in a collection, which become its tile size.
  int32_t widest = 0, tallest = 0;
  for (const Element* tile = root->FirstChildElement("tile"); tile;
       tile = tile->NextSiblingElement("tile")) {
    int64_t id = -1;
    // The upper bound keeps globalId + localId within kMaxGid. In a sheet the id must also be
    // below the cells the count or the image allows.
    if (!readInt(tile, "id", 0, kMaxGid - set.globalId, -1, id) || id < 0 ||
        (sheet && id >= std::max(set.tiles, set.sheetTiles))) {
      return level.fail(TMX_BAD_TILESET, "tile set '%s' has a tile id out of range",
                        quoted(set.name).c_str());
    }
    const auto localId = static_cast<int32_t>(id);
    // Images inside tiles of a sheet set are ignored.
    const Element* image = sheet ? nullptr : tile->FirstChildElement("image");
    // A tile image without a source loads no picture, but the tile's animation and data are still
    // read.
    if (image && text(image, "source")) {
      // A second picture for one id fails; a repeated tile without a picture only replaces its
      // data and animation.
      if (set.resources.count(localId)) {
        return level.fail(TMX_BAD_TILESET, "tile set '%s' has tile %d twice", quoted(set.name).c_str(),
                          localId);
      }
      int tileId = 0;
      const char* transText = text(image, "trans");
      uint32_t trans = 0;
      if (transText && !parseColor(transText, trans)) {
        return level.fail(TMX_BAD_TILESET, "tile set '%s' has a bad transparent colour",
                          quoted(set.name).c_str());
      }
      // Each collection picture becomes a kit tile keyed by that tile's own global id.
      if (int code = level.pictureTile(resolvePath(folder, text(image, "source")),
                                       transText != nullptr, trans, set.globalId + localId,
                                       tileId)) {
        return code;
      }
      Image* picture = tilePicture(tileId);
      widest = std::max(widest, static_cast<int32_t>(picture->getWidth()));
      tallest = std::max(tallest, static_cast<int32_t>(picture->getHeight()));
      set.resources[localId] = tileId;
    }
    if (const Element* animation = tile->FirstChildElement("animation")) {
      if (int code = readAnimation(level, animation, localId, set)) return code;
    }
    if (int code = readTileData(level, tile, folder, localId, set)) return code;
  }
  if (!sheet) {
    // A collection counts its pictures; gidEnd and findTile still go by the ids themselves, since
    // these can be sparse.
    set.tiles = static_cast<int32_t>(set.resources.size());
    // When no picture loaded, the declared tile size stays.
    if (widest > 0) {
      set.tileWidth = widest;
      set.tileHeight = tallest;
    }
  }
  // Every animation frame must name a tile of this set.
  for (const auto& animation : set.animations) {
    for (int32_t frame : animation.second.frames) {
      // Sheet frames must fall below the cell count; collection frames must name a tile that has a
      // picture.
      const bool known =
          sheet ? frame < std::max(set.tiles, set.sheetTiles) : set.resources.count(frame) != 0;
      if (!known) {
        return level.fail(TMX_BAD_TILESET, "tile set '%s': an animation shows tile %d it lacks",
                          quoted(set.name).c_str(), frame);
      }
    }
  }
  return 0;
}

// A new tile set of the level, already owned by it; null with the failure
// recorded for a first global id already taken or without memory.
TileSet* addTileSet(LevelBuilder& level, uint32_t firstGid, const String& source) {
  // Two sets at the same first id would make lookups ambiguous, so the second is refused.
  const auto gid = static_cast<int32_t>(firstGid);
  if (level.tileSetsByGid.count(gid)) {
    level.fail(TMX_BAD_TILESET, "two tile sets start at global id %d", gid);
    return nullptr;
  }
  auto* set = new (std::nothrow) TileSet();
  if (!set) {
    level.fail(TMX_NO_MEMORY, "no memory for a tile set");
    return nullptr;
  }
  try {
    // If push_back throws, the level never took the set, so it is deleted here.
    level.tileSets.push_back(set);
  } catch (...) {
    delete set;
    level.fail(TMX_NO_MEMORY, "no memory for a tile set");
    return nullptr;
  }
  // From here on the level owns the tile set; the indexes only find it.
  level.tileSetsByGid.emplace(gid, set);
  // Embedded sets have an empty source and so are never found by tileSetFor.
  if (!source.empty()) level.tileSetsBySource.emplace(source, set);
  set->globalId = gid;
  // The set records where the level's source came from.
  set->storage = level.source.storage();
  set->archive = level.source.archiveName();
  return set;
}

// Reads the TSX file at `path` into `set`, following a tile set that only
// names another file.
int loadExternal(LevelBuilder& level, const String& path, TileSet& set) {
  // Opens the file and checks its root is a tile set; relative paths inside resolve against the
  // file's folder.
  LevelBuilder::Document document;
  if (int code = level.open(path, "tileset", document)) return code;
  const String folder = folderOf(path);
  int code = 0;
  // A root with its own source attribute defers to that file. The file name and folder stored are
  // those of the file whose body is read.
  if (const char* further = text(document.root, "source")) {
    code = loadExternal(level, resolvePath(folder, further), set);
  } else {
    set.file = fileNameOf(path);
    set.path = folder;
    code = loadBody(level, document.root, folder, set);
  }
  // level.leave is called only when reading succeeded.
  if (!code) level.leave();
  return code;
}

}  // namespace

// Adds one tile set of the map, either embedded or read from the TSX file its source names, and
// returns 0 or a failure code.
int loadTileSet(LevelBuilder& level, const Element* element, const String& folder) {
  int64_t firstGid = 0;
  // A missing firstgid yields the fallback 0, which the firstGid < 1 test refuses.
  if (!readInt(element, "firstgid", 1, kMaxGid, 0, firstGid) || firstGid < 1) {
    return level.fail(TMX_BAD_TILESET, "a tile set has no first global id, or an absurd one");
  }
  const char* source = text(element, "source");
  // The resolved path is the key under which tileSetFor finds this set again, so it reuses the set
  // instead of loading it twice.
  const String path = source ? resolvePath(folder, source) : String();
  TileSet* set = addTileSet(level, static_cast<uint32_t>(firstGid), path);
  if (!set) return level.code();
  if (source) return loadExternal(level, path, *set);
  // An embedded set reports the map itself as its file.
  set->file = fileNameOf(level.mapPath);
  set->path = folder;
  return loadBody(level, element, folder, *set);
}

// Gives the first global id of the TSX file at source, loading it on first use.
int tileSetFor(LevelBuilder& level, const String& source, uint32_t& firstGid) {
  auto known = level.tileSetsBySource.find(source);
  if (known != level.tileSetsBySource.end()) {
    firstGid = static_cast<uint32_t>(known->second->globalId);
    return 0;
  }
  // The new set starts after the highest end of all sets. Sets at 1 with 64 tiles and at 65 with
  // 10 end at 65 and 75, so the new one starts at 75.
  int64_t next = 1;
  for (const TileSet* held : level.tileSets) next = std::max(next, gidEnd(*held));
  if (next > kMaxGid) return level.fail(TMX_BAD_TILESET, "no global ids are left for a tile set");
  TileSet* set = addTileSet(level, static_cast<uint32_t>(next), source);
  if (!set) return level.code();
  firstGid = static_cast<uint32_t>(next);
  return loadExternal(level, source, *set);
}

// Finds the set holding a global id and its local id within that set, or returns null.
TileSet* findTile(LevelBuilder& level, uint32_t gid, int32_t& localId) {
  gid &= TF_GID_MASK;
  // The tile sets are sorted by first global id: the last one at or below gid.
  auto after = std::upper_bound(level.tileSets.begin(), level.tileSets.end(), gid,
                                [](uint32_t value, const TileSet* set) {
                                  return value < static_cast<uint32_t>(set->globalId);
                                });
  // The id lies below the first set's first id.
  if (after == level.tileSets.begin()) return nullptr;
  TileSet* set = *(after - 1);
  // With sets at 1 and 65, id 70 makes upper_bound stop past the set at 65, so that set is chosen
  // and the local id is 5.
  const auto local = static_cast<int32_t>(gid - static_cast<uint32_t>(set->globalId));
  // Ids in a gap after a set's last tile, or missing from a sparse collection, belong to no set.
  const bool held = set->kind == TSK_TILESET ? local < std::max(set->tiles, set->sheetTiles)
                                             : set->resources.count(local) != 0;
  if (!held) return nullptr;
  localId = local;
  return set;
}

}  // namespace Halvex::tmx
