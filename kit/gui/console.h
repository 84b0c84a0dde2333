#pragma once
// Console: a GUI object with a text output buffer, a prompt and input line, and
// a registry of named commands, each with sub-commands and their usage texts.
// The GUI manager builds the kit console, which the log's console mode writes
// into, and registers the built-in groups "con", "dw" and "cur" in every
// console. Typed lines are parsed into command, sub-command and arguments and
// carried out: "help", the built-in groups, or an application handler.
//
// The output buffer keeps at most a set number of lines (2,000 unless set
// otherwise; the oldest go first) and the input history a set number of typed
// lines (200). A line holds at most 4 KiB: longer text goes on in the next
// line, cut between UTF-8 characters (bytes that are no valid UTF-8 are cut
// anywhere and drawn as the font's placeholder glyph). Lines wider than the
// window wrap. A window at the bottom wraps only the lines it shows; scrolled
// back, it goes by the row counts of the lines, each wrapped once and kept
// until the window's width or the font changes (the first scroll back after
// such a change wraps the whole buffer once). So a frame costs the same
// however long the buffer is. Page Up, Page Down and the mouse wheel scroll
// back through the lines that left the top, and typing returns to the bottom.
// A typed line wider than the window scrolls sideways so that its end and the
// cursor stay in view.
// Text is UTF-8.
//
// Threads: print may come from any thread. Text printed on another thread
// waits in an inbox that the thread which made the console (the main thread)
// takes in at its next call. The inbox holds at most as many lines as the
// buffer keeps and at most 1 MiB of text unless set otherwise (a text's lines
// are its newlines, and one more when it does not end with one); the oldest
// texts go first, and one text over either limit keeps only its end. Every
// other call belongs to the main thread. Nothing is thrown.
#include <SDL3/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>

#include "core/base.h"
#include "gui/gui_codes.h"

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

// The output buffer of a console, oldest line first.
using ConsoleLines = std::deque<String, stl_allocator<String>>;

// Defaults of a console's limits.
inline constexpr int kConsoleOutputLines = 2000;
inline constexpr int kConsoleHistoryLines = 200;
// The longest output line kept; longer text goes on in the next line.
inline constexpr int kConsoleLineBytes = 4096;
// Default of the bytes of text waiting in a console's inbox. A frame takes the
// inbox in, so this is far more than any honest output between two frames
// (256 full lines, or some 16,000 of 64 characters), while a flood from other
// threads stays at a megabyte however fast it comes.
inline constexpr std::size_t kConsoleInboxBytes = std::size_t{1} << 20;

// Results of Console::execute.
enum ConsoleResult : int {
  CR_DONE = 0,
  CR_EMPTY = 1,          // nothing typed
  CR_UNKNOWN = -1,       // no such command
  CR_WRONG_CALL = -2,    // wrong sub-command or arguments; the usage was printed
  CR_NO_MEMORY = -3,     // the line could not be carried out for want of memory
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
  // already registered), -1 (no memory).
  int addCommand(const String& name, const String& description, ConsoleHandler handler);
  // Replaces the sub-commands of a command with a copy of the list. 0, or -1
  // when no command has that name, -2 without memory for the copy.
  int setSubcommands(const String& name, const ConsoleSubcommands& subcommands);

  // printf-style output into the buffer, dropped while the console's widget is
  // disabled. Text continues the last line unless the previous printed text
  // (in any console) ended with a newline; each newline starts a new line, and
  // empty lines are never added. A text over the inbox's limits (lines or
  // bytes) keeps only its end, which starts a line of its own. 0. Safe from
  // any thread.
  int print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Carries out a typed line after echoing it behind the prompt and a blank,
  // as the input row shows it ("> help"). CR_*.
  int execute(const String& line);
  // Feeds input while the console is shown: typed text (UTF-8; control
  // characters are left out), Backspace (removes the last character), Return
  // (carries the line out), Up/Down (recall earlier lines), Page Up/Page Down
  // (scroll by a window less one row) and the mouse wheel over the window
  // (three rows a notch). Typing scrolls back to the bottom. True when the
  // event was the console's.
  bool handleEvent(const SDL_Event& event);
  // Draws the widget, then the output rows that fit (long lines wrapped at the
  // window's width, from the scroll position) and the prompt with the input
  // line at the bottom, in the GUI font. 0, or -1 when the widget is not drawn.
  int render(int target);

  Widget* getWidget();
  // The output buffer, oldest line first.
  const ConsoleLines& getLines();
  const String& getInputLine();
  void setPrompt(const String& prompt);

  // How many output lines the buffer keeps (at least 1; default 2,000) and
  // how many typed lines the history keeps (at least 0; default 200). Lowering
  // a limit drops the oldest lines at once. False for a value out of range.
  bool setOutputLimit(int lines);
  int getOutputLimit();
  bool setHistoryLimit(int lines);
  int getHistoryLimit();
  // How many bytes of text may wait in the inbox (at least 1; default
  // kConsoleInboxBytes); the texts already waiting are taken in first. False
  // for 0.
  bool setInboxByteLimit(std::size_t bytes);
  std::size_t getInboxByteLimit();
  // The typed lines that Up and Down recall, oldest first.
  const Vector<String>& getHistory();

  // Scrolls the output back (positive) or forward (negative) by rows of the
  // window, stopping at the oldest row and at the bottom. The rows scrolled
  // back from the bottom afterwards.
  int scroll(int rows);
  int getScroll();
  // What render shows now: the output rows from top to bottom (long lines
  // wrapped at the window's width) and the visible part of the input line.
  // Empty without the GUI font or room for a row.
  Vector<String> getShownLines();
  String getShownInput();
  // Names of the registered commands, in registry order ("help" not included;
  // empty without memory).
  Vector<String> getCommandNames();
  // Loader version: 0 until the GUI manager records 10.
  int getVersion();

  class PIMPL;

 private:
  PIMPL* impl() const;
  void setVersion(int version);
  bool handleInput(PIMPL& p, const SDL_Event& event);
  int executeLine(const String& line);
  friend class GUIMgr;
};

}  // namespace Halvex
