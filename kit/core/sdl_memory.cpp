#include "core/sdl_memory.h"

#include <SDL3/SDL.h>

#include "core/memory.h"

namespace Halvex {

namespace {
void* SDLCALL sdlMalloc(size_t size) { return memAlloc(size, MC_SDL); }
void* SDLCALL sdlCalloc(size_t count, size_t size) { return memCalloc(count, size, MC_SDL); }
// SDL expects realloc to a size of 0 to hand back a usable block, not to free.
void* SDLCALL sdlRealloc(void* ptr, size_t size) { return memRealloc(ptr, size ? size : 1, MC_SDL); }
void SDLCALL sdlFree(void* ptr) { memFree(ptr); }
bool gInstalled = false;
}  // namespace

void installSdlMemoryFunctions() {
  if (gInstalled) return;
  gInstalled = SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree);
}

namespace {
// Installed while the program starts, so that SDL never holds a block from the
// system allocator that it would later free through the kit: any SDL call made
// before the first Main::Instance (a Tool built on its own reads SDL's clock)
// already allocates through the kit. The kit allocator needs no construction,
// so it serves these calls however early they come.
[[maybe_unused]] const bool gInstalledAtStart = (installSdlMemoryFunctions(), true);
}  // namespace

}  // namespace Halvex
