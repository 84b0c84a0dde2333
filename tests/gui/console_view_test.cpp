// Consoles under load and at their limits: text from several threads while
// the main thread draws, the bounded buffer and history, wrapping, scrolling,
// the sideways-scrolling input row and typed UTF-8.
#include <SDL3/SDL_render.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "console_fixture.h"

namespace Halvex::testing {
namespace {

// Copies the rows the console shows into std::string values, so comparisons and failure messages
// work on standard strings.
std::vector<std::string> shownLines(Console& console) {
  std::vector<std::string> lines;
  for (const String& line : console.getShownLines()) lines.push_back(str(line));
  return lines;
}

// The event keeps the caller's pointer and does not copy the text, so `typed` has to live until
// the console has handled the event.
SDL_Event textEvent(const char* typed) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_TEXT_INPUT;
  event.text.text = typed;
  return event;
}

// Only the key code is set; SDL_zero leaves the modifiers and every other field at zero.
SDL_Event keyEvent(SDL_Keycode code) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = code;
  return event;
}

// With the normal direction, positive notches mean the wheel turned up; the mouse position decides
// whether the console counts the turn.
SDL_Event wheelEvent(float notches, float x, float y) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_MOUSE_WHEEL;
  event.wheel.y = notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouse_x = x;
  event.wheel.mouse_y = y;
  return event;
}

TEST_F(ConsoleViewTest, OutputAndHistoryKeepTheirLimitsAndDropTheOldest) {
  Console& console = shownConsole(300, 200);
  EXPECT_EQ(console.getOutputLimit(), 2000);
  EXPECT_EQ(console.getHistoryLimit(), 200);
  // Ends the line the console's name opens, so the following lines start on their own.
  console.print("\n");
  for (int i = 0; i < 2500; ++i) console.print("line %d\n", i);
  ASSERT_EQ(console.getLines().size(), 2000u);
  EXPECT_EQ(str(console.getLines().front()), "line 500");
  EXPECT_EQ(str(console.getLines().back()), "line 2499");

  EXPECT_FALSE(console.setOutputLimit(0));
  EXPECT_TRUE(console.setOutputLimit(10));
  ASSERT_EQ(console.getLines().size(), 10u);
  EXPECT_EQ(str(console.getLines().front()), "line 2490");
  // One more line at a full buffer pushes out the oldest one.
  console.print("line x\n");
  EXPECT_EQ(console.getLines().size(), 10u);
  EXPECT_EQ(str(console.getLines().front()), "line 2491");

  // One line never grows past 4 KiB: the rest goes on in the next lines.
  console.print("%s\n", std::string(10000, 'x').c_str());
  const ConsoleLines& lines = console.getLines();
  EXPECT_EQ(lines[lines.size() - 3].size(), 4096u);
  EXPECT_EQ(lines[lines.size() - 2].size(), 4096u);
  // 10000 characters make two full 4096-byte lines and one of 10000 − 8192 = 1808 bytes.
  EXPECT_EQ(lines.back().size(), 10000u - 2 * 4096u);

  EXPECT_FALSE(console.setHistoryLimit(-1));
  ASSERT_TRUE(console.setHistoryLimit(3));
  // Each command is typed and then submitted with RETURN; with a limit of 3, only the last three
  // of the five stay.
  for (const char* typed : {"con list", "dw list", "cur status", "cur list", "help"}) {
    console.handleEvent(textEvent(typed));
    console.handleEvent(keyEvent(SDLK_RETURN));
  }
  const Vector<String>& history = console.getHistory();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(str(history.front()), "cur status");
  EXPECT_EQ(str(history.back()), "help");
  // UP walks from the newest entry to the oldest and stays on the oldest, so the fourth press
  // shows "cur status" again.
  for (const char* recalled : {"help", "cur list", "cur status", "cur status"}) {
    console.handleEvent(keyEvent(SDLK_UP));
    EXPECT_EQ(str(console.getInputLine()), recalled);
  }
  // Shrinking the history keeps the newest entry.
  ASSERT_TRUE(console.setHistoryLimit(1));
  EXPECT_EQ(str(console.getHistory().front()), "help");
  console.handleEvent(keyEvent(SDLK_DOWN));
  EXPECT_EQ(str(console.getInputLine()), "");
}

TEST_F(ConsoleViewTest, LongLinesWrapAtTheWindowWidth) {
  Console& console = shownConsole(160, 400);
  // 152 pixels of text per row.
  const int width = 160 - 8;  // the text margin is 4 pixels each side
  const std::string words =
      "the quick brown fox jumps over the lazy dog while the console keeps every word whole";
  // 120 letters with no blank, wider than a row, so the word must be cut.
  const std::string longWord(120, 'W');
  // Multi-byte characters, a blank, 60 letters and more multi-byte characters, so some cuts have
  // to fall near character boundaries.
  const std::string utf8 = "\xC3\xA9t\xC3\xA9 " + std::string(60, 'a') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  console.print("\n%s\n%s\n%s\n", words.c_str(), longWord.c_str(), utf8.c_str());

  std::vector<std::string> rows = shownLines(console);
  // Rows come back together to the lines: words joined by the blank they
  // broke at, long words and UTF-8 cut anywhere but inside a character.
  std::string joinedWords, joinedLong, joinedUtf8;
  int wordRows = 0, longRows = 0, utf8Rows = 0;
  for (const std::string& row : rows) {
    // No row may be wider than the text area.
    EXPECT_LE(font().getTextWidth(row), width) << row;
    if (row.empty()) continue;  // the fresh buffer's empty line
    // A first byte whose top two bits are 10 is a UTF-8 continuation byte, which would mean a row
    // began in the middle of a character.
    EXPECT_NE(static_cast<unsigned char>(row[0]) & 0xC0, 0x80) << "a row starts inside a character";
    // None of the sentence's words begins with a capital W, so such rows belong to the long word.
    if (row[0] == 'W') {
      joinedLong += row;
      ++longRows;
    } else if (row.find_first_not_of("a\xC3\xA9\xE2\x82\xAC t") == std::string::npos && row != "the") {
      joinedUtf8 += row;
      ++utf8Rows;
    } else if (row.find("Halvex") == std::string::npos && row.find("view") == std::string::npos) {
      // The blank dropped at each break is put back as a single blank.
      joinedWords += (joinedWords.empty() ? "" : " ") + row;
      ++wordRows;
    }
  }
  EXPECT_EQ(joinedWords, words);
  EXPECT_GT(wordRows, 1);
  EXPECT_EQ(joinedLong, longWord);
  EXPECT_GT(longRows, 1);
  // The expected text has no blank after the first word, because these rows are joined with
  // nothing between them; it matches only if a break fell at that blank and the blank was dropped.
  EXPECT_EQ(joinedUtf8, "\xC3\xA9t\xC3\xA9" + std::string(60, 'a') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_GT(utf8Rows, 1);
  // No blank survives at a break.
  for (const std::string& row : rows) {
    if (!row.empty()) {
      EXPECT_NE(row.back(), ' ') << row;
    }
  }
}

TEST_F(ConsoleViewTest, ScrollingBackAndReturningToTheBottom) {
  Console& console = shownConsole(200, 120);
  console.print("\n");
  for (int i = 0; i < 100; ++i) console.print("line %d\n", i);
  const std::vector<std::string> bottom = shownLines(console);
  // The number of rows the window shows decides the page step checked below.
  const int rows = static_cast<int>(bottom.size());
  ASSERT_GT(rows, 3);
  EXPECT_EQ(bottom.back(), "line 99");
  EXPECT_EQ(console.getScroll(), 0);

  // The scroll offset counts rows back from the bottom, and scroll() returns the new offset.
  EXPECT_EQ(console.scroll(5), 5);
  EXPECT_EQ(shownLines(console).back(), "line 94");
  EXPECT_TRUE(console.handleEvent(keyEvent(SDLK_PAGEUP)));
  // A page moves back one row less than the window holds, so one row stays in view; with 8 rows, 5
  // becomes 12.
  EXPECT_EQ(console.getScroll(), 5 + rows - 1);
  EXPECT_TRUE(console.handleEvent(keyEvent(SDLK_PAGEDOWN)));
  EXPECT_EQ(console.getScroll(), 5);
  // The wheel counts over the window only; up goes back three rows a notch.
  EXPECT_FALSE(console.handleEvent(wheelEvent(1, 5, 5)));
  EXPECT_TRUE(console.handleEvent(wheelEvent(1, 50, 50)));
  // One notch up from 5 gives 5 + 3 = 8.
  EXPECT_EQ(console.getScroll(), 8);
  EXPECT_TRUE(console.handleEvent(wheelEvent(-2, 50, 50)));
  // Two notches down from 8 give 8 − 6 = 2.
  EXPECT_EQ(console.getScroll(), 2);

  // New output keeps a scrolled-back window where it is.
  const std::vector<std::string> before = shownLines(console);
  console.print("news 1\nnews 2\n");
  EXPECT_EQ(shownLines(console), before);
  // The two new rows raise the offset from 2 to 4, so the same rows stay in view.
  EXPECT_EQ(console.getScroll(), 4);

  // Scrolling stops at the oldest row and at the bottom.
  const int top = console.scroll(1000000);
  EXPECT_EQ(shownLines(console).front(), "view");  // the console's name opens its buffer
  EXPECT_EQ(console.scroll(1), top);
  // A huge step the other way stops at 0, the bottom.
  EXPECT_EQ(console.scroll(-2000000000), 0);
  EXPECT_EQ(shownLines(console).back(), "news 2");

  // Typing comes back to the bottom.
  console.scroll(10);
  EXPECT_TRUE(console.handleEvent(textEvent("c")));
  EXPECT_EQ(console.getScroll(), 0);
  console.scroll(10);
  EXPECT_TRUE(console.handleEvent(keyEvent(SDLK_RETURN)));
  EXPECT_EQ(console.getScroll(), 0);
}

TEST_F(ConsoleViewTest, AWideInputLineScrollsSidewaysToKeepItsEndInView) {
  Console& console = shownConsole(160, 60);
  const int width = 160 - 8;
  // Short input fits the row and is shown whole.
  console.handleEvent(textEvent("short"));
  EXPECT_EQ(str(console.getShownInput()), "short");
  std::string typed = "short";
  // Forty more words make the input far wider than the 152-pixel row.
  for (int i = 0; i < 40; ++i) {
    const std::string word = " word" + std::to_string(i);
    console.handleEvent(textEvent(word.c_str()));
    typed += word;
  }
  ASSERT_EQ(str(console.getInputLine()), typed);
  const std::string shown = str(console.getShownInput());
  ASSERT_FALSE(shown.empty());
  ASSERT_LT(shown.size(), typed.size());
  EXPECT_EQ(typed.substr(typed.size() - shown.size()), shown) << "the end stays in view";
  // Prompt, blank, the shown text and the cursor fit the row; one more
  // character would not.
  const std::string row = "> " + shown + "_";
  EXPECT_LE(font().getTextWidth(row), width);
  // The text is plain ASCII, so one more byte is one more character; with it the row would be too
  // wide.
  const std::string wider = "> " + typed.substr(typed.size() - shown.size() - 1) + "_";
  EXPECT_GT(font().getTextWidth(wider), width);
}

TEST_F(ConsoleViewTest, TypedUtf8ReachesTheCommandLineWhole) {
  Console& console = shownConsole(300, 100);
  // Mixed one-, two-, three- and four-byte UTF-8 characters in one event.
  EXPECT_TRUE(console.handleEvent(textEvent("caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x8E\xAE")));
  // The event is still reported as taken even though its bytes are not added.
  EXPECT_TRUE(console.handleEvent(textEvent("\x01\x7f")));  // control characters stay out
  EXPECT_EQ(str(console.getInputLine()), "caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x8E\xAE");
  // Backspace removes the whole last character, all four of its bytes, not a single byte.
  EXPECT_TRUE(console.handleEvent(keyEvent(SDLK_BACKSPACE)));
  EXPECT_EQ(str(console.getInputLine()), "caf\xC3\xA9 \xE2\x82\xAC 5 ");
  // RETURN echoes the line with the prompt and runs it; the error quotes only its first word.
  EXPECT_TRUE(console.handleEvent(keyEvent(SDLK_RETURN)));
  const ConsoleLines& lines = console.getLines();
  bool echoed = false;
  // The whole buffer is searched, since the command's own output follows the echo.
  for (const String& line : lines) echoed |= str(line) == "> caf\xC3\xA9 \xE2\x82\xAC 5 ";
  EXPECT_TRUE(echoed);
  EXPECT_EQ(str(lines.back()), "Unknown command 'caf\xC3\xA9'. Type help for the list of commands.");
}

// Several threads log into the kit console while the main thread draws it.
TEST(ConsoleThreads, LinesFromSeveralThreadsArriveWholeAndInOrderWhileTheMainThreadDraws) {
  // Messages logged through this session's log show up in the kit console, as the checks below
  // rely on.
  KitSession session(LL_INFO, LM_CONSOLE);
  Screen* screen = session.main()->getConfigMgr()->get(0);
  // A window is opened so that a renderer exists to draw into.
  screen->setSize(320, 200);
  ASSERT_TRUE(screen->open());
  Console& console = *session.main()->getGUIMgr()->getConsole(kKitConsoleId);
  Widget& widget = *console.getWidget();
  widget.setSize(320, 200);
  widget.setStatus(WS_SHOWN);
  // 12000 lines plus the name line fit under this limit, so none is dropped and all can be
  // counted.
  ASSERT_TRUE(console.setOutputLimit(20000));
  console.print("\n");

  constexpr int kThreads = 4, kLines = 3000, kMinFrames = 3000;
  const std::string padding(50, '.');  // long enough to wrap
  std::atomic<int> frames{0};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  Log* log = session.log();
  for (int t = 0; t < kThreads; ++t) {
    // Every thread shares the counters and the log by reference and gets its own copy of `t`.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        // About a line per thread and frame, so that lines keep arriving
        // while frames are drawn.
        while (frames.load() < i) std::this_thread::yield();
        log->msg(LL_INFO, "t%d n%d %s\n", t, i, padding.c_str());
      }
      running.fetch_sub(1);
    });
  }
  SDL_Renderer* renderer = screen->getRenderer();
  // The loop also releases the waiting threads, so it must go on until all of them have finished;
  // stopping early would leave them waiting forever.
  while (frames.load() < kMinFrames || running.load() > 0) {
    SDL_RenderClear(renderer);
    ASSERT_EQ(console.render(0), 0);
    frames.fetch_add(1);
  }
  for (std::thread& thread : threads) thread.join();

  // The next line number expected from each thread.
  int next[kThreads] = {};
  int received = 0;
  for (const String& line : console.getLines()) {
    int t = -1, i = -1, used = 0;
    // %n records where the text after the prefix and its blank begins and does not count as a
    // conversion, so a match returns 2; the name line and any other output are skipped.
    if (std::sscanf(line.c_str(), "t%d n%d %n", &t, &i, &used) != 2) continue;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.c_str();
    // Each thread's lines must arrive in the order it logged them.
    EXPECT_EQ(i, next[t]) << "thread " << t;
    // The padding must follow whole, with no break or other text inside a line, even though it is
    // wide enough to wrap on screen.
    EXPECT_EQ(std::string(line.c_str() + used), padding) << line.c_str();
    next[t] = i + 1;
    ++received;
  }
  // Every line from every thread must be present.
  EXPECT_EQ(received, kThreads * kLines);
  screen->closeWindow();
}

}  // namespace
}  // namespace Halvex::testing
