#pragma once
// How a screen's renderer is chosen. Main thread only, like screens.
#include <SDL3/SDL.h>

namespace Halvex::detail {

// SDL reads an empty SDL_RENDER_DRIVER or SDL_FRAMEBUFFER_ACCELERATION (from
// the environment or a hint) as a request for a driver named "", and then its
// software renderer, asking the window for a surface, asks for a renderer named
// "" again: where every hardware driver fails (no GL or GLES library), that
// recursion runs until the stack overflows. An empty value means "no
// preference", so it is overridden to exactly that. Safe to call again.
void clearEmptyRendererHints();

// Creates the renderer for `window`: the named driver, or SDL's own choice for
// null. SDL's choice that fails (a driver named in SDL_RENDER_DRIVER whose
// library is missing) falls back to the software renderer with one warning
// naming the screen and what failed; an explicitly named driver does not fall
// back. Null when no renderer could be made, with SDL's error set.
SDL_Renderer* createScreenRenderer(SDL_Window* window, const char* driver,
                                   const char* screenName);

}  // namespace Halvex::detail
