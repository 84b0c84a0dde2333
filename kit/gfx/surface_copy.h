#pragma once
// An exact copy of a surface. SDL's duplicate goes through a conversion that
// bakes a colour key into the alpha channel of formats with alpha and drops
// the key; images need their copies to keep both pixels and key.
#include <SDL3/SDL_surface.h>

namespace Halvex {

// Same size, format, pixels, palette, colour key, modulation and blend mode;
// null on failure with SDL's error text set.
SDL_Surface* copySurface(SDL_Surface* surface);

}  // namespace Halvex
