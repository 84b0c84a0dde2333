#pragma once
// Consoles shown in a window of their own, for tests of what they show.
#include <string>

#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gui_fixture.h"

namespace Halvex::testing {

inline std::string str(const String& s) { return std::string(s.data(), s.size()); }

class ConsoleViewTest : public GuiTest {
 protected:
  // A shown console of the GUI manager named "view", `width` x `height` at
  // (10, 10).
  Console& shownConsole(int width, int height) {
    const int id = gui()->create("view", GUI_CONSOLE);
    Console& console = *gui()->getConsole(static_cast<uint32_t>(id));
    console.getWidget()->setSize(width, height);
    console.getWidget()->setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
    console.getWidget()->setStatus(WS_SHOWN);
    return console;
  }
  Font& font() { return *session().main()->getFontMgr()->get(gui()->getFont()); }
};

}  // namespace Halvex::testing
