#pragma once
// Console's private state, shared by its source files.
#include <SDL3/SDL_events.h>

#include <atomic>
#include <cstdint>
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
  std::size_t lines;   // the most lines it can add: its newlines, and 1 for an unended last line
};

// The output rows of the buffer's lines at one layout (text width and font).
// Each line is wrapped once, when its rows are first needed, and its count is
// kept until the layout changes. ends[i] counts the rows up to and including
// lines[i] from an origin that stays put while old lines leave the front, so
// adding or dropping a line never touches the other entries; `base` is the
// count before lines[0]. Entries exist for a prefix of the lines only: a line
// that changes loses its entry and every later one.
struct ConsoleRowIndex {
  int width = 0;
  int fontId = -1;
  std::deque<int64_t, stl_allocator<int64_t>> ends;
  int64_t base = 0;
};

class Console::PIMPL : public detail::GuiObjectPIMPL {
 public:
  PIMPL(uint32_t objectId, const String& objectName);

  // The registered command with that name, or null.
  ConsoleCommand* findCommand(std::string_view name);

  // Queues a printed text; safe from any thread. A text over the inbox's
  // limits keeps only its end; the oldest waiting texts go to make room.
  void post(String&& text);
  // Takes the waiting texts into the buffer (main thread). Texts that arrive
  // while the widget is disabled are dropped.
  void takeInbox();
  // Appends one text to the buffer. The oldest line goes before a line is
  // added to a full buffer, so the limit holds at every step, also when memory
  // runs out halfway.
  void append(std::string_view text, bool startsNewLine);
  void appendSegment(std::string_view segment, bool newLine);
  void trimOutput();
  void dropOldestLine();
  void trimHistory();

  // Output rows of one line wrapped at `width` pixels.
  static int rowCount(Font& font, std::string_view line, int width);
  // Brings the row index up to date for `width` pixels in `font`: wraps the
  // lines without a count (all of them after a change of layout). False
  // without memory, when the index is left empty.
  bool indexRows(Font& font, int width);
  // Rows of the whole buffer; the index must be up to date.
  int64_t totalRows() const;
  // Keeps `scrolled` between 0 and the rows above a full window of `rows`;
  // the index must be up to date.
  void clampScroll(int rows);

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

  ConsoleRowIndex rows;
  // Lines dropped from the front since takeInbox began taking texts in.
  std::size_t droppedLines = 0;

  // The inbox: texts printed since the main thread last came by, with the
  // bytes and lines they hold. `inboxLimit` mirrors outputLimit for the
  // threads that post; `inboxByteLimit` bounds the bytes.
  const std::thread::id ownerThread = std::this_thread::get_id();
  SpinLock inboxLock;
  std::deque<ConsolePendingText, stl_allocator<ConsolePendingText>> inbox;
  std::size_t inboxBytes = 0;
  std::size_t inboxLines = 0;
  // Main thread only: the texts being taken in.
  std::deque<ConsolePendingText, stl_allocator<ConsolePendingText>> taken;
  std::atomic<int> inboxLimit{kConsoleOutputLines};
  std::atomic<std::size_t> inboxByteLimit{kConsoleInboxBytes};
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

// How many lines the consoles have wrapped so far (main thread), so that tests
// can see what a frame costs.
inline uint64_t consoleLinesWrapped = 0;

// Walks the output rows of `line` wrapped at `width` pixels: calls
// row(start, end) with the byte range of each, in order. A row breaks after the
// last blank that fits, or inside a word longer than the width; blanks at a
// break are left out; an empty line is one empty row; every row holds at least
// one character, so each row moves on by at least one byte whatever the bytes
// (a byte that is no valid UTF-8 is one placeholder glyph of the font).
template <typename RowFn>
void wrapRows(Font& font, std::string_view line, int width, RowFn&& row);
}  // namespace detail

}  // namespace Halvex

#include "gfx/font.h"

namespace Halvex::detail {

template <typename RowFn>
void wrapRows(Font& font, std::string_view line, int width, RowFn&& row) {
  ++consoleLinesWrapped;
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
      if (length == 0) length = 1;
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
