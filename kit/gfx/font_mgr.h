#pragma once
// FontMgr: the manager of bitmap fonts, each built from a glyph strip image the
// font owns. Report, create and close are ResourceMgr's; create gives -254 for
// an id already registered.
#include <cstdint>

#include "gfx/resource_mgr.h"

namespace Halvex {

class Font;

class FontMgr final : public ResourceMgr {
 public:
  FontMgr();

  // Renames a font and its glyph image ("#F_" + name); a font without one is
  // renamed alone. 0, or -511 (empty name), -1791 (no such font), -255 (a child
  // or a parent), -254 (name in use), or the image manager's code.
  int setName(uint32_t id, const String& name) override;

  // The font with that id, or null.
  Font* get(int id);
};

}  // namespace Halvex
