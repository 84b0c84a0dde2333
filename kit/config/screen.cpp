#include "config/screen.h"

#include <cstring>
#include <new>

#include "config/renderer_choice.h"
#include "config/screen_pimpl.h"
#include "core/report.h"
#include "gfx/screen_textures.h"
#include "log/log.h"

namespace Halvex {

namespace {

constexpr const char* kRenderDriverNames[Screen::kRenderDriverCount] = {
    "default",    "software",   "opengl", "opengles2", "vulkan", "direct3d",
    "direct3d11", "direct3d12", "x11",    "metal",     "gpu",
};

// Index of a driver name in the table; 0 ("default") for a name it lacks.
int renderDriverIndex(const char* name) {
  for (int i = 1; name && i < Screen::kRenderDriverCount; ++i) {
    if (std::strcmp(kRenderDriverNames[i], name) == 0) return i;
  }
  return 0;
}

constexpr const char* kFullscreenWords[] = {"windowed", "desktop fullscreen",
                                            "exclusive fullscreen"};

bool listsFullscreenModes(SDL_DisplayID display) {
  int count = 0;
  SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(display, &count);
  SDL_free(modes);
  return count > 0;
}

// The mode SDL has the window in: windowed, desktop or exclusive fullscreen.
int reachedFullscreen(SDL_Window* window) {
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return SF_WINDOW;
  return SDL_GetWindowFullscreenMode(window) ? SF_EXCLUSIVE : SF_DESKTOP;
}

// Asks SDL for the stored fullscreen mode (or a window) on an open window.
bool requestFullscreen(Screen::PIMPL& s) {
  if (s.fullscreenMode == SF_WINDOW) return SDL_SetWindowFullscreen(s.window, false);
  SDL_DisplayMode closest;
  const SDL_DisplayMode* mode = nullptr;  // null: desktop fullscreen
  if (s.fullscreenMode != SF_DESKTOP) {
    const SDL_DisplayID display = SDL_GetDisplayForWindow(s.window);
    if (SDL_GetClosestFullscreenDisplayMode(display, s.width, s.height, 0.0f, true, &closest)) {
      mode = &closest;
    } else if (listsFullscreenModes(display)) {
      return false;
    }
    // A display that lists no modes of its own (offscreen, some compositors)
    // only has its desktop mode, so exclusive fullscreen runs at that mode.
  }
  return SDL_SetWindowFullscreenMode(s.window, mode) && SDL_SetWindowFullscreen(s.window, true);
}

// After a request SDL took: waits for the window to finish the change (it
// may finish later, or be undone by the window system) and checks the mode it
// reached. When that is not the one asked for, the stored mode follows the
// window and a warning says so.
bool confirmFullscreen(Screen::PIMPL& s) {
  const int wanted = s.fullscreenMode;
  SDL_SyncWindow(s.window);
  const int reached = reachedFullscreen(s.window);
  // A display without modes of its own runs exclusive fullscreen at its
  // desktop mode, which SDL reports as desktop fullscreen.
  if (reached == wanted ||
      (wanted == SF_EXCLUSIVE && reached == SF_DESKTOP &&
       !listsFullscreenModes(SDL_GetDisplayForWindow(s.window)))) {
    return true;
  }
  s.fullscreenMode = reached;
  kitMsg(LL_WARNING,
         "\n[Screen] Warning: screen '%s' asked for %s mode, but its window stayed in %s mode.\n",
         s.name.c_str(), kFullscreenWords[wanted], kFullscreenWords[reached]);
  return false;
}

}  // namespace

const char* Screen::getRenderDriverName(int index) {
  return index >= 0 && index < kRenderDriverCount ? kRenderDriverNames[index] : nullptr;
}

Screen::Screen(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

Screen::~Screen() {
  if (impl()->surface) SDL_DestroySurface(impl()->surface);
  impl()->surface = nullptr;
  closeWindow();
}

Screen::PIMPL* Screen::impl() {
  return static_cast<PIMPL*>(pimpl);
}

SDL_Window* Screen::getWindow() {
  return impl()->window;
}
SDL_Renderer* Screen::getRenderer() {
  return impl()->renderer;
}
int Screen::getRenderDriver() {
  return impl()->renderDriver;
}
int Screen::getState() {
  return impl()->state;
}
uint32_t Screen::getRenderedFrames() {
  return impl()->renderedFrames;
}

int Screen::getWidth() {
  PIMPL* s = impl();
  if (s->state == SS_DISABLED || !s->window) return s->width;
  int width = s->width;
  SDL_GetWindowSize(s->window, &width, nullptr);
  return width;
}

int Screen::getHeight() {
  PIMPL* s = impl();
  if (s->state == SS_DISABLED || !s->window) return s->height;
  int height = s->height;
  SDL_GetWindowSize(s->window, nullptr, &height);
  return height;
}

void Screen::setTitle(const String& title) {
  impl()->title = title;
  if (impl()->window) SDL_SetWindowTitle(impl()->window, title.c_str());
}

void Screen::setPosition(int x, int y) {
  impl()->x = x;
  impl()->y = y;
  if (impl()->window) SDL_SetWindowPosition(impl()->window, x, y);
}

bool Screen::setSize(int width, int height) {
  if (width < 1 || height < 1) return false;
  impl()->width = width;
  impl()->height = height;
  if (impl()->window) SDL_SetWindowSize(impl()->window, width, height);
  return true;
}

bool Screen::setPresentation(int mode, int logicalWidth, int logicalHeight) {
  if (mode < SP_DISABLED || mode > SP_INTEGER_SCALE || logicalWidth < 1 || logicalHeight < 1) {
    return false;
  }
  PIMPL* s = impl();
  s->presentation = mode;
  s->logicalWidth = logicalWidth;
  s->logicalHeight = logicalHeight;
  if (s->renderer) {
    SDL_SetRenderLogicalPresentation(s->renderer, logicalWidth, logicalHeight,
                                     static_cast<SDL_RendererLogicalPresentation>(mode));
  }
  return true;
}

void Screen::setVsync(bool enabled) {
  impl()->vsync = enabled ? 1 : 0;
  if (impl()->renderer) SDL_SetRenderVSync(impl()->renderer, enabled ? 1 : 0);
}

bool Screen::setFullscreen(int mode) {
  if (mode != SF_WINDOW && mode != SF_DESKTOP && mode != SF_EXCLUSIVE) return false;
  impl()->fullscreenMode = mode;
  return !impl()->window || (requestFullscreen(*impl()) && confirmFullscreen(*impl()));
}

void Screen::setRenderCallback(RenderCallback callback, void* data) {
  impl()->renderCallback = callback;
  impl()->callbackData = data;
}

bool Screen::setRenderDriver(int index) {
  if (index < -1 || index >= kRenderDriverCount) return false;
  impl()->renderDriver = index;
  return true;
}

bool Screen::open() {
  PIMPL* s = impl();
  if (s->window) return true;
  const char* failed = nullptr;
  if (!(s->video ? s->video : &s->ownVideo)->acquire()) {
    failed = "the video subsystem";
  } else {
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, s->title.c_str());
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, s->x);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, s->y);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, s->width);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, s->height);
    // Shown only once the renderer and the fullscreen mode are in place.
    SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_HIDDEN_BOOLEAN, true);
    s->window = SDL_CreateWindowWithProperties(props);
    SDL_DestroyProperties(props);
    if (!s->window) failed = "the window";
  }
  if (!failed) {
    // Index 0 and -1 let SDL choose (and honour SDL_RENDER_DRIVER).
    const char* driver = s->renderDriver > 0 ? kRenderDriverNames[s->renderDriver] : nullptr;
    s->renderer = detail::createScreenRenderer(s->window, driver, s->name.c_str());
    if (!s->renderer) failed = "the renderer";
  }
  if (!failed && s->fullscreenMode != SF_WINDOW && !requestFullscreen(*s)) {
    failed = "fullscreen mode";
  }
  if (failed) {
    kitMsg(LL_WARNING, "\n[Screen] Warning: couldn't open %s of screen '%s': %s\n", failed,
           s->name.c_str(), SDL_GetError());
    closeWindow();
    return false;
  }
  // A renderer without vertical sync support keeps running unsynchronised.
  SDL_SetRenderVSync(s->renderer, s->vsync ? 1 : 0);
  SDL_SetRenderLogicalPresentation(s->renderer, s->logicalWidth, s->logicalHeight,
                                   static_cast<SDL_RendererLogicalPresentation>(s->presentation));
  s->renderDriver = renderDriverIndex(SDL_GetRendererName(s->renderer));
  SDL_ShowWindow(s->window);
  s->state = SS_SHOWN;
  // A window the window system keeps out of fullscreen still opens, windowed.
  if (s->fullscreenMode != SF_WINDOW) confirmFullscreen(*s);
  return true;
}

bool Screen::show() {
  if (!impl()->window || !SDL_ShowWindow(impl()->window)) return false;
  impl()->state = SS_SHOWN;
  return true;
}

bool Screen::hide() {
  if (!impl()->window || !SDL_HideWindow(impl()->window)) return false;
  impl()->state = SS_HIDDEN;
  return true;
}

bool Screen::present() {
  PIMPL* s = impl();
  if (!s->renderer) return false;
  if (s->renderCallback) s->renderCallback(*this, s->callbackData);
  SDL_RenderPresent(s->renderer);
  ++s->renderedFrames;
  return true;
}

void Screen::closeWindow() {
  PIMPL* s = impl();
  // Images drop their textures on this renderer before it goes.
  if (s->renderer) releaseScreenTextures(getID());
  if (s->renderer) SDL_DestroyRenderer(s->renderer);
  if (s->window) SDL_DestroyWindow(s->window);
  s->renderer = nullptr;
  s->window = nullptr;
  s->state = SS_DISABLED;
  // Video itself stays up with the configuration for the next window.
  s->ownVideo.release();
}

}  // namespace Halvex
