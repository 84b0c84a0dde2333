// GUIMgr::getFont: the GUI default font, built on first use from the glyph
// strip compiled into the program, or the font the application gave the GUI.
#include "core/main.h"
#include "gfx/embedded_font.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gui/gui_mgr_pimpl.h"

namespace Halvex {

namespace {
constexpr const char* kGuiFontName = "GUI_Font_WhiteAA";
constexpr unsigned kFontVersion = 10;
}  // namespace

int GUIMgr::getFont() {
  Main* kit = Main::Current();
  FontMgr* fonts = kit ? kit->getFontMgr() : nullptr;
  ImageMgr* images = kit ? kit->getImageMgr() : nullptr;
  if (!fonts || !images) return GR_NO_FONT;
  int32_t& chosen = impl()->fonts[1];
  if (chosen != -1) {
    if (fonts->get(chosen)) return chosen;
    chosen = -1;
  }
  int32_t& slot = impl()->fonts[0];
  if (slot != -1) {
    if (fonts->get(slot)) return slot;
    slot = -1;
  }

  const EmbeddedBytes png = embeddedGuiFontPng();
  const int imageId = images->loadFromMemory(png.data, png.size, kGuiFontName);
  if (imageId < 0) return GR_NO_FONT;
  // The strip is white on black where it is not transparent.
  images->get(imageId)->setColorKey(0, 0, 0);
  const int fontId = fonts->create(kGuiFontName, kFontVersion);
  if (fontId < 0) {
    images->closeByOwner(imageId, IO_APPLICATION);
    return GR_NO_FONT;
  }
  Font* font = fonts->get(fontId);
  if (font->loadFromImage(imageId, 1) != 0) {
    fonts->close(fontId);
    images->closeByOwner(imageId, IO_APPLICATION);
    return GR_NO_FONT;
  }
  font->setCursorChar('_');
  slot = fontId;
  return fontId;
}

int GUIMgr::setFont(int fontId) {
  Main* kit = Main::Current();
  FontMgr* fonts = kit ? kit->getFontMgr() : nullptr;
  if (fontId != -1 && (!fonts || !fonts->get(fontId))) return GR_NO_SUCH_FONT;
  int32_t& chosen = impl()->fonts[1];
  if (chosen == fontId) return 0;
  if (chosen != -1 && fonts) fonts->close(chosen);
  chosen = fontId;
  return 0;
}

}  // namespace Halvex
