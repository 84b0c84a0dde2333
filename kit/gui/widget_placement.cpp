#include "gui/widget_placement.h"

namespace Halvex::detail {

namespace {
// Keeps this much of an unenclosed object inside its area, so it can always be
// grabbed back.
constexpr int kMinimumVisible = 4;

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
