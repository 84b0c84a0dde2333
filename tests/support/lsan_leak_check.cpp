// A program of the address-sanitizer build that must fail: it brings a window
// and a renderer up (so the graphics drivers are loaded and suppressed), then
// drops one kit allocation on purpose. LeakSanitizer has to report exactly that
// block, which shows the driver suppressions leave the kit's own leaks visible.
#include <cstdio>
#include <cstdlib>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/memory.h"

namespace {

// Volatile so the compiler cannot prove the block unused and drop the call.
void* volatile g_dropped = nullptr;

}  // namespace

int main() {
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_AUDIO_DRIVER", "dummy", 0);
  Halvex::Main* main = Halvex::Main::Instance();
  Halvex::Screen* screen = main->getConfigMgr()->get(0);
  if (!screen->open()) {
    std::fprintf(stderr, "lsan_leak_check: the screen did not open\n");
    return 1;
  }
  screen->closeWindow();
  g_dropped = Halvex::memAlloc(4242, Halvex::MC_OBJECT);
  g_dropped = nullptr;
  Halvex::Main::Terminate();
  return 0;
}
