#include "gui/console.h"

#include "core/format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/memory.h"
#include "core/report.h"
#include "gui/console_pimpl.h"
#include "gui/widget.h"
#include "log/log.h"

namespace Halvex {

namespace {
// Whether the last text printed into any console ended with a newline: one
// flag for all consoles, so the log's lines stay whole whichever console they
// reach.
bool gPrintEndedWithNewline = false;

bool isBuiltinGroup(const String& name) { return name == "con" || name == "dw" || name == "cur"; }

// Appends the segments of `text` between newlines to `lines`: the first one
// continues the last line unless `startNewLine`, the later ones start lines of
// their own; empty segments are skipped.
void appendText(Vector<String>& lines, std::string_view text, bool startNewLine) {
  bool newLine = startNewLine;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    if (!segment.empty()) {
      if (newLine || lines.empty()) {
        lines.emplace_back(segment);
      } else {
        lines.back().append(segment);
      }
    }
    if (end == text.size()) break;
    newLine = true;
    start = end + 1;
  }
}
}  // namespace

Console::PIMPL::PIMPL(uint32_t objectId, const String& objectName)
    : GuiObjectPIMPL(objectId, objectName) {
  lines.push_back(objectName);
  lines.emplace_back();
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
  String commands = "Commands: ";
  for (const ConsoleCommand& command : p.commands) commands += "'" + command.name + "' ";
  commands += "'help'";
  log->msg(LL_INFO, "%s\n", commands.c_str());
  if (p.widget) p.widget->info(1);
  return true;
}

int Console::addCommand(const String& name, const String& description, ConsoleHandler handler) {
  PIMPL& p = *impl();
  if (name.empty()) return -511;
  if (description.empty()) return -510;
  if (name == "help") return -509;
  if (!handler && !isBuiltinGroup(name)) return -508;
  if (p.findCommand(name)) return -255;
  p.commands.push_back({name, description, handler, {}});
  std::sort(p.commands.begin(), p.commands.end(),
            [](const ConsoleCommand& a, const ConsoleCommand& b) { return a.name < b.name; });
  return 0;
}

int Console::setSubcommands(const String& name, const ConsoleSubcommands& subcommands) {
  ConsoleCommand* command = impl()->findCommand(name);
  if (!command) return -1;
  command->subcommands = subcommands;
  return 0;
}

int Console::print(const char* format, ...) {
  PIMPL& p = *impl();
  if (!p.widget || p.widget->getRawStatus() == WS_DISABLED) return 0;
  String formatted;
  va_list args;
  va_start(args, format);
  const bool ok = appendFormatV(formatted, format, args);
  va_end(args);
  if (!ok) return 0;
  const std::string_view text(formatted.data(), formatted.size());
  appendText(p.lines, text, gPrintEndedWithNewline);
  gPrintEndedWithNewline = !text.empty() && text.back() == '\n';
  return 0;
}

Widget* Console::getWidget() { return impl()->widget; }
const Vector<String>& Console::getLines() { return impl()->lines; }
const String& Console::getInputLine() { return impl()->input; }
void Console::setPrompt(const String& prompt) { impl()->prompt = prompt; }
int Console::getVersion() { return impl()->version; }
void Console::setVersion(int version) { impl()->version = version; }

Vector<String> Console::getCommandNames() {
  Vector<String> names;
  for (const ConsoleCommand& command : impl()->commands) names.push_back(command.name);
  return names;
}

}  // namespace Halvex
