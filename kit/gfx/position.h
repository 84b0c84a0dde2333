#pragma once
// Position specs: an offset with the place it is measured from, for texts in
// fonts and widgets.
#include <cstdint>

namespace Halvex {

enum PositionMode : uint32_t {
  POS_ABSOLUTE = 0,         // the offset alone
  POS_CENTER = 0x61000000,  // centred in the area, plus the offset
  POS_TOP = 0x62000000,     // from the top (vertical only)
  POS_BOTTOM = 0x63000000,  // aligned to the bottom (vertical only)
  POS_LEFT = 0x65000000,    // from the left (horizontal only)
  POS_RIGHT = 0x66000000,   // aligned to the right (horizontal only)
};

struct PositionSpec {
  float value = 0.0f;
  uint32_t mode = POS_ABSOLUTE;
};

}  // namespace Halvex
