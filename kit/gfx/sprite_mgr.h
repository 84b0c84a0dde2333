#pragma once
// SpriteMgr: the manager of sprites. Report, create, close and rename are
// ResourceMgr's, with the image being the sprite's sheet; create gives -254
// for an id already registered.
#include <cstdint>

#include "gfx/resource_mgr.h"

namespace Halvex {

class Sprite;

class SpriteMgr final : public ResourceMgr {
 public:
  SpriteMgr();

  // The sprite with that id, or null.
  Sprite* get(int id);
};

}  // namespace Halvex
