#include "gui/console.h"

#include "core/format.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#include "core/memory.h"
#include "core/report.h"
#include "gui/console_pimpl.h"
#include "gui/widget.h"
#include "log/log.h"

namespace Halvex {

namespace {
// Whether the last text printed into any console ended with a newline: one
// flag for all consoles, so the log's lines stay whole whichever console they
// reach. Changed under the inbox lock of the console printed into.
std::atomic<bool> gPrintEndedWithNewline{false};

bool isBuiltinGroup(const String& name) { return name == "con" || name == "dw" || name == "cur"; }

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the UTF-8 character a lead byte opens; 1 for a byte that opens none.
std::size_t utf8LeadLength(char c) {
  const auto lead = static_cast<unsigned char>(c);
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Where to cut `text` at most `limit` bytes in: at `limit`, or back at the
// start of a character that the cut would split. Only the three bytes before
// the cut are looked at, so a run of bytes that are no UTF-8 is cut where the
// limit falls.
std::size_t characterCut(std::string_view text, std::size_t limit) {
  if (limit >= text.size() || !isContinuationByte(text[limit])) return limit;
  for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
    const std::size_t lead = limit - back;
    if (!isContinuationByte(text[lead])) return lead + utf8LeadLength(text[lead]) > limit ? lead : limit;
  }
  return limit;
}

// The most lines `text` can add to a buffer: its newlines, and one more for a
// last line without one.
std::size_t linesIn(std::string_view text) {
  const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// Where the end of `text` that keeps at most `maxLines` lines and `maxBytes`
// bytes starts: after a newline when lines are left out, else at a character
// boundary (as far as the bytes are UTF-8).
std::size_t keptEnd(std::string_view text, std::size_t maxLines, std::size_t maxBytes) {
  std::size_t from = 0;
  if (linesIn(text) > maxLines) {
    std::size_t pos = text.size();
    if (pos > 0 && text[pos - 1] == '\n') --pos;  // the last line's own newline
    for (std::size_t seen = 0; seen < maxLines; ++seen) {
      pos = text.rfind('\n', pos - 1);
      if (pos == std::string_view::npos || pos == 0) break;
    }
    from = pos == std::string_view::npos ? 0 : pos + 1;
  }
  if (text.size() - from > maxBytes) {
    from = text.size() - maxBytes;
    for (int k = 0; k < 3 && from < text.size() && isContinuationByte(text[from]); ++k) ++from;
  }
  return from;
}
}  // namespace

Console::PIMPL::PIMPL(uint32_t objectId, const String& objectName)
    : GuiObjectPIMPL(objectId, objectName) {
  lines.push_back(objectName);
  lines.emplace_back();
}

void Console::PIMPL::post(String&& text) {
  const bool endsWithNewline = !text.empty() && text.back() == '\n';
  const auto lineLimit = static_cast<std::size_t>(inboxLimit.load(std::memory_order_relaxed));
  const std::size_t byteLimit = inboxByteLimit.load(std::memory_order_relaxed);
  bool cut = false;
  if (const std::size_t from = keptEnd(text, lineLimit, byteLimit); from > 0) {
    // Only the end of an outsize text is kept, and it starts a line: the text
    // it continued is gone. Handing the spare memory back may fail; the text
    // is short enough all the same.
    text.erase(0, from);
    try {
      text.shrink_to_fit();
    } catch (const std::exception&) {
    }
    cut = true;
  }
  const std::size_t bytes = text.size();
  const std::size_t lines = std::max<std::size_t>(linesIn(text), 1);
  SpinGuard guard(inboxLock);
  inbox.push_back({std::move(text), false, lines});
  const bool previousEnded = gPrintEndedWithNewline.exchange(endsWithNewline);
  inbox.back().startsNewLine = previousEnded || cut;
  inboxBytes += bytes;
  inboxLines += lines;
  bool dropped = false;
  while (inbox.size() > 1 && (inboxBytes > byteLimit || inboxLines > lineLimit)) {
    inboxBytes -= inbox.front().text.size();
    inboxLines -= inbox.front().lines;
    inbox.pop_front();
    dropped = true;
  }
  // The oldest text left does not go on from one that was dropped.
  if (dropped) inbox.front().startsNewLine = true;
}

void Console::PIMPL::takeInbox() {
  if (walking) return;
  // Swapped with a spare list kept for the purpose, so that coming by with
  // nothing waiting (every frame) allocates nothing.
  {
    SpinGuard guard(inboxLock);
    if (inbox.empty()) return;
    taken.swap(inbox);
    inboxBytes = 0;
    inboxLines = 0;
  }
  struct ClearTaken {
    decltype(inbox)& list;
    ~ClearTaken() { list.clear(); }
  } clearTaken{taken};
  if (!widget || widget->getRawStatus() == WS_DISABLED) return;
  // A window scrolled back keeps showing the same rows: it moves up by the
  // rows the new text adds at the bottom. Only a font already there is used:
  // making one could log, and this may run inside a log's message.
  Font* font = scrolled > 0 && layoutWidth > 0 ? detail::existingFont(layoutFont) : nullptr;
  if (font && (lines.empty() || !indexRows(*font, layoutWidth))) font = nullptr;
  const int64_t endBefore = font ? rows.ends.back() : 0;
  const std::size_t lastBefore = lines.size() - 1;
  droppedLines = 0;
  try {
    for (const ConsolePendingText& pending : taken) append(pending.text, pending.startsNewLine);
  } catch (const std::exception&) {
    // Without memory the rest of the text is lost; the buffer keeps its limit.
  }
  trimOutput();
  if (!font) return;
  if (!indexRows(*font, layoutWidth)) {
    scrolled = 0;
    return;
  }
  // When everything that was in view has gone, the window goes to the oldest
  // row.
  const int64_t added = rows.ends.back() - endBefore;
  scrolled = droppedLines > lastBefore ? INT32_MAX
                                       : static_cast<int>(std::min<int64_t>(int64_t{scrolled} + added, INT32_MAX));
  clampScroll(layoutRows);
}

void Console::PIMPL::append(std::string_view text, bool startsNewLine) {
  bool newLine = startsNewLine;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    if (!segment.empty()) appendSegment(segment, newLine);
    if (end == text.size()) break;
    newLine = true;
    start = end + 1;
  }
}

// Adds `segment` to the last line, or as a new line when `newLine`; what goes
// past the longest line kept goes on in lines of its own, cut between UTF-8
// characters. Every pass takes at least one byte of the segment.
void Console::PIMPL::appendSegment(std::string_view segment, bool newLine) {
  constexpr std::size_t kMax = kConsoleLineBytes;
  for (;;) {
    if (newLine || lines.empty()) {
      while (!lines.empty() && lines.size() >= static_cast<std::size_t>(outputLimit)) dropOldestLine();
      lines.emplace_back();
    }
    const std::size_t lastIndex = lines.size() - 1;
    if (rows.ends.size() > lastIndex) rows.ends.resize(lastIndex);
    String& last = lines.back();
    const std::size_t room = kMax - std::min(last.size(), kMax);
    if (segment.size() <= room) {
      last.append(segment);
      return;
    }
    const std::size_t cut = characterCut(segment, room);
    last.append(segment.substr(0, cut));
    segment.remove_prefix(cut);
    newLine = true;
  }
}

void Console::PIMPL::trimOutput() {
  while (lines.size() > static_cast<std::size_t>(outputLimit)) dropOldestLine();
}

void Console::PIMPL::dropOldestLine() {
  if (!rows.ends.empty()) {
    rows.base = rows.ends.front();
    rows.ends.pop_front();
  }
  lines.pop_front();
  ++droppedLines;
}

void Console::PIMPL::trimHistory() {
  const std::size_t limit = static_cast<std::size_t>(historyLimit);
  if (history.size() <= limit) return;
  const std::size_t dropped = history.size() - limit;
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(dropped));
  recalled = recalled > dropped ? recalled - dropped : 0;
}

ConsoleCommand* Console::PIMPL::findCommand(std::string_view name) {
  for (ConsoleCommand& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Console::Console(int32_t id, const String& name)
    : ObjectBase(new (std::nothrow) PIMPL(static_cast<uint32_t>(id), name)) {
  if (!pimpl) return;
  Widget* widget = new (std::nothrow) Widget(static_cast<uint32_t>(id), name, nullptr);
  impl()->widget = widget;
  if (!widget) return;
  widget->setFeature(WF_FADING | WF_BGFIT | WF_EVENTS, true);
  widget->setAlpha(128);
  widget->setBackgroundColor(0, 0, 200, -1);
  widget->setBorderColor(0, 0, 255, 255, -1);
}

Console::~Console() {
  if (!pimpl) return;
  delete impl()->widget;
  impl()->widget = nullptr;
}

Console::PIMPL* Console::impl() const { return static_cast<PIMPL*>(pimpl); }

bool Console::info(int) {
  Log* log = kitLog();
  if (!log) return true;
  PIMPL& p = *impl();
  detail::GuiObjectReport report(*log, "Console", p);
  try {
    String commands = "Commands: ";
    for (const ConsoleCommand& command : p.commands) commands += "'" + command.name + "' ";
    commands += "'help'";
    log->msg(LL_INFO, "%s\n", commands.c_str());
  } catch (const std::exception&) {
    log->msg(LL_INFO, "Commands: (no memory to list them)\n");
  }
  if (p.widget) p.widget->info(1);
  return true;
}

int Console::addCommand(const String& name, const String& description, ConsoleHandler handler) {
  PIMPL& p = *impl();
  if (name.empty()) return CR_EMPTY_NAME;
  if (description.empty()) return CR_EMPTY_DESCRIPTION;
  if (name == "help") return CR_RESERVED_NAME;
  if (!handler && !isBuiltinGroup(name)) return CR_NO_HANDLER;
  if (p.findCommand(name)) return CR_NAME_IN_USE;
  try {
    ConsoleCommand command{name, description, handler, {}};
    // Inserted at its place, so the registry stays sorted by name.
    const auto at = std::upper_bound(p.commands.begin(), p.commands.end(), command.name,
                                     [](const String& key, const ConsoleCommand& c) { return key < c.name; });
    p.commands.insert(at, std::move(command));
  } catch (const std::exception&) {
    return CR_COMMAND_NO_MEMORY;
  }
  return 0;
}

int Console::setSubcommands(const String& name, const ConsoleSubcommands& subcommands) {
  ConsoleCommand* command = impl()->findCommand(name);
  if (!command) return CR_NO_SUCH_COMMAND;
  try {
    ConsoleSubcommands copy = subcommands;
    command->subcommands.swap(copy);
  } catch (const std::exception&) {
    return CR_SUBCOMMANDS_NO_MEMORY;
  }
  return 0;
}

int Console::print(const char* format, ...) {
  PIMPL& p = *impl();
  if (!p.widget) return 0;
  // The main thread takes its own text in at once; other threads leave it in
  // the inbox, where the status is checked when it is taken in.
  const bool mainThread = std::this_thread::get_id() == p.ownerThread;
  if (mainThread && p.widget->getRawStatus() == WS_DISABLED) return 0;
  String formatted;
  va_list args;
  va_start(args, format);
  const bool ok = appendFormatV(formatted, format, args);
  va_end(args);
  if (!ok) return 0;
  try {
    p.post(std::move(formatted));
  } catch (const std::exception&) {
    return 0;
  }
  if (mainThread) p.takeInbox();
  return 0;
}

Widget* Console::getWidget() { return impl()->widget; }

const ConsoleLines& Console::getLines() {
  impl()->takeInbox();
  return impl()->lines;
}

const String& Console::getInputLine() { return impl()->input; }

void Console::setPrompt(const String& prompt) {
  try {
    impl()->prompt = prompt;
  } catch (const std::exception&) {
    // The old prompt stays.
  }
}

int Console::getVersion() { return impl()->version; }
void Console::setVersion(int version) { impl()->version = version; }

bool Console::setOutputLimit(int lines) {
  if (lines < 1) return false;
  PIMPL& p = *impl();
  p.takeInbox();
  p.outputLimit = lines;
  p.inboxLimit.store(lines, std::memory_order_relaxed);
  p.trimOutput();
  return true;
}

int Console::getOutputLimit() { return impl()->outputLimit; }

bool Console::setInboxByteLimit(std::size_t bytes) {
  if (bytes == 0) return false;
  PIMPL& p = *impl();
  p.takeInbox();
  p.inboxByteLimit.store(bytes, std::memory_order_relaxed);
  return true;
}

std::size_t Console::getInboxByteLimit() { return impl()->inboxByteLimit.load(std::memory_order_relaxed); }

bool Console::setHistoryLimit(int lines) {
  if (lines < 0) return false;
  PIMPL& p = *impl();
  p.historyLimit = lines;
  p.trimHistory();
  return true;
}

int Console::getHistoryLimit() { return impl()->historyLimit; }
const Vector<String>& Console::getHistory() { return impl()->history; }

Vector<String> Console::getCommandNames() {
  Vector<String> names;
  try {
    for (const ConsoleCommand& command : impl()->commands) names.push_back(command.name);
  } catch (const std::exception&) {
    names.clear();
  }
  return names;
}

}  // namespace Halvex
