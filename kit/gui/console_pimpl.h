#pragma once
// Console's private state, shared by its source files.
#include <SDL3/SDL_events.h>

#include "gui/console.h"
#include "gui/gui_object_pimpl.h"

namespace Halvex {

struct ConsoleCommand {
  String name;
  String description;
  ConsoleHandler handler;  // null for the built-in groups
  ConsoleSubcommands subcommands;
};

class Console::PIMPL : public detail::GuiObjectPIMPL {
 public:
  PIMPL(uint32_t objectId, const String& objectName);

  // The registered command with that name, or null.
  ConsoleCommand* findCommand(std::string_view name);

  Vector<ConsoleCommand> commands;
  Vector<String> lines;
  String prompt = ">";
  String input;
  // Lines carried out, for recalling with Up and Down; `recalled` is the one
  // shown (history.size() while typing a new line).
  Vector<String> history;
  std::size_t recalled = 0;
};

namespace detail {
// Carries out a built-in group ("con", "dw", "cur"): 0, or a negative value for
// a wrong call. -1 for a name that is no built-in group.
int runBuiltinCommand(Console& console, const ConsoleCommandLine& line);
}  // namespace detail

}  // namespace Halvex
