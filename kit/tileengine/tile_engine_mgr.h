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
};

}  // namespace Halvex
