#pragma once
// TileEngineMgr: the manager of tile engines, one per level.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class TileEngine;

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
  // Tile sets, their images and templates are read relative to the file. The
  // engine id, or a negative code with a warning; on failure nothing of the
  // level is left behind.
  int load(const String& path, const String& name = String());
  // The same, reading the level and everything it refers to from the open
  // archive `archiveId` (ArchiveMgr), paths taken inside the archive.
  int loadFromArchive(uint32_t archiveId, const String& path, const String& name = String());
  // Limits a loaded level is held to; the defaults take any real level.
  struct LoadLimits {
    uint64_t maxCells = 1ull << 24;        // cells of one tile layer
    uint64_t maxFileBytes = 64ull << 20;   // one file read, and one inflated layer
    uint32_t maxIncludeDepth = 8;          // tile set / template reference depth
  };
  void setLoadLimits(const LoadLimits& limits);
};

}  // namespace Halvex
