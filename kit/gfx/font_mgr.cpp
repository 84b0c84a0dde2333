#include "gfx/font_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "gfx/font.h"
#include "gfx/font_pimpl.h"
#include "gfx/image_mgr.h"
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

}  // namespace Halvex
