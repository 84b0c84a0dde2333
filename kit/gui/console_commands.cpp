// Carrying out typed lines: parsing, "help", usage texts on wrong calls, and
// the hand-over to the built-in groups or an application handler.
#include <algorithm>
#include <exception>

#include "gui/console.h"
#include "gui/console_pimpl.h"
#include "gui/widget.h"

namespace Halvex {

namespace {
constexpr int kWheelRows = 3;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
ConsoleCommandLine splitCommandLine(std::string_view line);

const ConsoleCommand* findCommand(const Console::PIMPL& p, std::string_view name) {
  return const_cast<Console::PIMPL&>(p).findCommand(name);
}

const std::pair<String, String>* findSubcommand(const ConsoleCommand& command, std::string_view name) {
  for (const auto& subcommand : command.subcommands) {
    if (subcommand.first == name) return &subcommand;
  }
  return nullptr;
}

// After a wrong call: the usage of the sub-command, or of every sub-command
// when it is not one of the command's.
void printUsage(Console& console, const ConsoleCommand& command, std::string_view subcommand) {
  if (const auto* known = findSubcommand(command, subcommand)) {
    console.print("%s\n", known->second.c_str());
    return;
  }
  if (command.subcommands.empty()) {
    console.print("Wrong use of '%s'. %s.\n", command.name.c_str(), command.description.c_str());
    return;
  }
  for (const auto& entry : command.subcommands) console.print("%s\n", entry.second.c_str());
}

int help(Console& console, const Console::PIMPL& p, const ConsoleCommandLine& line) {
  if (line.subcommand.empty()) {
    console.print("Commands:\n");
    for (const ConsoleCommand& command : p.commands) {
      console.print("  %s - %s\n", command.name.c_str(), command.description.c_str());
    }
    // Not padded into columns: the GUI font is proportional.
    console.print("  help - This list; help <command> shows how to use one\n");
    return CR_DONE;
  }
  if (!line.arguments.empty()) {
    console.print("usage: help [command]\n");
    return CR_WRONG_CALL;
  }
  if (line.subcommand == "help") {
    console.print("usage: help [command]\n");
    return CR_DONE;
  }
  const ConsoleCommand* command = findCommand(p, line.subcommand);
  if (!command) {
    console.print("Unknown command '%s'. Type help for the list of commands.\n", line.subcommand.c_str());
    return CR_UNKNOWN;
  }
  console.print("%s: %s\n", command->name.c_str(), command->description.c_str());
  for (const auto& entry : command->subcommands) console.print("  %s\n", entry.second.c_str());
  return CR_DONE;
}
}  // namespace

ConsoleCommandLine parseCommandLine(std::string_view line) {
  try {
    return splitCommandLine(line);
  } catch (const std::exception&) {
    return {};  // without memory nothing is carried out
  }
}

namespace {
ConsoleCommandLine splitCommandLine(std::string_view line) {
  Vector<String> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    String word;
    if (line[i] == '"') {
      // A quoted word ends at the closing quote, or at the end of the line.
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      word.assign(line.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      const std::size_t start = i;
      while (i < line.size() && !isBlank(line[i])) ++i;
      word.assign(line.substr(start, i - start));
    }
    words.push_back(std::move(word));
  }
  ConsoleCommandLine parsed;
  if (!words.empty()) parsed.command = std::move(words[0]);
  if (words.size() > 1) parsed.subcommand = std::move(words[1]);
  for (std::size_t k = 2; k < words.size(); ++k) parsed.arguments.push_back(std::move(words[k]));
  return parsed;
}
}  // namespace

int Console::execute(const String& text) {
  try {
    return executeLine(text);
  } catch (const std::exception&) {
    print("Not enough memory to carry out the line.\n");
    return CR_NO_MEMORY;
  }
}

int Console::executeLine(const String& text) {
  PIMPL& p = *impl();
  p.takeInbox();
  const ConsoleCommandLine line = parseCommandLine(text);
  if (line.command.empty()) return CR_EMPTY;
  // The leading newline puts the echo on a line of its own; prompt and line
  // are set apart as on the input row.
  print("\n%s %s\n", p.prompt.c_str(), text.c_str());
  if (line.command == "help") return help(*this, p, line);

  const ConsoleCommand* command = findCommand(p, line.command);
  if (!command) {
    print("Unknown command '%s'. Type help for the list of commands.\n", line.command.c_str());
    return CR_UNKNOWN;
  }
  int result;
  if (command->handler) {
    result = command->handler(*this, line);
  } else if (!findSubcommand(*command, line.subcommand)) {
    // A built-in group acts only on the sub-commands it lists.
    result = -1;
  } else {
    result = detail::runBuiltinCommand(*this, line);
  }
  if (result < 0) {
    // The handler may have replaced the registry; find the command again.
    if (const ConsoleCommand* current = findCommand(p, line.command)) printUsage(*this, *current, line.subcommand);
    return CR_WRONG_CALL;
  }
  return CR_DONE;
}

bool Console::handleEvent(const SDL_Event& event) {
  PIMPL& p = *impl();
  if (!p.widget || p.widget->getStatus() != WS_SHOWN) return false;
  p.takeInbox();
  try {
    return handleInput(p, event);
  } catch (const std::exception&) {
    return true;  // the event was the console's; without memory it changed nothing more
  }
}

bool Console::handleInput(PIMPL& p, const SDL_Event& event) {
  if (event.type == SDL_EVENT_MOUSE_WHEEL) {
    Widget& w = *p.widget;
    const float x = event.wheel.mouse_x, y = event.wheel.mouse_y;
    if (x < w.getAbsoluteX() || y < w.getAbsoluteY() || x >= w.getAbsoluteX() + w.getWidth() ||
        y >= w.getAbsoluteY() + w.getHeight()) {
      return false;
    }
    float notches = event.wheel.y;
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    // Up (away from the user) goes back in time.
    int rows = static_cast<int>(notches * kWheelRows);
    if (rows == 0 && notches != 0.0f) rows = notches > 0.0f ? 1 : -1;
    scroll(rows);
    return true;
  }
  if (event.type == SDL_EVENT_TEXT_INPUT) {
    // Everything typed but control characters; UTF-8 passes through whole.
    for (const char* c = event.text.text; c && *c; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      if (byte < 32 || byte == 127) continue;
      if (p.input.size() >= static_cast<std::size_t>(kConsoleLineBytes)) break;
      p.input.push_back(*c);
    }
    // A character cut at the length limit is not kept in part.
    while (!p.input.empty() && p.input.size() >= static_cast<std::size_t>(kConsoleLineBytes) &&
           isContinuationByte(p.input.back())) {
      p.input.pop_back();
    }
    p.scrolled = 0;
    return true;
  }
  if (event.type != SDL_EVENT_KEY_DOWN) return false;
  const int page = std::max(p.layoutRows - 1, 1);
  switch (event.key.key) {
    case SDLK_PAGEUP:
      scroll(page);
      return true;
    case SDLK_PAGEDOWN:
      scroll(-page);
      return true;
    case SDLK_BACKSPACE:
      // The whole last character, however many bytes it takes.
      while (!p.input.empty() && isContinuationByte(p.input.back())) p.input.pop_back();
      if (!p.input.empty()) p.input.pop_back();
      p.scrolled = 0;
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
      const String line = p.input;
      p.input.clear();
      p.scrolled = 0;
      if (!line.empty()) {
        p.history.push_back(line);
        p.trimHistory();
      }
      p.recalled = p.history.size();
      execute(line);
      return true;
    }
    case SDLK_UP:
      if (p.recalled > 0) p.input = p.history[--p.recalled];
      p.scrolled = 0;
      return true;
    case SDLK_DOWN:
      if (p.recalled < p.history.size()) ++p.recalled;
      p.input = p.recalled < p.history.size() ? p.history[p.recalled] : String();
      p.scrolled = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace Halvex
