/*
 * Creates a screen's renderer once empty renderer hints are cleared, and retries with SDL's
 * software renderer only when SDL's own choice of driver fails.
 */
#include "config/renderer_choice.h"

#include <string>

#include "core/report.h"
#include "log/log.h"

namespace Halvex::detail {

void clearEmptyRendererHints() {
  for (const char* name : {SDL_HINT_RENDER_DRIVER, SDL_HINT_FRAMEBUFFER_ACCELERATION}) {
    const char* value = SDL_GetHint(name);
    // Only a hint that is set and empty is overridden; an unset hint or one naming a driver is
    // left as it is.
    if (value && *value == '\0') SDL_SetHintWithPriority(name, nullptr, SDL_HINT_OVERRIDE);
  }
}

SDL_Renderer* createScreenRenderer(SDL_Window* window, const char* driver,
                                   const char* screenName) {
  clearEmptyRendererHints();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, driver);
  // A renderer that was made, or a failure with an explicitly named driver, returns at once, so
  // only a null driver reaches the software fallback.
  if (renderer || driver) return renderer;
  // SDL's error text is overwritten by the next attempt: keep it for the warning.
  const std::string choiceError = SDL_GetError();
  // Read before the retry so the warning can name what SDL_RENDER_DRIVER asked for; null means SDL
  // picked on its own.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  renderer = SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER);
  // When the software renderer fails too, null is returned without a warning from here, with the
  // software attempt's error set.
  if (renderer) {
    const std::string what = asked ? "the renderer '" + std::string(asked) + "'"
                                   : std::string("SDL's choice of renderer");
    kitMsg(LL_WARNING,
           "\n[Screen] Warning: couldn't open %s for screen '%s': %s; the software renderer "
           "is used instead.\n",
           what.c_str(), screenName, choiceError.c_str());
  }
  return renderer;
}

}  // namespace Halvex::detail
