// Screen's report: its settings, or what the platform says of its window and
// renderer once they exist.
#include <cstdio>

#include "config/screen.h"
#include "config/screen_pimpl.h"
#include "core/report.h"
#include "log/log.h"

namespace Halvex {

namespace {

// Values outside SP_DISABLED..SP_INTEGER_SCALE read "unknown", so any stored value still prints.
const char* presentationName(int mode) {
  switch (mode) {
    case SP_DISABLED:
      return "disabled";
    case SP_STRETCH:
      return "stretch";
    case SP_LETTERBOX:
      return "letterbox";
    case SP_OVERSCAN:
      return "overscan";
    case SP_INTEGER_SCALE:
      return "integer_scale";
    default:
      return "unknown";
  }
}

// One window flag and the word featuresLine appends when it is set; each word ends in a space so
// the words run together.
struct FeatureWord {
  SDL_WindowFlags flag;
  const char* word;
};

// Window flags in report order; fullscreen is reported through the mode word.
constexpr FeatureWord kFeatureWords[] = {
    {SDL_WINDOW_OPENGL, "opengl "},
    {SDL_WINDOW_OCCLUDED, "occluded "},
    {SDL_WINDOW_HIDDEN, "hidden "},
    {SDL_WINDOW_BORDERLESS, "borderless "},
    {SDL_WINDOW_RESIZABLE, "resizable "},
    {SDL_WINDOW_MINIMIZED, "minimized "},
    {SDL_WINDOW_MAXIMIZED, "maximized "},
    {SDL_WINDOW_MOUSE_GRABBED, "input_grabbed_focus "},
    {SDL_WINDOW_INPUT_FOCUS, "input_focus "},
    {SDL_WINDOW_MOUSE_FOCUS, "mouse_focus "},
    {SDL_WINDOW_EXTERNAL, "not_owned_by_HLX "},
    {SDL_WINDOW_HIGH_PIXEL_DENSITY, "high_dpi "},
    {SDL_WINDOW_ALWAYS_ON_TOP, "always_on_top "},
    {SDL_WINDOW_UTILITY, "utility "},
    {SDL_WINDOW_TOOLTIP, "tooltip "},
    {SDL_WINDOW_POPUP_MENU, "popup_menu "},
    {SDL_WINDOW_KEYBOARD_GRABBED, "keyboard_focus "},
    {SDL_WINDOW_VULKAN, "vulkan "},
    {SDL_WINDOW_METAL, "metal "},
    {SDL_WINDOW_TRANSPARENT, "transparent "},
    {SDL_WINDOW_NOT_FOCUSABLE, "not_focusable "},
};

String rendererLine(SDL_Renderer* renderer) {
  // A null renderer, or one for which SDL gives no properties, reports "Driver not initialized"
  // and asks nothing more.
  const SDL_PropertiesID props = renderer ? SDL_GetRendererProperties(renderer) : 0;
  if (props == 0) return "Driver not initialized";
  String line = "Driver '";
  const char* name = SDL_GetRendererName(renderer);
  line += name ? name : "";
  line += "': ";
  // "vsync" is listed only when the renderer's vsync property is exactly 1; any other value prints
  // nothing here.
  if (SDL_GetNumberProperty(props, SDL_PROP_RENDERER_VSYNC_NUMBER, 0) == 1) line += "vsync ";
  // "target_texture" and the batching text below are fixed, printed for every renderer without
  // asking SDL.
  line += "target_texture ";
  const Sint64 maxTexture =
      SDL_GetNumberProperty(props, SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
  // A size of 0 means the property is absent and the part is left out; one value serves both
  // sides, so 16384 prints "- Max texture 16384x16384".
  if (maxTexture != 0) {
    char text[64];
    std::snprintf(text, sizeof(text), "- Max texture %dx%d ", static_cast<int>(maxTexture),
                  static_cast<int>(maxTexture));
    line += text;
  }
  line += "- Render batching: enabled";
  return line;
}

String featuresLine(const Screen::PIMPL& s) {
  // Without a window no SDL call is made.
  if (!s.window) return "Features: screen is disabled";
  String line = "Features: ";
  // Shown or hidden comes from the stored state; the "hidden" word from the flag table below can
  // also appear.
  line += s.state == SS_HIDDEN ? "hidden " : "shown ";
  const SDL_WindowFlags flags = SDL_GetWindowFlags(s.window);
  if (!(flags & SDL_WINDOW_FULLSCREEN)) {
    line += "window ";
  } else {
    // With SDL's fullscreen flag set, only a stored SF_DESKTOP prints "fullscreen"; any other
    // stored mode prints "exclusive-fullscreen".
    line += s.fullscreenMode == SF_DESKTOP ? "fullscreen " : "exclusive-fullscreen ";
  }
  for (const FeatureWord& feature : kFeatureWords) {
    if (flags & feature.flag) line += feature.word;
  }
  // This is the stored setting, which can differ from the renderer's own vsync property that
  // rendererLine reports.
  if (s.vsync) line += "vsync ";
  return line;
}

// " - 'FORMAT'" with the window's pixel format, empty without a window. The
// format is asked of the window itself: making a window surface just to name
// its format would conflict with the renderer drawing into that window.
String pixelFormatText(SDL_Window* window) {
  if (!window) return String();
  const SDL_PixelFormat format = SDL_GetWindowPixelFormat(window);
  // An unknown format returns empty text, so the size line then ends without a format part.
  if (format == SDL_PIXELFORMAT_UNKNOWN) return String();
  String text = " - '";
  text += SDL_GetPixelFormatName(format);
  text += "'";
  return text;
}

}  // namespace

bool Screen::info(int) {
  Log* log = kitLog();
  // Returns true even when there is no log to print to.
  if (!log) return true;
  PIMPL* s = impl();
  log->msg(LL_INFO, "\n");
  // %#6x prints the id in hexadecimal with a 0x prefix, padded to six characters.
  log->msg(LL_INFO, "- Screen id %#6x '%s': \n", s->id, s->name.c_str());
  IndentScope indent;

  int x = s->x;
  int y = s->y;
  // The stored position is printed unless the screen is enabled and has a window; then SDL's
  // current window position replaces it.
  if (s->state != SS_DISABLED && s->window) SDL_GetWindowPosition(s->window, &x, &y);
  log->msg(LL_INFO, "Window title '%s' - Position (%d,%d) - Rendered frames %d\n", s->title.c_str(),
           x, y, static_cast<int>(s->renderedFrames));
  // The size comes from getWidth and getHeight, so it is the live window size while open, while
  // the logical size is always the stored one.
  log->msg(LL_INFO, "Size %dx%d - Logical size %dx%d (%s)%s%s\n", getWidth(), getHeight(),
           s->logicalWidth, s->logicalHeight, presentationName(s->presentation),
           pixelFormatText(s->window).c_str(), s->renderCallback ? " - Render callback set" : "");
  log->msg(LL_INFO, "%s\n", rendererLine(s->renderer).c_str());
  log->msg(LL_INFO, "%s\n", featuresLine(*s).c_str());
  return true;
}

}  // namespace Halvex
