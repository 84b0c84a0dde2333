#pragma once
// Reaching the GUI from inside it: the manager, and the widget of any GUI
// object whatever its kind.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class GUIMgr;
class Widget;

namespace detail {

// The GUI manager of the running kit, or null.
GUIMgr* guiManager();

// The widget a console, debug window or panel owns (by its id's type code);
// null for anything else.
Widget* widgetOf(ObjectBase* object);

// The GUI object type in the top byte of an id.
constexpr uint32_t guiType(uint32_t id) { return id & 0xFF000000u; }

}  // namespace detail
}  // namespace Halvex
