#pragma once
// Placement of an object (a widget, or a text inside a widget) in an area, from
// two position specs. Shared by setText, setPosition and dragging.
#include "gfx/position.h"

namespace Halvex {
class Screen;
}

namespace Halvex::detail {

struct PlacementSize {
  int width;
  int height;
};

// The area a widget without a parent is placed in and bounded by on a screen:
// the logical view while the screen's renderer has a logical presentation (the
// coordinates everything is drawn in), otherwise the window's size (the stored
// size before the window opens).
PlacementSize screenPlacementArea(Screen& screen);

// One axis: the position's offset plus what its mode adds on this axis, truncated;
// then with `enclose` kept wholly inside the area, otherwise with at least 4
// pixels of the object left inside.
int placeAxis(PositionSpec spec, int objectSize, int areaSize, bool horizontal, bool enclose);

// Both axes; returns the position through x and y.
inline void place(PositionSpec specX, PositionSpec specY, PlacementSize object, PlacementSize area,
                  bool enclose, int& x, int& y) {
  x = placeAxis(specX, object.width, area.width, true, enclose);
  y = placeAxis(specY, object.height, area.height, false, enclose);
}

}  // namespace Halvex::detail
