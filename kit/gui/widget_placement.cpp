/*
 * Converts a position spec, an offset plus a mode, into a pixel coordinate on one axis clamped to
 * an area, and picks the area a parentless widget uses on a screen.
 */
#include "gui/widget_placement.h"

#include <SDL3/SDL_render.h>

#include "config/screen.h"

namespace Halvex::detail {

namespace {
// Keeps this much of an unenclosed object inside its area, so it can always be
// grabbed back.
constexpr int kMinimumVisible = 4;

// The mode's share of the free space: with area 200 and object 50, center adds 75; POS_BOTTOM adds
// 150 only vertically and POS_RIGHT only horizontally.
float modeOffset(uint32_t mode, int objectSize, int areaSize, bool horizontal) {
  const float free = static_cast<float>(areaSize - objectSize);
  switch (mode) {
    case POS_CENTER: return free / 2.0f;
    case POS_BOTTOM: return horizontal ? 0.0f : free;
    case POS_RIGHT: return horizontal ? free : 0.0f;
    default: return 0.0f;  // absolute, top, left, or a mode that adds nothing
  }
}
}  // namespace

PlacementSize screenPlacementArea(Screen& screen) {
  int width = 0, height = 0;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
  SDL_Renderer* renderer = screen.getRenderer();
  if (renderer && SDL_GetRenderLogicalPresentation(renderer, &width, &height, &mode) &&
      mode != SDL_LOGICAL_PRESENTATION_DISABLED && width > 0 && height > 0) {
    return {width, height};
  }
  return {screen.getWidth(), screen.getHeight()};
}

int placeAxis(PositionSpec spec, int objectSize, int areaSize, bool horizontal, bool enclose) {
  int position = static_cast<int>(spec.value + modeOffset(spec.mode, objectSize, areaSize, horizontal));
  if (enclose) {
    if (position < 0) {
      position = 0;
    } else if (position + objectSize > areaSize) {
      position = areaSize - objectSize;
    }
  } else if (position + objectSize - kMinimumVisible < 0) {
    position = kMinimumVisible - objectSize;
  } else if (position + kMinimumVisible > areaSize) {
    position = areaSize - kMinimumVisible;
  }
  return position;
}

}  // namespace Halvex::detail
