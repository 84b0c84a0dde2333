// Consoles: command registration, the output buffer's line rules, the log's
// console destination, and typed lines carried out.
#include <SDL3/SDL_render.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "gui/debug_window.h"
#include "gui_fixture.h"

namespace Halvex::testing {
namespace {

// Copies every buffered line into a std::string; for a new console the first one is its name line,
// so tests can compare whole buffers with plain string vectors.
std::vector<std::string> linesOf(Console& console) {
  std::vector<std::string> lines;
  for (const String& line : console.getLines()) lines.emplace_back(line);
  return lines;
}

// The shared end-of-line flag is false after printing text without a newline;
// an empty text sets it so without adding anything.
void forgetLastNewline(Console& console) { console.print("%s", ""); }

// Accepts only the sub-command "say" with at least one argument and joins the arguments with '+'.
// For example, "echo say a \"b c\"" parses to arguments {"a", "b c"} and prints "said a+b c".
// Returning -1 is what makes the console report a wrong call and print the usage, as the handler
// test shows.
int appHandler(Console& console, const ConsoleCommandLine& line) {
  if (line.subcommand != "say" || line.arguments.empty()) return -1;
  std::string words;
  for (const String& word : line.arguments) {
    if (!words.empty()) words += '+';
    words.append(word.data(), word.size());
  }
  console.print("said %s\n", words.c_str());
  return 0;
}

// Fixture for consoles created through the GUI manager and for running typed lines on them.
class ConsoleTest : public GuiTest {
 protected:
  // A new console of the GUI manager: hidden, which accepts text.
  Console* newConsole(const char* name = "scratch") {
    // A non-positive id means the console was not created; the caller then gets nullptr instead of
    // a lookup of a bad id.
    const int id = gui()->create(name, GUI_CONSOLE);
    return id > 0 ? gui()->getConsole(static_cast<uint32_t>(id)) : nullptr;
  }

  // Runs a line and returns the result with the lines it added after the echo.
  int run(Console& console, const char* line, std::vector<std::string>& output) {
    // Counted before executing so that the output holds only the lines this one call added.
    const std::size_t before = console.getLines().size();
    const int result = console.execute(line);
    const std::vector<std::string> all = linesOf(console);
    output.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_FALSE(output.empty()) << line;
    if (!output.empty()) {
      // The first new line is always the echo "> " plus the typed line. It is checked, then
      // dropped, so cases compare only what the command printed.
      EXPECT_EQ(output.front(), std::string("> ") + line);
      output.erase(output.begin());
    }
    return result;
  }
};

// One call of addCommand with the result code it must return.
struct AddCase {
  const char* name;
  const char* description;
  ConsoleHandler handler;
  int code;
};

TEST_F(ConsoleTest, AddCommandChecksInOrderAndKeepsTheRegistrySorted) {
  Console& console = *kitConsole();
  // The order of the checks shows in the codes: an empty name gives -511, an empty description
  // -510, the reserved "help" -509, a null handler -508, and a name already taken -255. "dw" has
  // both an empty description and a null handler and gets -510, so the description is checked
  // before the handler. A prefix of an existing name such as "cu" is accepted.
  const AddCase cases[] = {
      {"", "", nullptr, -511},           {"abc", "", appHandler, -510},
      {"help", "Help", appHandler, -509}, {"new", "New", nullptr, -508},
      {"con", "Again", appHandler, -255}, {"dw", "", nullptr, -510},
      {"abc", "Abc", appHandler, 0},      {"cu", "Prefix of cur", appHandler, 0},
      {"abc", "Twice", appHandler, -255},
  };
  for (const AddCase& c : cases) {
    EXPECT_EQ(console.addCommand(c.name, c.description, c.handler), c.code) << "'" << c.name << "'";
  }
  // The list comes back sorted and leaves out "help", which the info report lists last.
  const Vector<String> names = console.getCommandNames();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
            (std::vector<std::string>{"abc", "con", "cu", "cur", "dw"}));
  // Clears the captured log so that the search below sees only what info printed.
  session().clear();
  console.info(0);
  EXPECT_NE(session().text().find("  Commands: 'abc' 'con' 'cu' 'cur' 'dw' 'help'\n"), std::string::npos);
}

TEST_F(ConsoleTest, SetSubcommandsReplacesTheListOfARegisteredCommand) {
  Console& console = *newConsole();
  // An unregistered name is refused with -1; a built-in name with an empty list is accepted.
  EXPECT_EQ(console.setSubcommands("nope", {{"x", "usage: nope x"}}), -1);
  EXPECT_EQ(console.setSubcommands("cur", {}), 0);
  // "cur" lost its sub-commands, so no sub-command of it is accepted any more.
  std::vector<std::string> output;
  // With no sub-commands left, the wrong-call report has only the command's description and no
  // usage lines.
  EXPECT_EQ(run(console, "cur list", output), CR_WRONG_CALL);
  EXPECT_EQ(output, std::vector<std::string>{"Wrong use of 'cur'. Cursor control commands."});
}

// Texts printed in turn into a fresh console, with the lines the buffer must then hold.
struct PrintCase {
  const char* what;
  std::vector<const char*> texts;
  std::vector<std::string> lines;  // after the console's name
};

TEST_F(ConsoleTest, PrintContinuesOrStartsLinesAndNeverAddsEmptyOnes) {
  // In the first case "abc" and "def" join into one line, "ghi" ends with a newline, and "jkl"
  // therefore starts a line of its own.
  const PrintCase cases[] = {
      {"continue, split, then new line", {"abc", "def\nghi\n", "jkl"}, {"abcdef", "ghi", "jkl"}},
      {"blank lines skipped", {"x\n", "a\n\nb"}, {"x", "a", "b"}},
      {"leading newline", {"\nabc"}, {"", "abc"}},
      {"newlines only", {"\n\n\n", "z"}, {"", "z"}},
      {"format arguments", {"%s=%d\n"}, {"k=7"}},
  };
  int n = 0;
  for (const PrintCase& c : cases) {
    Console& console = *newConsole(("print" + std::to_string(n++)).c_str());
    forgetLastNewline(console);
    for (const char* text : c.texts) {
      // A text holding '%' is used as the format itself, with "k" and 7 as its arguments, giving
      // "k=7".
      if (std::string(text).find('%') != std::string::npos) {
        console.print(text, "k", 7);
      } else {
        console.print("%s", text);
      }
    }
    // Each console's buffer starts with its name line, which the cases leave out.
    std::vector<std::string> expected{std::string(console.getName())};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(linesOf(console), expected) << c.what;
  }
}

TEST_F(ConsoleTest, TheEndOfLineFlagIsSharedByAllConsoles) {
  Console& first = *newConsole("first");
  Console& second = *newConsole("second");
  // Only the second console's newline happens after the flag was cleared. The first console's new
  // text still starts a fresh line because the flag is global, not per console.
  forgetLastNewline(first);
  second.print("ends\n");
  first.print("starts a line");
  EXPECT_EQ(linesOf(first), (std::vector<std::string>{"first", "", "starts a line"}));
}

TEST_F(ConsoleTest, TheDisabledKitConsoleDropsTextUntilEnabled) {
  Console& console = *kitConsole();
  // The kit console starts disabled. print then reports success but keeps nothing, whereas a
  // hidden console does keep text.
  EXPECT_EQ(console.getWidget()->getRawStatus(), WS_DISABLED);
  const std::vector<std::string> before = linesOf(console);
  EXPECT_EQ(console.print("lost\n"), 0);
  EXPECT_EQ(linesOf(console), before);
  console.getWidget()->setStatus(WS_HIDDEN);
  // The leading newline puts "kept" on a line of its own whatever the shared end-of-line flag
  // holds.
  console.print("\nkept\n");
  EXPECT_EQ(linesOf(console).back(), "kept");
}

TEST(ConsoleLog, ALogWithTheConsoleModeReachesTheKitConsole) {
  KitSession session(LL_INFO, LM_CONSOLE);
  Console& console = *session.main()->getGUIMgr()->getConsole(kKitConsoleId);
  const std::size_t before = console.getLines().size();
  // With the kit console still disabled, log output sent to it is dropped.
  session.log()->msg(LL_INFO, "\nwhile disabled %d\n", 1);
  EXPECT_EQ(console.getLines().size(), before);

  console.getWidget()->setStatus(WS_SHOWN);
  session.log()->msg(LL_INFO, "\nhello %d\n", 5);
  // LL_DEBUG is below the session's LL_INFO level, so the last line stays "hello 5".
  session.log()->msg(LL_DEBUG, "\nfiltered\n");
  EXPECT_EQ(std::string(console.getLines().back()), "hello 5");
  // A report's prefixed lines arrive with their prefix.
  session.main()->getGUIMgr()->info(-1);
  EXPECT_EQ(std::string(console.getLines().back()), "|  Current elements opened :  1");
}

struct ParseCase {
  const char* line;
  const char* command;
  const char* subcommand;
  std::vector<std::string> arguments;
};

TEST(ConsoleParse, SplitsCommandSubcommandAndArguments) {
  // Blanks and tabs separate words. A quoted run is one word, even when empty. An unclosed quote
  // runs to the end of the line.
  const ParseCase cases[] = {
      {"", "", "", {}},
      {"   \t ", "", "", {}},
      {"help", "help", "", {}},
      {"  cur   pos 10\t20 ", "cur", "pos", {"10", "20"}},
      {"say \"hello world\" \"\" x", "say", "hello world", {"", "x"}},
      {"say \"unclosed quote", "say", "unclosed quote", {}},
  };
  for (const ParseCase& c : cases) {
    const ConsoleCommandLine parsed = parseCommandLine(c.line);
    EXPECT_EQ(parsed.command, c.command) << "'" << c.line << "'";
    EXPECT_EQ(parsed.subcommand, c.subcommand) << "'" << c.line << "'";
    EXPECT_EQ(std::vector<std::string>(parsed.arguments.begin(), parsed.arguments.end()), c.arguments)
        << "'" << c.line << "'";
  }
}

// Either the exact output, or one line that must appear in it. When both are empty and null,
// exactly one line is expected.
struct RunCase {
  const char* line;
  int result;
  std::vector<std::string> output;  // exact output lines, or
  const char* contains;             // one line that must be among them
};

// Shared by the hotspot case and the unknown sub-command case, whose output lists every usage text
// of "cur".
const char* const kHotspotUsage = "usage: cur hotspot <id> <x> <y>  Special values: -1 for PH_CENTER, -2 for PH_SIZE";

TEST_F(ConsoleTest, CarriesOutHelpAndTheBuiltInCommands) {
  Console& console = *newConsole("typed");
  // Gives "dw list" exactly one debug window to report.
  gui()->create("watcher", GUI_DEBUGWINDOW);
  const RunCase cases[] = {
      {"help",
       CR_DONE,
       {"Commands:", "  con - Console control commands", "  cur - Cursor control commands",
        "  dw - Debug Window control commands", "  help - This list; help <command> shows how to use one"},
       nullptr},
      {"help dw", CR_DONE, {"dw: Debug Window control commands", "  usage: dw list"}, nullptr},
      {"help nothing", CR_UNKNOWN, {"Unknown command 'nothing'. Type help for the list of commands."}, nullptr},
      {"con list", CR_DONE, {}, "  0x44000000 'Halvex GDK Console' - 2 lines"},
      {"con list", CR_DONE, {}, "Consoles: 2"},
      {"dw list", CR_DONE, {"Debug windows: 1", "  0x48000002 'watcher' - 0 watches every 500ms"}, nullptr},
      {"cur list", CR_DONE, {}, "  0x12000000 'System-Arrow' (selected)"},
      {"cur list", CR_DONE, {}, "Cursors: 20"},
      {"cur mouse", CR_DONE, {"Mouse at (-1.0,-1.0) - buttons 0x0"}, nullptr},
      {"cur pos", CR_DONE, {"Mouse at (-1.0,-1.0)"}, nullptr},
      {"cur pos 5 6", CR_DONE, {"Screen 0x4000000 'default' has no window."}, nullptr},
      {"cur status", CR_DONE, {}, nullptr},
      {"cur focus", CR_DONE, {"No window has the mouse focus."}, nullptr},
      {"cur hotspot 0x12000000 1 2", CR_DONE,
       {"Cursor 0x12000000 keeps its hotspot (0,0): only an application cursor with an image can move it."},
       nullptr},
      {"con", CR_WRONG_CALL, {"usage: con list"}, nullptr},
      {"dw list now", CR_WRONG_CALL, {"usage: dw list"}, nullptr},
      {"cur hotspot 1 2", CR_WRONG_CALL, {kHotspotUsage}, nullptr},
      {"cur pos 5", CR_WRONG_CALL, {"usage: cur pos [x y [screen]]"}, nullptr},
      {"cur select x", CR_WRONG_CALL, {"usage: cur select <id>"}, nullptr},
      {"cur fly", CR_WRONG_CALL, {}, kHotspotUsage},
      {"nosuch thing", CR_UNKNOWN, {"Unknown command 'nosuch'. Type help for the list of commands."}, nullptr},
  };
  for (const RunCase& c : cases) {
    std::vector<std::string> output;
    EXPECT_EQ(run(console, c.line, output), c.result) << c.line;
    if (c.contains) {
      EXPECT_NE(std::find(output.begin(), output.end(), c.contains), output.end()) << c.line;
    } else if (!c.output.empty()) {
      EXPECT_EQ(output, c.output) << c.line;
    } else {
      EXPECT_EQ(output.size(), 1u) << c.line;
    }
  }
  std::vector<std::string> output;
  run(console, "cur fly", output);
  EXPECT_EQ(output.size(), 9u);  // every usage text of "cur"
  // Called directly rather than through run, which expects an echo line in the output.
  EXPECT_EQ(console.execute("   "), CR_EMPTY);
}

TEST_F(ConsoleTest, ApplicationHandlersGetTheParsedLineAndWrongCallsShowTheUsage) {
  Console& console = *newConsole();
  ASSERT_EQ(console.addCommand("echo", "Repeats words", appHandler), 0);
  ASSERT_EQ(console.setSubcommands("echo", {{"say", "usage: echo say <words>"}}), 0);
  std::vector<std::string> output;
  // The quoted "b c" reaches the handler as a single argument.
  EXPECT_EQ(run(console, "echo say a \"b c\"", output), CR_DONE);
  EXPECT_EQ(output, std::vector<std::string>{"said a+b c"});
  // With no arguments the handler returns -1, and the console prints the usage text given to
  // setSubcommands.
  EXPECT_EQ(run(console, "echo say", output), CR_WRONG_CALL);
  EXPECT_EQ(output, std::vector<std::string>{"usage: echo say <words>"});
  EXPECT_EQ(run(console, "help echo", output), CR_DONE);
  EXPECT_EQ(output, (std::vector<std::string>{"echo: Repeats words", "  usage: echo say <words>"}));
}

TEST_F(ConsoleTest, TypedKeysEditTheInputLineAndReturnRunsIt) {
  Console& console = *newConsole();
  auto text = [](const char* typed) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_TEXT_INPUT;
    event.text.text = typed;
    return event;
  };
  auto key = [](SDL_Keycode code) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = code;
    return event;
  };
  // Text events add to the input line, and BACKSPACE removes the last character, so "helpx"
  // becomes "help".
  EXPECT_FALSE(console.handleEvent(text("ignored")));  // hidden consoles take no input
  console.getWidget()->setStatus(WS_SHOWN);
  EXPECT_TRUE(console.handleEvent(text("helpx")));
  EXPECT_TRUE(console.handleEvent(key(SDLK_BACKSPACE)));
  EXPECT_EQ(console.getInputLine(), "help");
  // F1 is not a key the console handles, so handleEvent returns false.
  EXPECT_FALSE(console.handleEvent(key(SDLK_F1)));
  // RETURN runs the line and clears it. The echo "> help" and the help list land in the buffer.
  EXPECT_TRUE(console.handleEvent(key(SDLK_RETURN)));
  EXPECT_EQ(console.getInputLine(), "");
  const std::vector<std::string> lines = linesOf(console);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "> help"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Commands:"), lines.end());
  // UP recalls the line just run, and DOWN steps back to an empty input line.
  EXPECT_TRUE(console.handleEvent(key(SDLK_UP)));
  EXPECT_EQ(console.getInputLine(), "help");
  EXPECT_TRUE(console.handleEvent(key(SDLK_DOWN)));
  EXPECT_EQ(console.getInputLine(), "");
}

TEST_F(ConsoleTest, RenderDrawsTheWindowAndItsTextOnAScreen) {
  Screen* screen = session().main()->getConfigMgr()->get(0);
  screen->setSize(160, 120);
  ASSERT_TRUE(screen->open());
  Console& console = *newConsole();
  Widget& widget = *console.getWidget();
  // A hidden console draws nothing and returns -1.
  EXPECT_EQ(console.render(0), -1);  // hidden
  widget.setSize(150, 100);
  // Full alpha lets the background be counted below by its exact colour (0,0,200).
  widget.setAlpha(255);
  widget.setStatus(WS_SHOWN);
  console.print("\nWWWW\n");
  SDL_Renderer* renderer = screen->getRenderer();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ASSERT_EQ(console.render(0), 0);
  SDL_Surface* frame = SDL_RenderReadPixels(renderer, nullptr);
  ASSERT_NE(frame, nullptr);
  int blue = 0, white = 0, outside = 0;
  for (int y = 0; y < frame->h; ++y) {
    for (int x = 0; x < frame->w; ++x) {
      Uint8 r, g, b, a;
      SDL_ReadSurfacePixel(frame, x, y, &r, &g, &b, &a);
      // The screen was cleared to black, so any coloured pixel beyond the 150x100 widget means
      // drawing spilled outside it.
      if (x >= 150 || y >= 100) outside += (r | g | b) != 0;
      if (r == 0 && g == 0 && b == 200) ++blue;
      if (r > 200 && g > 200 && b > 200) ++white;
    }
  }
  SDL_DestroySurface(frame);
  EXPECT_GT(blue, 100 * 100);  // the background
  EXPECT_GT(white, 20);        // glyphs of the lines and the prompt
  EXPECT_EQ(outside, 0);       // everything stays inside the window
  screen->closeWindow();
}

}  // namespace
}  // namespace Halvex::testing
