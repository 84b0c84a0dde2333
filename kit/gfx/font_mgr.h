#pragma once
// FontMgr: the manager of bitmap fonts, each built from a glyph strip image the
// font owns.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Font;

class FontMgr final : public ManagerBase {
 public:
  FontMgr();
  // Warns about fonts left open, then destroys them with their images.
  ~FontMgr() override;

  // The report: counters, then no font (-1), every font (0) or one. True.
  bool info(int id) override;
  // A new uninitialised font. The id, or -511 (empty name), -255 (name in use),
  // -240 (version other than 10), -1535 (no memory), -254 (id already
  // registered).
  int create(const String& name, unsigned version) override;
  // Closes one font, or every font (and every image fonts own) for 0. A parent
  // with children stays open: false for its id, true otherwise.
  bool close(int id) override;
  // Renames a font and its glyph image ("#F_" + name). 0, or -511 (empty name),
  // -1791 (no such font), -255 (a child or a parent), -254 (name in use), or
  // the image manager's code.
  int setName(uint32_t id, const String& name) override;

  // The font with that id, or null.
  Font* get(int id);
};

}  // namespace Halvex
