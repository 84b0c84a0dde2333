#pragma once
// TileEngineMgr: the manager of tile engines, one per level.
//
// Threads: every call belongs to the main thread.
#include <cstdint>

#include "core/base.h"
#include "tileengine/tile_engine_codes.h"
#include "tileengine/tmx_codes.h"

namespace Halvex {

class TileEngine;
namespace tmx {
class FileSource;
class LevelBuilder;
}  // namespace tmx

class TileEngineMgr final : public ManagerBase {
 public:
  TileEngineMgr();
  // Warns about engines left open, then destroys them with everything they own.
  ~TileEngineMgr() override;

  // The report: counters, then no engine (-1), every engine (0) or the one
  // with that id.
  bool info(int which) override;
  // An empty engine with `layerSlots` empty layer slots (a slot count, not a
  // version). The id, or -511 (empty name), -255 (name in use), -254 (id
  // already registered), -1535 (no memory for the engine or its slots).
  int create(const String& name, unsigned layerSlots) override;
  // Closes one engine, or every engine for 0. Always true.
  bool close(int id) override;
  // Renames an engine (its level name): 0 (also for its own name), or -502
  // (empty name), -1782 (no such engine), -246 (another engine has the name).
  int setName(uint32_t id, const String& name) override;

  // The engine with that id, or null.
  TileEngine* get(int id);

  // Loads an orthogonal Tiled level (TMX, optionally gzip-compressed as a
  // whole) from disk into a new engine named `name` (empty: the file's name).
  // Tile sets, their images and templates are read relative to the file; a
  // file missing under its name is also looked for with ".gz" added. The
  // engine has one layer slot per layer of the level (group layers dissolved
  // into their children), its tile sets, and its tiles and image layer images,
  // which it closes when it goes. An infinite map becomes the box around its
  // chunks: cell (0, 0) is the box's corner, and object and image layers move
  // with it. The engine id, or a negative code of
  // tileengine/tmx_codes.h with a warning; on failure nothing of the level is
  // left behind (no engine, image, tile or XML document).
  // Levels, tile sets and templates saved as JSON (.tmj, .tsj, .tj) load the
  // same way, into the same level: a file whose first byte (after white space)
  // opens a JSON object is read as JSON, whatever its name, and may name TMX,
  // TSX and TX files as these may name JSON ones.
  int load(const String& path, const String& name = String());
  // The same, reading the level and everything it refers to from the open
  // archive `archiveId` (ArchiveMgr): each file is a block of kind "file"
  // named by its path inside the archive (at most 63 characters).
  int loadFromArchive(uint32_t archiveId, const String& path, const String& name = String());
  // Limits a loaded level is held to; the defaults take any real level.
  struct LoadLimits {
    uint64_t maxCells = 1ull << 24;        // cells of one tile layer
    uint64_t maxFileBytes = 64ull << 20;   // one file read, and the bytes of one layer
    uint32_t maxIncludeDepth = 8;          // tile set / template reference depth
    uint64_t maxTotalCells = 1ull << 26;   // cells of all tile layers together
    uint64_t maxImagePixels = 1ull << 25;  // pixels of one image
    uint64_t maxTotalPixels = 1ull << 27;  // pixels of all images of a level together
  };
  void setLoadLimits(const LoadLimits& limits);
  const LoadLimits& getLoadLimits();

  // What load and loadFromArchive do, from any source of files
  // (tileengine/detail/tmx_source.h: disk, archive, or files held in memory for
  // tests and fuzzing).
  int loadFromSource(tmx::FileSource& source, const String& path, const String& name = String());

 private:
  class State;
  State* state();
  // A new engine that takes the loaded level over, or null without memory.
  static TileEngine* makeEngine(uint32_t id, const String& name, tmx::LevelBuilder& level);
};

}  // namespace Halvex
