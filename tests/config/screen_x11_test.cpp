// Screens on a real X server (ctest runs this program under Xvfb through
// xvfb_run.sh): windows opened, presented and closed many times in a row, and
// fullscreen switches checked against what the window reached.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <string>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::contains;
using testing::KitSession;

// Skips unless SDL runs on X11 (the program was started outside xvfb_run.sh).
#define REQUIRE_X11()                                                               \
  do {                                                                              \
    const char* driver = SDL_GetCurrentVideoDriver();                               \
    if (!driver || std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "not on X11";   \
  } while (0)

// Stopping video between windows made X11 refuse a new window after a few
// cycles ("No available video device"); video now stays up with the
// configuration.
TEST(ScreenOnX11, TwoHundredWindowCyclesWithEachRenderer) {
  // "software" first: once SDL's own choice (OpenGL under Xvfb) has run, video
  // may not come up again after it stops.
  for (int driver : {1, 0}) {
    KitSession kit;
    Screen* screen = kit.main()->getConfigMgr()->get(0);
    ASSERT_TRUE(screen->setSize(160, 120));
    ASSERT_TRUE(screen->setRenderDriver(driver));
    ASSERT_TRUE(screen->open()) << kit.text();
    REQUIRE_X11();
    std::printf("renderer asked for '%s' is '%s'\n", Screen::getRenderDriverName(driver),
                SDL_GetRendererName(screen->getRenderer()));
    screen->closeWindow();
    for (int cycle = 0; cycle < 200; ++cycle) {
      ASSERT_TRUE(screen->open()) << "cycle " << cycle << " with driver " << driver << ": "
                                  << kit.text();
      ASSERT_TRUE(screen->present());
      screen->closeWindow();
    }
    EXPECT_EQ(screen->getRenderedFrames(), 200u);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
  }
  // Video goes with the configuration.
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

// setFullscreen says what the window reached, and the report agrees with it.
TEST(ScreenOnX11, FullscreenReportsWhatTheWindowReached) {
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  ASSERT_TRUE(screen->setSize(320, 240));
  ASSERT_TRUE(screen->open()) << kit.text();
  REQUIRE_X11();
  for (int mode : {SF_DESKTOP, SF_EXCLUSIVE, SF_WINDOW}) {
    SCOPED_TRACE(mode);
    kit.clear();
    const bool reached = screen->setFullscreen(mode);
    const bool fullscreen = (SDL_GetWindowFlags(screen->getWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
    std::printf("mode %d: setFullscreen %s, window %s\n", mode, reached ? "true" : "false",
                fullscreen ? "fullscreen" : "windowed");
    EXPECT_EQ(reached, fullscreen == (mode != SF_WINDOW)) << kit.text();
    EXPECT_EQ(contains(kit.text(), "[Screen] Warning: screen 'default' asked for"), !reached)
        << kit.text();
    kit.clear();
    screen->info(0);
    EXPECT_EQ(contains(kit.text(), "Features: shown window "), !fullscreen) << kit.text();
  }

  // Asked for before the window opens: the window still opens, in the mode it
  // reached, and the report says which.
  screen->closeWindow();
  ASSERT_TRUE(screen->setFullscreen(SF_DESKTOP));
  kit.clear();
  ASSERT_TRUE(screen->open()) << kit.text();
  const bool fullscreen = (SDL_GetWindowFlags(screen->getWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
  EXPECT_EQ(contains(kit.text(), "[Screen] Warning: screen 'default' asked for"), !fullscreen)
      << kit.text();
  kit.clear();
  screen->info(0);
  EXPECT_EQ(contains(kit.text(), "Features: shown window "), !fullscreen) << kit.text();
}

// Points SDL at GL and GLES libraries that do not exist, as on a machine
// without them, and sets SDL_RENDER_DRIVER, through SDL's own copy of the
// environment that its hints read.
void withoutGLLibraries(const char* renderDriverHint) {
  SDL_Environment* env = SDL_GetEnvironment();
  ASSERT_TRUE(SDL_SetEnvironmentVariable(env, "SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1", true));
  ASSERT_TRUE(SDL_SetEnvironmentVariable(env, "SDL_EGL_LIBRARY", "/nonexistent/libEGL.so.1", true));
  ASSERT_TRUE(SDL_SetEnvironmentVariable(env, "SDL_RENDER_DRIVER", renderDriverHint, true));
}

// An empty SDL_RENDER_DRIVER used to send SDL's software renderer into an
// endless recursion of window surface and renderer creation wherever no GL
// library could be loaded; it counts as not set now.
TEST(ScreenOnX11, AnEmptyDriverHintWithoutGLLibrariesStillOpensScreens) {
  withoutGLLibraries("");
  for (int driver : {0, 1}) {
    KitSession kit;
    Screen* screen = kit.main()->getConfigMgr()->get(0);
    ASSERT_TRUE(screen->setSize(160, 120));
    ASSERT_TRUE(screen->setRenderDriver(driver));
    for (int cycle = 0; cycle < 20; ++cycle) {
      ASSERT_TRUE(screen->open()) << "cycle " << cycle << " with driver " << driver << ": "
                                  << kit.text();
      REQUIRE_X11();
      ASSERT_NE(screen->getRenderer(), nullptr);
      ASSERT_TRUE(screen->present());
      screen->closeWindow();
    }
    EXPECT_FALSE(contains(kit.text(), "Warning")) << kit.text();
  }
}

// SDL's choice that cannot be opened falls back to the software renderer with
// one warning; a driver asked for by index does not fall back.
TEST(ScreenOnX11, AnUnloadableDriverHintFallsBackToSoftware) {
  withoutGLLibraries("opengles2");
  KitSession kit;
  Screen* screen = kit.main()->getConfigMgr()->get(0);
  ASSERT_TRUE(screen->setSize(160, 120));
  ASSERT_TRUE(screen->open()) << kit.text();
  REQUIRE_X11();
  EXPECT_STREQ(SDL_GetRendererName(screen->getRenderer()), "software");
  EXPECT_EQ(screen->getRenderDriver(), 1);
  EXPECT_TRUE(contains(kit.text(), "\n[Screen] Warning: couldn't open the renderer 'opengles2' "
                                   "for screen 'default': "))
      << kit.text();
  EXPECT_TRUE(contains(kit.text(), "; the software renderer is used instead.\n")) << kit.text();
  EXPECT_EQ(kit.text().find("Warning"), kit.text().rfind("Warning")) << kit.text();
  screen->closeWindow();

  kit.clear();
  ASSERT_TRUE(screen->setRenderDriver(3));  // "opengles2", asked for by index
  EXPECT_FALSE(screen->open());
  EXPECT_TRUE(
      contains(kit.text(), "\n[Screen] Warning: couldn't open the renderer of screen 'default': "))
      << kit.text();
  EXPECT_EQ(screen->getWindow(), nullptr);
}

}  // namespace
}  // namespace Halvex
