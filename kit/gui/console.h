#pragma once
// Console: a GUI object with a text output buffer, a prompt and input line, and
// a registry of named commands, each with sub-commands and their usage texts.
// The GUI manager builds the kit console, which the log's console mode writes
// into, and registers the built-in groups "con", "dw" and "cur" in every
// console. Typed lines are parsed into command, sub-command and arguments and
// carried out: "help", the built-in groups, or an application handler.
#include <SDL3/SDL_events.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/base.h"

namespace Halvex {

class Widget;
class Console;

// A typed line, split into words at blanks; a word in double quotes keeps its
// blanks. The first word is the command, the second the sub-command, the rest
// the arguments; missing words are empty.
struct ConsoleCommandLine {
  String command;
  String subcommand;
  Vector<String> arguments;
};

ConsoleCommandLine parseCommandLine(std::string_view line);

// An application command, called on the main thread with the console the line
// was typed in and the parsed line (whose command is the handler's own name).
// It prints its output with console.print. It returns 0 when it did its work,
// or a negative value for a wrong call, after which the console prints the
// usage text of the sub-command (of every sub-command when that one is not
// registered).
using ConsoleHandler = int (*)(Console& console, const ConsoleCommandLine& line);

// Sub-commands of a command: (sub-command, usage text) pairs, in order.
using ConsoleSubcommands = Vector<std::pair<String, String>>;

// Results of Console::execute.
enum ConsoleResult : int {
  CR_DONE = 0,
  CR_EMPTY = 1,          // nothing typed
  CR_UNKNOWN = -1,       // no such command
  CR_WRONG_CALL = -2,    // wrong sub-command or arguments; the usage was printed
};

class Console final : public ObjectBase {
 public:
  // Made by the GUI manager: a hidden blue window (alpha 128) whose buffer
  // holds the console's name and one empty line, with the prompt ">".
  Console(int32_t id, const String& name);
  // Destroys the widget, then the lists and strings.
  ~Console() override;

  // The console's report: its commands, then its widget's. True.
  bool info(int id) override;

  // Registers a command, keeping the registry sorted by name. 0, or -511
  // (empty name), -510 (empty description), -509 ("help" is reserved), -508
  // (null handler for a name other than "con", "dw" and "cur"), -255 (name
  // already registered).
  int addCommand(const String& name, const String& description, ConsoleHandler handler);
  // Replaces the sub-commands of a command with a copy of the list. 0, or -1
  // when no command has that name.
  int setSubcommands(const String& name, const ConsoleSubcommands& subcommands);

  // printf-style output into the buffer, dropped while the console's widget is
  // disabled. Text continues the last line unless the previous printed text
  // (in any console) ended with a newline; each newline starts a new line, and
  // empty lines are never added. 0.
  int print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Carries out a typed line after echoing it behind the prompt. CR_*.
  int execute(const String& line);
  // Feeds keyboard input while the console is shown: typed text, Backspace,
  // Return (carries the line out) and Up/Down (recalls earlier lines). True
  // when the event was the console's.
  bool handleEvent(const SDL_Event& event);
  // Draws the widget, then as many of the last output lines as fit and the
  // prompt with the input line at the bottom, in the GUI font. 0, or -1 when
  // the widget is not drawn.
  int render(int target);

  Widget* getWidget();
  // The output buffer, oldest line first.
  const Vector<String>& getLines();
  const String& getInputLine();
  void setPrompt(const String& prompt);
  // Names of the registered commands, in registry order ("help" not included).
  Vector<String> getCommandNames();
  // Loader version: 0 until the GUI manager records 10.
  int getVersion();

  class PIMPL;

 private:
  PIMPL* impl() const;
  void setVersion(int version);
  friend class GUIMgr;
};

}  // namespace Halvex
