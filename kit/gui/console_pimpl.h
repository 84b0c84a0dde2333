#pragma once
// Console's private state, shared by its source files.
#include <SDL3/SDL_events.h>

#include <atomic>
#include <deque>
#include <thread>

#include "core/spin_lock.h"
#include "gui/console.h"
#include "gui/gui_object_pimpl.h"

namespace Halvex {

class Font;

struct ConsoleCommand {
  String name;
  String description;
  ConsoleHandler handler;  // null for the built-in groups
  ConsoleSubcommands subcommands;
};

// Text printed into a console, waiting for the main thread to take it in.
struct ConsolePendingText {
  String text;
  bool startsNewLine;  // the text printed before it (in any console) ended with '\n'
};

class Console::PIMPL : public detail::GuiObjectPIMPL {
 public:
  PIMPL(uint32_t objectId, const String& objectName);

  // The registered command with that name, or null.
  ConsoleCommand* findCommand(std::string_view name);

  // Queues a printed text; safe from any thread.
  void post(String&& text);
  // Takes the waiting texts into the buffer (main thread). Texts that arrive
  // while the widget is disabled are dropped.
  void takeInbox();
  // Appends one text to the buffer and drops the oldest lines over the limit.
  void append(std::string_view text, bool startsNewLine);
  void trimOutput();
  void trimHistory();

  // Output rows of one line wrapped at `width` pixels.
  static int rowCount(Font& font, std::string_view line, int width);
  // Rows of the whole buffer at `width` pixels.
  int totalRows(Font& font, int width) const;
  // Keeps `scrolled` between 0 and the rows above a full window.
  void clampScroll(Font& font, int width, int rows);

  Vector<ConsoleCommand> commands;
  ConsoleLines lines;
  String prompt = ">";
  String input;
  // Lines carried out, for recalling with Up and Down; `recalled` is the one
  // shown (history.size() while typing a new line).
  Vector<String> history;
  std::size_t recalled = 0;
  int outputLimit = kConsoleOutputLines;
  int historyLimit = kConsoleHistoryLines;

  // Rows scrolled back from the bottom, and the text width, output rows and
  // font of the window at the last layout (0 and -1 before the first), which
  // scrolling by pages and keeping the view while new text arrives go by.
  int scrolled = 0;
  int layoutWidth = 0;
  int layoutRows = 0;
  int layoutFont = -1;
  // Set while the rows are walked: text printed meanwhile (a warning of the
  // drawing itself) waits in the inbox, so no line goes from under the walk.
  bool walking = false;

  // The inbox: texts printed since the main thread last came by. `inboxLimit`
  // mirrors outputLimit for the threads that post.
  const std::thread::id ownerThread = std::this_thread::get_id();
  SpinLock inboxLock;
  std::deque<ConsolePendingText, stl_allocator<ConsolePendingText>> inbox;
  // Main thread only: the texts being taken in.
  std::deque<ConsolePendingText, stl_allocator<ConsolePendingText>> taken;
  std::atomic<int> inboxLimit{kConsoleOutputLines};
};

namespace detail {
// The GUI default font the consoles draw with (main thread), made on first
// use, or null.
Font* consoleFont();
// The font with that id if it is still there (nothing is made or logged), or
// null.
Font* existingFont(int id);

// Carries out a built-in group ("con", "dw", "cur"): 0, or a negative value for
// a wrong call. -1 for a name that is no built-in group.
int runBuiltinCommand(Console& console, const ConsoleCommandLine& line);

// Walks the output rows of `line` wrapped at `width` pixels: calls
// row(start, end) with the byte range of each, in order. A row breaks after the
// last blank that fits, or inside a word longer than the width; blanks at a
// break are left out; an empty line is one empty row; every row holds at least
// one character.
template <typename RowFn>
void wrapRows(Font& font, std::string_view line, int width, RowFn&& row);
}  // namespace detail

}  // namespace Halvex

#include "gfx/font.h"

namespace Halvex::detail {

template <typename RowFn>
void wrapRows(Font& font, std::string_view line, int width, RowFn&& row) {
  if (line.empty()) {
    row(std::size_t{0}, std::size_t{0});
    return;
  }
  std::size_t start = 0;
  while (start < line.size()) {
    int used = 0;
    std::size_t pos = start;
    std::size_t breakAt = std::string_view::npos;  // end of the row at the last blank
    while (pos < line.size()) {
      std::size_t length = 0;
      const int advance = font.getCharWidth(line, pos, length);
      if (used + advance > width && pos > start) break;
      if (line[pos] == ' ' && pos > start) breakAt = pos;
      used += advance;
      pos += length;
    }
    // Break where the last whole word ends; inside a word only when it is the
    // row's first.
    if (pos < line.size() && line[pos] != ' ' && breakAt != std::string_view::npos) pos = breakAt;
    std::size_t end = pos;
    std::size_t next = pos;
    while (end > start && line[end - 1] == ' ') --end;
    if (end == start) end = next;  // a row of blanks only
    row(start, end);
    while (next < line.size() && line[next] == ' ') ++next;
    start = next;
  }
}

}  // namespace Halvex::detail
