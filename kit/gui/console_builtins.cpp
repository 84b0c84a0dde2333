// The built-in command groups every console carries: "con" (consoles), "dw"
// (debug windows) and "cur" (the cursor manager). Each returns 0 when done and
// -1 for a wrong call, after which the console prints the usage text.
#include <SDL3/SDL_mouse.h>

#include <cerrno>
#include <cstdlib>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/cursor.h"
#include "gfx/cursor_mgr.h"
#include "gui/console_pimpl.h"
#include "gui/debug_window.h"
#include "gui/gui_mgr.h"
#include "gui/gui_objects.h"
#include "gui/widget.h"

namespace Halvex {

namespace {
// Every wrong call comes back as this value. Console::executeLine takes any negative result as a
// wrong call and prints the usage text.
constexpr int kWrongCall = -1;
// A cursor id is this tag ORed with a low number below kIdRange. listCursors builds its ids this
// way.
constexpr uint32_t kCursorTag = 0x12000000;
constexpr uint32_t kIdRange = 0x01000000;

// A whole-word integer in decimal or 0x hexadecimal.
bool parseInt(const String& text, long& value) {
  // This check is needed because strtol would stop at once on an empty word and leave end on the
  // terminator, which would pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 also reads a leading 0 as octal, so "010" gives 8 and "0x10" gives 16.
  value = std::strtol(text.c_str(), &end, 0);
  // errno catches a value out of long's range (ERANGE). The end check rejects trailing text, so
  // "12px" fails.
  return errno == 0 && end && *end == '\0';
}

bool parseFloat(const String& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Trailing text is rejected as in parseInt. Only a word that is a whole number passes, so "1.5"
  // passes and "1.5f" does not.
  value = std::strtof(text.c_str(), &end);
  return end && *end == '\0';
}

int listConsoles(Console& console, GUIMgr& gui) {
  const Vector<uint32_t> ids = gui.getIds(GUI_CONSOLE);
  console.print("Consoles: %d\n", static_cast<int>(ids.size()));
  for (uint32_t id : ids) {
    Console* listed = gui.getConsole(id);
    // %#6x pads the 0x-prefixed id to six characters. For example, id 0x12 prints as "  0x12".
    console.print("  %#6x '%s' - %d lines%s\n", id, listed->getName().c_str(),
                  static_cast<int>(listed->getLines().size()), listed == &console ? " (this one)" : "");
  }
  return 0;
}

int listDebugWindows(Console& console, GUIMgr& gui) {
  const Vector<uint32_t> ids = gui.getIds(GUI_DEBUGWINDOW);
  console.print("Debug windows: %d\n", static_cast<int>(ids.size()));
  for (uint32_t id : ids) {
    DebugWindow* window = gui.getDebugWindow(id);
    console.print("  %#6x '%s' - %d watches every %dms\n", id, window->getName().c_str(),
                  window->getWatchCount(), static_cast<int>(window->getRefreshInterval()));
  }
  return 0;
}

// Cursors are walked by id, since the manager hands them out in sequence.
int listCursors(Console& console, CursorMgr& cursors) {
  const uint32_t count = cursors.getCount();
  console.print("Cursors: %u\n", count);
  uint32_t found = 0;
  // The walk stops once all `count` cursors are found, or after every low number is tried. Gaps in
  // the sequence are skipped.
  for (uint32_t low = 0; found < count && low < kIdRange; ++low) {
    Cursor* cursor = cursors.get(static_cast<int>(kCursorTag | low));
    if (!cursor) continue;
    ++found;
    console.print("  %#6x '%s'%s\n", cursor->getID(), cursor->getName().c_str(),
                  cursor->getID() == cursors.getSelected() ? " (selected)" : "");
  }
  return 0;
}

void printScreen(Console& console, const char* what, Screen* screen) {
  if (screen) {
    console.print("%s screen %#6x '%s'\n", what, screen->getID(), screen->getName().c_str());
  } else {
    console.print("%s a window that belongs to no screen\n", what);
  }
}

int cursorPosition(Console& console, Main& kit, const ConsoleCommandLine& line) {
  CursorMgr& cursors = *kit.getCursorMgr();
  const Vector<String>& args = line.arguments;
  if (args.empty()) {
    console.print("Mouse at (%.1f,%.1f)\n", cursors.getMouseX(), cursors.getMouseY());
    return 0;
  }
  float x = 0.0f, y = 0.0f;
  long screenId = 0;
  // Only two or three arguments are accepted. Short-circuiting makes sure args[1] exists before it
  // is parsed.
  if (args.size() == 1 || args.size() > 3 || !parseFloat(args[0], x) || !parseFloat(args[1], y)) {
    return kWrongCall;
  }
  if (args.size() == 3 && !parseInt(args[2], screenId)) return kWrongCall;
  // Without a third argument, screenId stays 0 and screen 0 is looked up. Without a config manager
  // there is no screen at all.
  Screen* screen = kit.getConfigMgr() ? kit.getConfigMgr()->get(static_cast<int>(screenId)) : nullptr;
  if (!screen) {
    console.print("No screen %#lx.\n", static_cast<unsigned long>(screenId));
    return 0;
  }
  if (!screen->getWindow()) {
    console.print("Screen %#6x '%s' has no window.\n", screen->getID(), screen->getName().c_str());
    return 0;
  }
  // x and y are taken in the screen window's own coordinates.
  SDL_WarpMouseInWindow(screen->getWindow(), x, y);
  console.print("Mouse moved to (%.1f,%.1f) on screen %#6x '%s'\n", x, y, screen->getID(),
                screen->getName().c_str());
  return 0;
}

int cursorCommand(Console& console, Main& kit, const ConsoleCommandLine& line) {
  CursorMgr* cursorMgr = kit.getCursorMgr();
  if (!cursorMgr) {
    console.print("There is no cursor manager.\n");
    return 0;
  }
  CursorMgr& cursors = *cursorMgr;
  const String& sub = line.subcommand;
  const Vector<String>& args = line.arguments;
  // "pos" is handled before the general check at 343 because it takes arguments.
  if (sub == "pos") return cursorPosition(console, kit, line);
  if (sub == "select") {
    long id = 0;
    if (args.size() != 1 || !parseInt(args[0], id)) return kWrongCall;
    // The name is fetched only after select reports success.
    if (cursors.select(static_cast<int>(id))) {
      console.print("Cursor %#6x '%s' selected.\n", static_cast<unsigned>(id),
                    cursors.get(static_cast<int>(id))->getName().c_str());
    } else {
      console.print("Cursor %#lx cannot be selected.\n", static_cast<unsigned long>(id));
    }
    return 0;
  }
  if (sub == "hotspot") {
    long id = 0, x = 0, y = 0;
    if (args.size() != 3 || !parseInt(args[0], id) || !parseInt(args[1], x) || !parseInt(args[2], y)) {
      return kWrongCall;
    }
    Cursor* cursor = cursors.get(static_cast<int>(id));
    if (!cursor) {
      console.print("No cursor %#lx.\n", static_cast<unsigned long>(id));
      return 0;
    }
    // The hotspot is read back afterwards, so the message shows the one in force. That is the new
    // one on 0, the old one otherwise.
    const int result = cursor->setHotspot(static_cast<int>(x), static_cast<int>(y));
    int hotX = 0, hotY = 0;
    cursor->getHotspot(&hotX, &hotY);
    if (result == 0) {
      console.print("Cursor %#6x hotspot moved to (%d,%d).\n", cursor->getID(), hotX, hotY);
    } else {
      console.print("Cursor %#6x keeps its hotspot (%d,%d): %s.\n", cursor->getID(), hotX, hotY,
                    result == -502 ? "the new one lies outside its image"
                                   : "only an application cursor with an image can move it");
    }
    return 0;
  }
  // Every sub-command below takes no arguments; any argument makes a wrong call.
  if (!args.empty()) return kWrongCall;
  if (sub == "list") return listCursors(console, cursors);
  if (sub == "show" || sub == "hide") {
    const bool visible = sub == "show";
    if (cursors.show(visible)) {
      console.print("Mouse cursor %s.\n", visible ? "shown" : "hidden");
    } else {
      console.print("The platform refused to %s the mouse cursor.\n", sub.c_str());
    }
    return 0;
  }
  if (sub == "mouse") {
    console.print("Mouse at (%.1f,%.1f) - buttons 0x%x\n", cursors.getMouseX(), cursors.getMouseY(),
                  cursors.getButtons());
    return 0;
  }
  if (sub == "focus") {
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) {
      console.print("No window has the mouse focus.\n");
    } else {
      printScreen(console, "Mouse focus:", kit.getConfigMgr() ? kit.getConfigMgr()->findScreen(window) : nullptr);
    }
    return 0;
  }
  if (sub == "status") {
    // The selected id may match no cursor, and then "none" is printed.
    Cursor* selected = cursors.get(static_cast<int>(cursors.getSelected()));
    console.print("%s - Selected cursor %#6x '%s' - Buttons 0x%x - %u cursors\n",
                  SDL_CursorVisible() ? "Shown" : "Hidden", cursors.getSelected(),
                  selected ? selected->getName().c_str() : "none", cursors.getButtons(), cursors.getCount());
    return 0;
  }
  // This is reached by a sub-command that the group does not handle.
  return kWrongCall;
}
}  // namespace

namespace detail {

// Console::executeLine calls this only for a built-in group, and only after finding the
// sub-command in the group's registered list. "cur" is handled without the GUI manager.
int runBuiltinCommand(Console& console, const ConsoleCommandLine& line) {
  Main* kit = Main::Current();
  GUIMgr* gui = guiManager();
  // Without a current Main, every group is a wrong call and the console prints its usage.
  if (!kit) return kWrongCall;
  if (line.command == "cur") return cursorCommand(console, *kit, line);
  if (line.command != "con" && line.command != "dw") return kWrongCall;
  // "con" and "dw" know only "list", and it takes no arguments.
  if (line.subcommand != "list" || !line.arguments.empty()) return kWrongCall;
  if (!gui) {
    console.print("There is no GUI manager.\n");
    return 0;
  }
  return line.command == "con" ? listConsoles(console, *gui) : listDebugWindows(console, *gui);
}

}  // namespace detail
}  // namespace Halvex
