#pragma once
// Result codes of the GUI: GR_ (GUI result) for GUIMgr, widgets, panels and
// debug windows, CR_ for the console's commands (beside ConsoleResult, the
// results of Console::execute, in console.h). GUIMgr::create numbers the
// failures of each kind of object apart.
namespace Halvex {

enum GUICode : int {
  GR_OK = 0,
  GR_EMPTY_NAME = -511,                 // GUIMgr create, setName: empty name
  GR_EMPTY_LABEL = -511,                // DebugWindow addWatch: empty label
  GR_NAME_IN_USE = -255,                // GUIMgr create, setName: another object has the name
  GR_LABEL_IN_USE = -255,               // DebugWindow addWatch: the label is watched already
  GR_NO_SOURCE = -510,                  // DebugWindow addWatch: no value source
  GR_UNKNOWN_TYPE = -248,               // GUIMgr create: unknown GUI_* type
  GR_PANEL_BAD_VERSION = -254,          // GUIMgr create: panel version other than 10
  GR_PANEL_NO_MEMORY = -1535,           // GUIMgr create: no panel object
  GR_PANEL_DUPLICATE_ID = -253,         // GUIMgr create: the panel's id is taken
  GR_CONSOLE_BAD_VERSION = -252,        // GUIMgr create: console version other than 10
  GR_CONSOLE_NO_MEMORY = -1534,         // GUIMgr create: no console object
  GR_CONSOLE_DUPLICATE_ID = -251,       // GUIMgr create: the console's id is taken
  GR_DEBUG_WINDOW_BAD_VERSION = -250,   // GUIMgr create: debug window version other than 10
  GR_DEBUG_WINDOW_NO_MEMORY = -1533,    // GUIMgr create: no debug window object
  GR_DEBUG_WINDOW_DUPLICATE_ID = -249,  // GUIMgr create: the debug window's id is taken
  GR_NOT_FOUND = -3,                    // GUIMgr setName: no object with that id
  GR_NO_SUCH_FONT = -1791,              // Widget setFont: no such font
  GR_NOT_SHOWN = -1,  // update, render (widgets, panels, debug windows): not shown or not drawn
  GR_FADING = -1,     // Widget setSize: fading on a screen-bounded widget
  GR_NO_FONT = -1,    // GUIMgr getFont: the GUI font cannot be made
};

enum ConsoleCode : int {
  CR_EMPTY_NAME = -511,         // addCommand: empty name
  CR_EMPTY_DESCRIPTION = -510,  // addCommand: empty description
  CR_RESERVED_NAME = -509,      // addCommand: "help" is reserved
  CR_NO_HANDLER = -508,   // addCommand: null handler for a name other than "con", "dw" and "cur"
  CR_NAME_IN_USE = -255,  // addCommand: a command of that name is registered
  CR_COMMAND_NO_MEMORY = -1,      // addCommand: no memory to register the command
  CR_NO_SUCH_COMMAND = -1,        // setSubcommands: no command has that name
  CR_SUBCOMMANDS_NO_MEMORY = -2,  // setSubcommands: no memory for the copy of the list
  CR_NOT_DRAWN = -1,              // render: the console's widget is not drawn
};

}  // namespace Halvex
