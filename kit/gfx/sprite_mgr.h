#pragma once
// SpriteMgr: the manager of sprites.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Sprite;

class SpriteMgr final : public ManagerBase {
 public:
  SpriteMgr();
  // Warns about sprites left open, then destroys them with their sheets.
  ~SpriteMgr() override;

  // The report: counters, then no sprite (-1), every sprite (0) or one. True.
  bool info(int id) override;
  // A new uninitialised sprite. The id, or -511 (empty name), -255 (name in
  // use), -240 (version other than 10), -1535 (no memory), -254 (id already
  // registered).
  int create(const String& name, unsigned version) override;
  // Closes one sprite, or every sprite (and every image sprites own) for 0. A
  // parent with children stays open: false for its id, true otherwise.
  bool close(int id) override;
  // Renames a sprite and its sheet. 0, or -511 (empty name), -1791 (no such
  // sprite), -255 (a child or a parent), -254 (name in use), or the image
  // manager's code (-1782 for a sprite without a sheet).
  int setName(uint32_t id, const String& name) override;

  // The sprite with that id, or null.
  Sprite* get(int id);
};

}  // namespace Halvex
