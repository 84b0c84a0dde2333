// libFuzzer target: any bytes through FontMgr::loadFromMemory must end in an
// id or a code, never in a crash, a read past the data or an allocation
// beyond the face's memory budget; a font that loads is shaped, measured,
// wrapped and drawn (onto an image, so no window is needed) with text in
// several scripts, then closed. Built and run by scripts/fuzz_fonts.sh.
#include <SDL3/SDL_surface.h>

#include <cstddef>
#include <cstdint>

#include "core/main.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"

namespace {

// Latin with kerning pairs and ligatures, Hebrew and Arabic, CJK, a tab, a
// newline and a byte that is no UTF-8.
constexpr const char* kText =
    "AVATAR Wo office \xC3\xA9\xE2\x82\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
    "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\t\xE6\x97\xA5\xE6\x9C\xAC\n\xFF end";

int canvas(Halvex::ImageMgr& images) {
  const int id = images.create("canvas", 10);
  SDL_Surface* surface = SDL_CreateSurface(96, 48, SDL_PIXELFORMAT_ARGB8888);
  if (id <= 0 || !surface || !images.get(id)->attachSurface(surface, true)) return -1;
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Halvex::Main* kit = Halvex::Main::Instance();
  static const int target = canvas(*kit->getImageMgr());
  Halvex::FontMgr* fonts = kit->getFontMgr();
  // The size comes from the input too, so small and large rasters are tried.
  const int pixels = size > 0 ? 4 + data[size - 1] % 60 : 12;
  const int id = fonts->loadFromMemory(data, size, pixels, "fuzz");
  if (id > 0) {
    Halvex::Font* font = fonts->get(id);
    Halvex::Vector<Halvex::PlacedGlyph> glyphs;
    font->getGlyphs(kText, glyphs);
    Halvex::Vector<Halvex::TextRow> rows;
    font->wrapText(kText, 40, rows);
    font->getTextWidth(kText);
    font->setPosition({2.0f, Halvex::POS_ABSOLUTE}, {2.0f, Halvex::POS_ABSOLUTE});
    font->drawText(kText, true, 5, target);
    fonts->close(id);
  }
  return 0;
}
