// Cursors on a real X server (ctest runs this program under Xvfb through
// tests/config/xvfb_run.sh): every kind of cursor still selects after its
// screen's window closed and opened again, and after video itself went down
// and came back.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <string>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "gfx/cursor.h"
#include "gfx/cursor_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

constexpr int kArrow = 0x12000000;
constexpr int kSystemCursors = 20;

// Selects every system cursor and the application cursor in turn; each must
// become SDL's current cursor.
void selectEveryKind(CursorMgr& cursors, int applicationCursor, const char* when) {
  SCOPED_TRACE(when);
  for (int id = kArrow; id <= applicationCursor; ++id) {
    if (id >= kArrow + kSystemCursors && id != applicationCursor) continue;
    SCOPED_TRACE(cursors.get(id)->getName());
    EXPECT_TRUE(cursors.select(id)) << SDL_GetError();
    EXPECT_EQ(cursors.getSelected(), static_cast<uint32_t>(id));
    EXPECT_NE(cursors.get(id)->getPlatformCursor(), nullptr);
    EXPECT_EQ(SDL_GetCursor(), cursors.get(id)->getPlatformCursor());
  }
}

TEST(CursorOnX11, EveryKindSelectsAfterWindowAndVideoCycles) {
  testing::ScreenSession kit(64, 48);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "not on X11";
  CursorMgr* cursors = kit.main()->getCursorMgr();
  ImageMgr* images = kit.main()->getImageMgr();
  ConfigMgr* config = kit.main()->getConfigMgr();

  const int picture = images->create("target", 10);
  images->get(picture)->attachSurface(
      testing::makeRgbaSurface(4, 4, std::vector<uint32_t>(16, 0xff0000ffu)), true);
  const int target = cursors->create("target", 10);
  ASSERT_EQ(cursors->get(target)->setImage(picture, PH_CENTER, PH_CENTER), 0);
  selectEveryKind(*cursors, target, "first window");

  // The window closes and opens again: video stays up, the cursors stay valid.
  kit.screen()->closeWindow();
  ASSERT_TRUE(kit.screen()->open());
  selectEveryKind(*cursors, target, "window reopened");

  // Rebuilding the configuration takes video down with it: every platform
  // cursor goes, SDL shows its arrow, and each cursor is made again on use.
  ASSERT_TRUE(cursors->select(target));
  config->reset(0);
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  EXPECT_EQ(cursors->getSelected(), static_cast<uint32_t>(kArrow));
  Screen* screen = config->get(0);
  ASSERT_TRUE(screen->setSize(64, 48));
  ASSERT_TRUE(screen->open());
  selectEveryKind(*cursors, target, "video restarted");
  int hotX = 0, hotY = 0;
  cursors->get(target)->getHotspot(&hotX, &hotY);
  EXPECT_EQ(hotX, 2);
  EXPECT_EQ(hotY, 2);
}

}  // namespace
}  // namespace Halvex
