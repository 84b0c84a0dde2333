/*
 * Lets GUI code reach the running kit's GUI manager (null when no kit is running) and, through the
 * type code in an object's id, the widget of a panel, console or debug window.
 */
#include "gui/gui_objects.h"

#include "core/main.h"
#include "gui/console.h"
#include "gui/debug_window.h"
#include "gui/gui_mgr.h"
#include "gui/panel.h"

namespace Halvex::detail {

GUIMgr* guiManager() {
  Main* kit = Main::Current();
  return kit ? kit->getGUIMgr() : nullptr;
}

Widget* widgetOf(ObjectBase* object) {
  if (!object) return nullptr;
  // Any other type code gives null.
  switch (guiType(object->getID())) {
    case GUI_PANEL: return static_cast<Panel*>(object)->getWidget();
    case GUI_CONSOLE: return static_cast<Console*>(object)->getWidget();
    case GUI_DEBUGWINDOW: return static_cast<DebugWindow*>(object)->getWidget();
    default: return nullptr;
  }
}

}  // namespace Halvex::detail
