// The kit console with an outline font on a real X server (run under Xvfb by
// tests/config/xvfb_run.sh): printed and typed UTF-8 is drawn as its own
// glyphs in a window, and the frame is saved as a PNG to look at
// (HALVEX_SHOT_PATH, or outline-fonts-shot.png in the working directory).
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstdio>
#include <string>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gui/console.h"
#include "gui/gui_mgr.h"
#include "gui/widget.h"
#include "image_fixtures.h"
#include "support/log_capture.h"

namespace Halvex::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 240;

TEST(OutlineConsoleX11, Utf8TextIsDrawnInAWindow) {
  KitSession session(LL_INFO, LM_CONSOLE);
  Main& kit = *session.main();
  Screen* screen = kit.getConfigMgr()->get(0);
  screen->setSize(kWidth, kHeight);
  ASSERT_TRUE(screen->open());
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");

  FontMgr& fonts = *kit.getFontMgr();
  const int sans = fonts.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
  const int cjk = fonts.loadFromFile("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 16);
  ASSERT_GT(sans, 0);
  ASSERT_GT(cjk, 0);
  ASSERT_EQ(fonts.get(sans)->setFallback(cjk), 0);
  ASSERT_EQ(kit.getGUIMgr()->setFont(sans), 0);

  Console& console = *kit.getGUIMgr()->getConsole(kKitConsoleId);
  Widget& widget = *console.getWidget();
  widget.setSize(kWidth - 20, kHeight - 20);
  widget.setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
  widget.setStatus(WS_SHOWN);
  console.print("\ncaf\xC3\xA9, 5 \xE2\x82\xAC, \xE6\x97\xA5\xE6\x9C\xAC\n");
  console.print("Gr\xC3\xBC\xC3\x9F""e aus K\xC3\xB6ln \xE2\x80\x94 \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\x96\xD0\xB8\xD0\xB2\n");
  console.print("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D and \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 (right to left)\n");
  console.print("office ligatures: fi fl; kerning: AVATAR Wo\n");
  SDL_Event typed;
  SDL_zero(typed);
  typed.type = SDL_EVENT_TEXT_INPUT;
  typed.text.text = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF \xE2\x82\xAC";  // こんにちは €
  ASSERT_TRUE(console.handleEvent(typed));

  SDL_Renderer* renderer = screen->getRenderer();
  SDL_SetRenderDrawColor(renderer, 20, 20, 30, 255);
  SDL_RenderClear(renderer);
  ASSERT_EQ(console.render(0), 0);
  SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
  SDL_RenderPresent(renderer);
  ASSERT_NE(shot, nullptr);
  SDL_Surface* rgb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGB24);
  SDL_DestroySurface(shot);
  ASSERT_NE(rgb, nullptr);

  // Text is white on the blue console: count the bright pixels per output row.
  long bright = 0;
  PngSpec spec;
  spec.width = rgb->w;
  spec.height = rgb->h;
  spec.colorType = 2;  // RGB
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row = static_cast<const unsigned char*>(rgb->pixels) + y * rgb->pitch;
    spec.pixels.insert(spec.pixels.end(), row, row + rgb->w * 3);
    for (int x = 0; x < rgb->w; ++x) bright += row[3 * x] > 200 && row[3 * x + 1] > 200 ? 1 : 0;
  }
  SDL_DestroySurface(rgb);
  EXPECT_GT(bright, 1000);
  const char* path = std::getenv("HALVEX_SHOT_PATH");
  const Bytes png = writePng(spec);
  FILE* out = std::fopen(path ? path : "outline-fonts-shot.png", "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

}  // namespace
}  // namespace Halvex::testing
