#pragma once
// A level while it is loaded: everything read so far (tile sets with their
// tiles, layers, images), the files being read, and the first failure. What is
// not handed over to an engine is released when the builder goes, so a failed
// load leaves nothing behind.
#include <cstdarg>
#include <cstdint>

#include "core/stl_allocator.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"
#include "tileengine/detail/tmx_xml.h"

namespace Halvex {
class ImageMgr;
class KitXMLDocument;
class TileMgr;
}  // namespace Halvex

namespace Halvex::tmx {

class FileSource;

// A template's object as the template file gives it, with the tile set its
// gid refers to.
struct Template {
  MapObject object;
  String tileSetSource;  // resolved path of the template's tile set, or empty
  uint32_t tileSetFirstGid = 0;
};

class LevelBuilder {
 public:
  using Limits = TileEngineMgr::LoadLimits;

  LevelBuilder(FileSource& source, const Limits& limits, const String& resourcePrefix);
  ~LevelBuilder();
  LevelBuilder(const LevelBuilder&) = delete;
  LevelBuilder& operator=(const LevelBuilder&) = delete;

  // Records the first failure with its reason; returns `code`.
  int fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int code() const { return code_; }
  const String& why() const { return why_; }

  // A parsed document of one file, freed with this object. Documents are the
  // loader's own: a failure to parse is reported once, as the level's.
  class Document {
   public:
    Document() = default;
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Element* root = nullptr;
    KitXMLDocument* document = nullptr;
  };
  // Reads and parses `path`; its root element must be named `rootName`. Also
  // enters the file into the chain of files being read (see leave()). 0 or a
  // code.
  int open(const String& path, const char* rootName, Document& document);
  // Takes the file last opened out of the chain of files being read.
  void leave();

  // A new application image from the image file at `path`, colour-keyed with
  // `trans` (RGB) when `keyed`. 0 or a code; `imageId` is the image.
  int loadImage(const String& path, bool keyed, uint32_t trans, int& imageId);
  // A new tile that takes the image over; the image is closed on failure.
  int makeTile(int imageId, int number, int& tileId);
  // The tile showing the picture at `path` (colour-keyed with `trans` when
  // `keyed`): a picture several tile sets or tiles name is decoded once and
  // its one tile shared. `number` names a new tile. 0 or a code.
  int pictureTile(const String& path, bool keyed, uint32_t trans, int number, int& tileId);
  // A name for a resource of this level, unique to it.
  String resourceName(const char* what, long number) const;

  FileSource& source;
  const Limits limits;

  // The level: tile sets (in the order read, sorted by first global id once
  // complete) found by first global id and by resolved file path, the
  // flattened layers, the images of image layers.
  Vector<TileSet*> tileSets;
  HashMap<int32_t, TileSet*> tileSetsByGid;
  HashMap<String, TileSet*, StringHash> tileSetsBySource;
  Vector<Layer*> layers;
  Vector<int32_t> images;
  String mapPath;
  Properties properties;
  uint32_t background = 0;
  int32_t renderOrder = 0;  // RO_*
  // How cells are laid out: MO_*, SA_*, SI_*, hexagon side in pixels.
  int32_t orientation = 0;
  int32_t staggerAxis = 1, staggerIndex = 0, hexSideLength = 0;
  int32_t mapWidth = 0, mapHeight = 0, tileWidth = 0, tileHeight = 0;
  // An infinite map is loaded as the box around its chunks; the box's corner,
  // in cells, becomes the level's origin.
  bool infinite = false;
  int64_t originX = 0, originY = 0;
  uint64_t totalCells = 0;
  uint64_t totalPixels = 0;  // of every image read so far
  HashMap<String, Template, StringHash> templates;

  // Hands the level over: the builder keeps nothing from then on.
  void release();

 private:
  ImageMgr* images_;
  TileMgr* tiles_;
  String prefix_;
  // Tiles made by pictureTile, by key and resolved path.
  HashMap<String, int32_t, StringHash> pictureTiles_;
  Vector<String> chain_;
  int documents_ = 0;
  int imagesRead_ = 0;
  int code_ = 0;
  String why_;
};

// Loads the level at `path` into the builder. 0 or a code (the builder holds
// the reason).
int loadMap(LevelBuilder& level, const String& path);

// Tile sets (tmx_tile_set.cpp): reads the <tileset> element (embedded, or the
// TSX file it names, relative to `folder`) into a new tile set of the level.
int loadTileSet(LevelBuilder& level, const Element* element, const String& folder);
// The first global id of the level's tile set read from `source` (a resolved
// path), loading it with the next free first global id when the level does not
// have it yet. 0 or a code.
int tileSetFor(LevelBuilder& level, const String& source, uint32_t& firstGid);
// The tile set holding `gid` (flip bits ignored) and its local id, or null.
TileSet* findTile(LevelBuilder& level, uint32_t gid, int32_t& localId);

// Tile layer data (tmx_tile_data.cpp): decodes the <data> element of a layer
// of width x height cells into `cells`; on an infinite map the chunks are laid
// into the level's box.
int decodeTileData(LevelBuilder& level, const Element* data, int32_t width, int32_t height,
                   Vector<uint32_t>& cells);

// A chunk of an infinite map's layer: position and size in cells.
struct Chunk {
  int64_t x = 0, y = 0, width = 0, height = 0;
};
inline constexpr int64_t kMaxChunkCoordinate = 1ll << 30;
inline constexpr int64_t kMaxChunkSide = 1ll << 16;
// Reads a <chunk>'s position and size, each in range. 0 or a code.
int readChunk(LevelBuilder& level, const Element* chunk, Chunk& out);

// Object layers (tmx_objects.cpp): reads the objects of an <objectgroup>,
// templates relative to `folder`.
int loadObjects(LevelBuilder& level, const Element* group, const String& folder,
                LayerObject& layer);
// Reads one <object> (made from its template, if it names one) into `object`.
int readObject(LevelBuilder& level, const Element* element, const String& folder,
               MapObject& object);

}  // namespace Halvex::tmx
