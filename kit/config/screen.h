#pragma once
// Screen: the kit's drawing target, one window with its renderer, a logical
// render size and a presentation mode. Screens live in the configuration
// manager, which creates a windowless "default" one; a screen gets its window
// when the application opens it, and until then reports its stored settings.
//
// Threads: every call belongs to the main thread, as SDL's windows do.
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_video.h>

#include "core/base.h"

namespace Halvex {

class Screen;

// Screen states: no window, window shown, window hidden.
enum ScreenState : int { SS_DISABLED = 0, SS_SHOWN = 1, SS_HIDDEN = 5 };

// Logical presentation modes, in SDL's numbering.
enum ScreenPresentation : int {
  SP_DISABLED = 0,
  SP_STRETCH = 1,
  SP_LETTERBOX = 2,
  SP_OVERSCAN = 3,
  SP_INTEGER_SCALE = 4,
};

// Fullscreen modes: windowed, desktop fullscreen, exclusive fullscreen.
enum ScreenFullscreen : int { SF_WINDOW = 0, SF_DESKTOP = 1, SF_EXCLUSIVE = 2 };

// Called by Screen::present before the frame is shown, with the data given
// beside it.
using RenderCallback = void (*)(Screen& screen, void* data);

class Screen final : public ObjectBase {
 public:
  // Number of renderer drivers a screen can ask for by index.
  static constexpr int kRenderDriverCount = 11;
  // The renderer driver name at `index` ("default", "software", "opengl", ...),
  // or null outside 0..kRenderDriverCount - 1.
  static const char* getRenderDriverName(int index);

  // A screen with the default settings and no window; no platform call.
  Screen(uint32_t id, const String& name);
  // Releases the surface, the renderer and the window, in that order.
  ~Screen() override;

  // Prints the screen's report on the default log (the argument is ignored).
  bool info(int id) override;

  SDL_Window* getWindow();
  SDL_Renderer* getRenderer();
  // Index of the renderer driver in use (see getRenderDriverName); -1 while
  // none is chosen.
  int getRenderDriver();
  // The window's current size while it exists, else the stored size.
  int getWidth();
  int getHeight();
  int getState();
  uint32_t getRenderedFrames();

  // Settings. Each is stored and, when the window is open, applied at once.
  void setTitle(const String& title);
  // SDL_WINDOWPOS_UNDEFINED and SDL_WINDOWPOS_CENTERED are accepted.
  void setPosition(int x, int y);
  // False for a size below 1.
  bool setSize(int width, int height);
  // False for a mode outside SP_DISABLED..SP_INTEGER_SCALE or a size below 1.
  bool setPresentation(int mode, int logicalWidth, int logicalHeight);
  void setVsync(bool enabled);
  // One of SF_*. With the window open, true only when the window reached the
  // mode (checked once SDL has finished the change). False for any other
  // value, when SDL refuses the mode, or when the window stayed elsewhere (a
  // window system may undo the switch): the stored mode then follows the
  // window, with a warning.
  bool setFullscreen(int mode);
  void setRenderCallback(RenderCallback callback, void* data);
  // Driver asked for at the next open: an index for getRenderDriverName, or -1
  // (0 and -1 let SDL choose). False outside that range. Read at open only.
  // SDL's choice that fails (SDL_RENDER_DRIVER naming a driver whose library
  // is missing) falls back to the software renderer with one warning; a driver
  // asked for by index does not, and open then fails. An empty
  // SDL_RENDER_DRIVER or SDL_FRAMEBUFFER_ACCELERATION counts as not set.
  bool setRenderDriver(int index);

  // Opens the window and its renderer from the stored settings and shows it.
  // True when open (also when it already was); false with a warning when SDL
  // refuses, leaving the screen without a window. SDL's video subsystem is
  // started on the first open and stays up while the configuration manager
  // lives, so windows can be closed and opened again any number of times.
  bool open();
  // Shows or hides an open window; false without one.
  bool show();
  bool hide();
  // Calls the render callback, presents the frame and counts it; false without
  // a renderer.
  bool present();
  // Closes the renderer and the window; the settings stay for the next open.
  void closeWindow();

  class PIMPL;

 private:
  PIMPL* impl();
  friend class ConfigMgr;  // hands each screen the configuration's video hold
};

}  // namespace Halvex
