/*
 * Cursor's private fields: the resolved hotspot and the SDL platform cursor built from it, rebuilt
 * after video stops.
 */
#pragma once
// Cursor's private state.
#include <SDL3/SDL_mouse.h>

#include "gfx/cursor.h"
#include "gfx/resource_ops.h"

namespace Halvex {

class Cursor::PIMPL : public ResourcePIMPL {
 public:
  using ResourcePIMPL::ResourcePIMPL;

  int hotX = 0, hotY = 0;
  SDL_Cursor* platform = nullptr;
};

}  // namespace Halvex
