// Screens: the report of a windowless screen, opening a window and renderer on
// SDL's offscreen driver, presenting frames through the render callback,
// showing, hiding, fullscreen and closing the window.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;

using testing::contains;

// The report lines of one screen, without the log's prefix and indentation.
std::string screenReport(KitSession& kit, Screen& screen) {
  // Clearing the log first means the returned text holds only this screen's report.
  kit.clear();
  screen.info(0);
  return kit.text();
}

TEST(Screen, WindowlessReportShowsTheStoredSettings) {
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  const std::string text = screenReport(kit, *screen);
  // A windowless screen reports its stored title, size and presentation, and says that no driver
  // and no features are active.
  const char* lines[] = {
      "- Screen id 0x4000000 'default': \n",
      "Window title 'Halvex GDK Application' - Position (536805376,536805376) - Rendered frames "
      "0\n",
      "Size 800x600 - Logical size 800x600 (disabled)\n",
      "Driver not initialized\n",
      "Features: screen is disabled\n",
  };
  for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

TEST(Screen, PresentationNames) {
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  const struct {
    int mode;
    const char* name;
  } cases[] = {{SP_DISABLED, "(disabled)"},
               {SP_STRETCH, "(stretch)"},
               {SP_LETTERBOX, "(letterbox)"},
               {SP_OVERSCAN, "(overscan)"},
               {SP_INTEGER_SCALE, "(integer_scale)"}};
  for (const auto& c : cases) {
    // Each mode changes only the word after the logical size in the report.
    ASSERT_TRUE(screen->setPresentation(c.mode, 320, 200));
    EXPECT_TRUE(contains(screenReport(kit, *screen), std::string("Logical size 320x200 ") + c.name))
        << c.name;
  }
  // Both mode 7 and a zero width are refused.
  EXPECT_FALSE(screen->setPresentation(7, 320, 200));
  EXPECT_FALSE(screen->setPresentation(SP_STRETCH, 0, 200));
}

// Records what drawRed does across presents: how many times it ran and the red value of the last
// pixel it read back.
struct Frame {
  int calls = 0;
  Uint8 red = 0;
};

// Clears the screen red and reads one pixel back, as a game's draw step would.
void drawRed(Screen& screen, void* data) {
  auto* frame = static_cast<Frame*>(data);
  SDL_Renderer* renderer = screen.getRenderer();
  SDL_SetRenderDrawColor(renderer, 200, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect pixel{10, 10, 1, 1};
  // The surface that is read must be destroyed. If reading fails, red stays 0 and the test's check
  // for 200 fails.
  if (SDL_Surface* read = SDL_RenderReadPixels(renderer, &pixel)) {
    SDL_ReadSurfacePixel(read, 0, 0, &frame->red, nullptr, nullptr, nullptr);
    SDL_DestroySurface(read);
  }
  ++frame->calls;
}

TEST(Screen, OpensPresentsAndClosesAWindow) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  Screen* screen = config->get(0);
  screen->setTitle("Test window");
  ASSERT_TRUE(screen->setSize(320, 240));
  screen->setPosition(40, 30);
  Frame frame;
  screen->setRenderCallback(drawRed, &frame);
  EXPECT_FALSE(screen->present());  // no renderer yet

  // open creates both the window and the renderer and shows the window.
  ASSERT_TRUE(screen->open()) << kit.text();
  ASSERT_NE(screen->getWindow(), nullptr);
  ASSERT_NE(screen->getRenderer(), nullptr);
  EXPECT_EQ(screen->getState(), SS_SHOWN);
  EXPECT_EQ(screen->getRenderDriver(), 1);  // "software", as the tests ask SDL for
  // findScreen maps an SDL window back to the screen that owns it.
  EXPECT_EQ(config->findScreen(screen->getWindow()), screen);
  EXPECT_EQ(screen->getWidth(), 320);
  EXPECT_EQ(screen->getHeight(), 240);

  // Each present runs the render callback once and counts the frame, so three presents give three
  // calls and three rendered frames.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(screen->present());
  EXPECT_EQ(frame.calls, 3);
  EXPECT_EQ(screen->getRenderedFrames(), 3u);
  // 200 is the red value drawRed cleared with, read back from the renderer's target.
  EXPECT_EQ(frame.red, 200);

  std::string text = screenReport(kit, *screen);
  // The text between the quotes after the sizes is left unchecked, so that line is split around
  // it.
  const char* lines[] = {
      "Window title 'Test window' - Position (40,30) - Rendered frames 3\n",
      "Size 320x240 - Logical size 800x600 (disabled) - '",
      "' - Render callback set\n",
      // The software renderer reports no maximum texture size.
      "Driver 'software': target_texture - Render batching: enabled\n",
      "Features: shown window ",
  };
  for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;

  EXPECT_TRUE(screen->hide());
  EXPECT_EQ(screen->getState(), SS_HIDDEN);
  text = screenReport(kit, *screen);
  EXPECT_TRUE(contains(text, "Features: hidden window ")) << text;
  EXPECT_TRUE(contains(text, " hidden \n")) << text;  // the window's own flag
  EXPECT_TRUE(screen->show());
  EXPECT_EQ(screen->getState(), SS_SHOWN);

  // Closing the window returns the screen to disabled while keeping its position, its stored size
  // and its frame count.
  screen->closeWindow();
  EXPECT_EQ(screen->getWindow(), nullptr);
  EXPECT_EQ(screen->getState(), SS_DISABLED);
  // show needs a window, so it fails now.
  EXPECT_FALSE(screen->show());
  EXPECT_EQ(screen->getWidth(), 320);  // the stored size again
  text = screenReport(kit, *screen);
  EXPECT_TRUE(contains(text, "Driver not initialized\n")) << text;
  EXPECT_TRUE(contains(text, "Features: screen is disabled\n")) << text;
  EXPECT_TRUE(contains(text, "Position (40,30) - Rendered frames 3\n")) << text;
}

TEST(Screen, VsyncAndFullscreenWords) {
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  ASSERT_TRUE(screen->setSize(640, 480));
  // Because it is set before open, vsync appears in the features for every fullscreen mode below.
  screen->setVsync(true);
  ASSERT_TRUE(screen->open()) << kit.text();
  struct Case {
    int mode;
    const char* word;
    const char* notWord;
  };
  const Case cases[] = {
      {SF_DESKTOP, "Features: shown fullscreen ", "window "},
      {SF_EXCLUSIVE, "Features: shown exclusive-fullscreen ", "window "},
      {SF_WINDOW, "Features: shown window ", "fullscreen "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_TRUE(screen->setFullscreen(c.mode)) << SDL_GetError();
    const std::string text = screenReport(kit, *screen);
    EXPECT_TRUE(contains(text, c.word)) << text;
    // notWord checks that the report does not also show the word of another mode.
    EXPECT_FALSE(contains(text, std::string("Features: shown ") + c.notWord)) << text;
    EXPECT_TRUE(contains(text, "vsync \n")) << text;
  }
  EXPECT_FALSE(screen->setFullscreen(3));
}

TEST(Screen, ARendererDriverOutOfRangeIsRefused) {
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  // Indexes 11 and -2 are refused, and the name lookup returns null for 11 as well.
  EXPECT_FALSE(screen->setRenderDriver(11));
  EXPECT_FALSE(screen->setRenderDriver(-2));
  EXPECT_TRUE(screen->setRenderDriver(1));
  EXPECT_STREQ(Screen::getRenderDriverName(1), "software");
  EXPECT_EQ(Screen::getRenderDriverName(11), nullptr);
  ASSERT_TRUE(screen->open()) << kit.text();
  EXPECT_EQ(screen->getRenderDriver(), 1);
}

TEST(Screen, AnUnavailableRendererLeavesNoWindow) {
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  ASSERT_TRUE(screen->setRenderDriver(9));  // "metal": not on this platform
  // When the renderer cannot be created, open fails as a whole: no window is left and the screen
  // stays disabled.
  EXPECT_FALSE(screen->open());
  EXPECT_TRUE(
      contains(kit.text(), "\n[Screen] Warning: couldn't open the renderer of screen 'default': "))
      << kit.text();
  EXPECT_EQ(screen->getWindow(), nullptr);
  EXPECT_EQ(screen->getState(), SS_DISABLED);
}

}  // namespace
}  // namespace Halvex
