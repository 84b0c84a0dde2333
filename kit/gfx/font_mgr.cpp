/*
 * Keeps the registry of fonts and the calls that make or rename them. Fonts are created, reported
 * and closed through the shared ResourceMgr machinery, which takes its report wording and error
 * codes from a descriptor. The outline loaders first create an empty font, then hand it to a Font
 * load call, and close it again if that call fails. Fonts without a strip are renamed without
 * going through the image manager, and releasing screen textures walks every registered font.
 */
#include "gfx/font_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "gfx/font.h"
#include "gfx/font_pimpl.h"
#include "gfx/image_mgr.h"
#include "gfx/outline_font.h"
#include "gfx/resource_ops.h"

namespace Halvex {

namespace {

const ManagerDescriptor kFontManager = {
    .className = "FontMgr",
    .kindWord = "font",
    .reportHeading = "Font Manager",
    .emptyLine = "- There is not any font created.\n",
    .invalidNameCode = -511,
    .nameInUseCode = -255,
    .duplicateIdCode = -254,
    .notFoundCode = -1791,
    .renameInUseCode = -254,
    .extraCounterLines = reportSharedCounters,
};

// Binds the descriptor to the IO_FONT kind and to the Font field accessor and factory that the
// shared registry calls.
const ResourceKind kFonts = {kFontManager, IO_FONT, resourceFields<Font>,
                            makeResource<Font>};

}  // namespace

FontMgr::FontMgr() : ResourceMgr(new (std::nothrow) ResourceRegistry(kFonts)) {}

int FontMgr::setName(uint32_t id, const String& name) {
  // A font without a glyph strip has no image to carry the name along.
  Font* font = get(static_cast<int>(id));
  if (font && font->impl()->image == -1) return renameObject(*pimpl, kFontManager, id, name);
  return ResourceMgr::setName(id, name);
}

Font* FontMgr::get(int id) {
  return static_cast<Font*>(pimpl->find(static_cast<uint32_t>(id)));
}

namespace {

// Only '/' separates folders: "fonts/a.ttf" gives "a.ttf", and a path without a slash comes back
// whole.
String fileNameOf(const String& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == String::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Closing on failure leaves no half-made font registered. The caller then gets the load's own
// negative code instead of an id.
template <typename Load>
int FontMgr::createLoaded(const String& name, Load load) {
  const int id = create(name, kResourceVersion);
  if (id < 0) return id;
  if (const int code = load(*get(id)); code != 0) {
    close(id);
    return code;
  }
  return id;
}

int FontMgr::loadFromFile(const String& path, int pixels, const String& name) {
  return createLoaded(name.empty() ? fileNameOf(path) : name,
                      [&](Font& font) { return font.loadOutlineFromFile(path, pixels); });
}

int FontMgr::loadFromMemory(const void* data, std::size_t size, int pixels, const String& name) {
  return createLoaded(name,
                      [&](Font& font) { return font.loadOutlineFromMemory(data, size, pixels); });
}

int FontMgr::loadFromArchive(uint32_t archiveId, const String& path, int pixels,
                             const String& name) {
  return createLoaded(name.empty() ? fileNameOf(path) : name, [&](Font& font) {
    return font.loadOutlineFromArchive(archiveId, path, pixels);
  });
}

void FontMgr::releaseScreenTextures(uint32_t screenId) {
  for (auto& entry : pimpl->elements) {
    Font::PIMPL* p = static_cast<Font*>(entry.second)->impl();
    // Strip fonts have no atlas and are skipped.
    if (p && p->outline) p->outline->atlas.releaseScreen(screenId);
  }
}

}  // namespace Halvex
