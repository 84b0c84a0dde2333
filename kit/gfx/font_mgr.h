#pragma once
// FontMgr: the manager of bitmap fonts, each built from a glyph strip image the
// font owns. Report, create and close are ResourceMgr's; create gives -254 for
// an id already registered.
#include <cstddef>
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

  // A new outline font made from the TrueType/OpenType file at `path` at
  // `pixels` pixels per em, named `name` (empty: the file's name without its
  // folder), as create and Font::loadOutlineFromFile do. The id, or a code of
  // either; a font whose face cannot be loaded is closed again.
  int loadFromFile(const String& path, int pixels, const String& name = String());
  // The same from bytes in memory (copied), named `name`.
  int loadFromMemory(const void* data, std::size_t size, int pixels, const String& name);
  // The same from the block of kind "file" named `path` in the open archive
  // `archiveId` (Font::loadOutlineFromArchive).
  int loadFromArchive(uint32_t archiveId, const String& path, int pixels,
                      const String& name = String());

  // Drops every outline font's atlas texture for the screen with that id (0:
  // every screen), before the screen's renderer goes; each is made again on
  // its next draw.
  void releaseScreenTextures(uint32_t screenId);

 private:
  // create, then `load` on the new font; the font is closed again when the
  // load fails. The id, or the code of either.
  template <typename Load>
  int createLoaded(const String& name, Load load);
};

}  // namespace Halvex
