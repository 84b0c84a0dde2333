// The viewport: the rectangle of the level a draw shows.
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"

namespace Halvex {

// Refuses a width or height below 1, returning false with nothing changed.
bool TileEngine::setViewport(int x, int y, int width, int height) {
  if (width < 1 || height < 1) return false;
  PIMPL& p = *impl();
  p.viewportX = x;
  p.viewportY = y;
  // The effective size is reset along with the viewport size.
  p.viewportWidth = p.effectiveWidth = width;
  p.viewportHeight = p.effectiveHeight = height;
  return true;
}

void TileEngine::getViewport(int* x, int* y, int* width, int* height) {
  const PIMPL& p = *impl();
  // A null pointer skips its value, so callers may ask for just some.
  if (x) *x = p.viewportX;
  if (y) *y = p.viewportY;
  if (width) *width = p.viewportWidth;
  if (height) *height = p.viewportHeight;
}

}  // namespace Halvex
