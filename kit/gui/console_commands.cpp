// Carrying out typed lines: parsing, "help", usage texts on wrong calls, and
// the hand-over to the built-in groups or an application handler.
#include "gui/console.h"
#include "gui/console_pimpl.h"
#include "gui/widget.h"

namespace Halvex {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

int Console::execute(const String& text) {
  PIMPL& p = *impl();
  const ConsoleCommandLine line = parseCommandLine(text);
  if (line.command.empty()) return CR_EMPTY;
  // The leading newline puts the echo on a line of its own.
  print("\n%s%s\n", p.prompt.c_str(), text.c_str());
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
  if (event.type == SDL_EVENT_TEXT_INPUT) {
    for (const char* c = event.text.text; c && *c; ++c) {
      if (*c >= 32 && *c <= 126) p.input.push_back(*c);
    }
    return true;
  }
  if (event.type != SDL_EVENT_KEY_DOWN) return false;
  switch (event.key.key) {
    case SDLK_BACKSPACE:
      if (!p.input.empty()) p.input.pop_back();
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
      const String line = p.input;
      p.input.clear();
      if (!line.empty()) p.history.push_back(line);
      p.recalled = p.history.size();
      execute(line);
      return true;
    }
    case SDLK_UP:
      if (p.recalled > 0) p.input = p.history[--p.recalled];
      return true;
    case SDLK_DOWN:
      if (p.recalled < p.history.size()) ++p.recalled;
      p.input = p.recalled < p.history.size() ? p.history[p.recalled] : String();
      return true;
    default:
      return false;
  }
}

}  // namespace Halvex
