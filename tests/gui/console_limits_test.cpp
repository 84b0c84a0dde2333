// Consoles against hostile input: bytes that are no UTF-8 at the 4 KiB line
// split and in wrapping, floods from other threads against the inbox's
// limits, the buffer's limit when memory runs out, and what one frame costs
// however long the buffer is.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "console_fixture.h"
#include "gui/console_pimpl.h"

namespace Halvex::testing {
namespace {

std::vector<std::string> linesOf(Console& console) {
  std::vector<std::string> lines;
  for (const String& line : console.getLines()) lines.push_back(str(line));
  return lines;
}

// Ends the process with SIGALRM when the scope takes longer than `seconds`,
// so a loop that never ends fails the test instead of stalling the run.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
};

std::string repeat(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

using ConsoleLimitsTest = ConsoleViewTest;

struct SplitCase {
  const char* name;
  std::string before;  // already on the line the text continues
  std::string text;
  std::vector<std::size_t> lineSizes;  // of the lines the two make
};

TEST_F(ConsoleLimitsTest, AnyBytesAreSplitAt4KiBWithoutLoopingOrLosingAByte) {
  const std::string c80(1, '\x80');
  const std::string a(1, 'a');
  const SplitCase cases[] = {
      {"continuation bytes below the limit", "", repeat(c80, 4095), {4095}},
      {"continuation bytes at the limit", "", repeat(c80, 4096), {4096}},
      {"continuation bytes past the limit", "", repeat(c80, 4097), {4096, 1}},
      {"continuation bytes, two full lines", "", repeat(c80, 8192), {4096, 4096}},
      {"continuation bytes, past two lines", "", repeat(c80, 8193), {4096, 4096, 1}},
      {"continuation bytes after a lead byte", "", std::string("\xE2").append(repeat(c80, 8000)), {4096, 3905}},
      {"continuation bytes on a started line", "abc", repeat(c80, 8192), {4096, 4096, 3}},
      {"a character that ends at the limit", "", repeat(a, 4093) + "\xE2\x82\xAC", {4096}},
      {"a character across the limit", "", repeat(a, 4094) + "\xE2\x82\xAC", {4094, 3}},
      {"a four-byte character across the limit", "", repeat(a, 4094) + "\xF0\x9F\x8E\xAE", {4094, 4}},
      {"a character cut short at the limit", "", repeat(a, 4095) + "\xE2\x82" + repeat(a, 10), {4095, 12}},
      {"two-byte overlong forms", "", repeat("\xC0\x80", 3000), {4096, 1904}},
      {"three-byte overlong forms", "", repeat("\xE0\x80\x80", 2000), {4095, 1905}},
      {"bytes above 0xF7", "", repeat("\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF", 625), {4096, 904}},
      {"0xFF then continuation bytes", "", std::string("\xFF").append(repeat(c80, 8191)), {4096, 4096}},
  };
  Console& console = shownConsole(300, 200);
  ASSERT_TRUE(console.setOutputLimit(100));
  HangGuard guard(60);
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.print("\n");
    const std::size_t first = console.getLines().size();
    if (!c.before.empty()) console.print("%s", c.before.c_str());
    console.print("%s\n", c.text.c_str());
    const std::vector<std::string> lines = linesOf(console);
    ASSERT_GE(lines.size(), first);
    std::string joined;
    std::vector<std::size_t> sizes;
    for (std::size_t i = first; i < lines.size(); ++i) {
      joined += lines[i];
      sizes.push_back(lines[i].size());
    }
    EXPECT_EQ(sizes, c.lineSizes);
    EXPECT_TRUE(joined == c.before + c.text) << "bytes were lost or changed";
  }
}

TEST_F(ConsoleLimitsTest, WrappingStepsOverAnyBytesAndShowsBadOnesAsOnePlaceholderEach) {
  Console& console = shownConsole(60, 400);
  const int width = 60 - 8;  // the text margin is 4 pixels each side
  std::size_t length = 0;
  const int placeholder = font().getCharWidth("?", 0, length);
  ASSERT_GT(placeholder, 0);
  const auto fit = static_cast<std::size_t>(width / placeholder);  // placeholder glyphs that fit a row
  ASSERT_GT(fit, 1u);
  const std::string hostile[] = {
      std::string(100, '\x80'),
      repeat("\xC0\x80", 50),
      repeat("\xFF\xFE\xF8", 40),
      repeat("\xE2\x82", 50),
  };
  HangGuard guard(60);
  for (const std::string& text : hostile) {
    console.print("\n%s\n", text.c_str());
    const Vector<String> shown = console.getShownLines();
    // The last rows hold the text: every row but its last one is full of
    // placeholders, one byte each.
    const std::size_t rows = (text.size() + fit - 1) / fit;
    ASSERT_GE(shown.size(), rows);
    std::string joined;
    for (std::size_t i = shown.size() - rows; i < shown.size(); ++i) {
      const std::string row = str(shown[i]);
      if (i + 1 < shown.size()) {
        EXPECT_EQ(row.size(), fit);
      }
      joined += row;
    }
    EXPECT_TRUE(joined == text);
  }
  // A window one pixel wide still moves on by a character per row.
  console.getWidget()->setSize(9, 400);
  console.print("\n%s\n", std::string(20, '\x80').c_str());
  const Vector<String> narrow = console.getShownLines();
  ASSERT_GE(narrow.size(), 20u);
  for (std::size_t i = narrow.size() - 20; i < narrow.size(); ++i) EXPECT_EQ(str(narrow[i]), "\x80");
}

struct FloodCase {
  const char* name;
  std::size_t byteLimit;
  int lineLimit;
  int texts;
  std::size_t textBytes;  // each text: this many copies of its letter, then a newline
  int keptTexts;          // the newest texts taken in whole
};

// One thread floods the console before the main thread comes by: what waits
// stays within the inbox's bounds, and the newest texts are the ones kept.
TEST_F(ConsoleLimitsTest, TheInboxKeepsTheNewestTextsWithinItsByteAndLineLimits) {
  const FloodCase cases[] = {
      {"small texts over the byte limit", 4096, 2000, 10, 999, 4},
      {"small texts over the line limit", kConsoleInboxBytes, 3, 10, 10, 3},
      {"one text over the byte limit", 3000, 2000, 1, 5000, 0},
      {"megabyte texts", kConsoleInboxBytes, 2000, 48, std::size_t{1} << 20, 0},
  };
  // One case: ASSERT_* inside ends the case, not the table.
  auto flood = [&](const FloodCase& c, Console& console) {
    ASSERT_TRUE(console.setOutputLimit(c.lineLimit));
    ASSERT_TRUE(console.setInboxByteLimit(c.byteLimit));
    EXPECT_EQ(console.getInboxByteLimit(), c.byteLimit);
    console.print("\nstart\n");
    const uint64_t bigBefore = memGetBlockStats().bigBytes;
    std::thread writer([&] {
      for (int i = 0; i < c.texts; ++i) {
        const std::string text(c.textBytes, static_cast<char>('a' + i % 26));
        console.print("%s\n", text.c_str());
      }
    });
    writer.join();
    // What waits holds a few megabytes at most, however much was printed.
    EXPECT_LE(memGetBlockStats().bigBytes, bigBefore + (std::size_t{4} << 20));

    const std::vector<std::string> lines = linesOf(console);
    std::size_t bytes = 0;
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
      if (line.empty() || line == "start" || line == "view") continue;
      bytes += line.size() + 1;
      kept.push_back(line);
    }
    EXPECT_LE(bytes, c.byteLimit + kConsoleLineBytes);
    ASSERT_FALSE(kept.empty());
    // The newest text arrives, whole or as its end.
    const char last = static_cast<char>('a' + (c.texts - 1) % 26);
    EXPECT_EQ(kept.back().find_first_not_of(last), std::string::npos);
    if (c.keptTexts > 0) {
      ASSERT_EQ(kept.size(), static_cast<std::size_t>(c.keptTexts));
      for (int k = 0; k < c.keptTexts; ++k) {
        const char letter = static_cast<char>('a' + (c.texts - c.keptTexts + k) % 26);
        EXPECT_TRUE(kept[static_cast<std::size_t>(k)] == std::string(c.textBytes, letter)) << "text " << k;
      }
    } else {
      // Only the end of the newest text, starting a line of its own.
      std::string joined;
      for (const std::string& line : kept) joined += line;
      EXPECT_EQ(joined.find_first_not_of(last), std::string::npos);
      EXPECT_LT(joined.size(), c.textBytes);
    }
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    Console& console = shownConsole(300, 200);
    flood(c, console);
    EXPECT_FALSE(console.setInboxByteLimit(0));
    gui()->close(static_cast<int>(console.getID()));
  }
}

// Text from several threads while the main thread draws and changes the
// limits: lines arrive whole and in order per thread, some dropped.
TEST_F(ConsoleLimitsTest, ThreadsFloodingTheInboxWhileTheMainThreadTakesItIn) {
  Console& console = shownConsole(200, 300);
  ASSERT_TRUE(console.setOutputLimit(50000));
  console.print("\n");
  constexpr int kThreads = 3, kTexts = 2000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTexts; ++i) {
        const std::string pad(static_cast<std::size_t>((i * 37) % 3000), '.');
        console.print("t%d n%d %s\n", t, i, pad.c_str());
      }
      running.fetch_sub(1);
    });
  }
  int rounds = 0;
  while (running.load() > 0) {
    console.setInboxByteLimit(rounds % 2 ? 8192 : 65536);
    console.getShownLines();
    ++rounds;
  }
  for (std::thread& thread : threads) thread.join();

  int last[kThreads] = {-1, -1, -1};
  int received = 0;
  for (const std::string& line : linesOf(console)) {
    int t = -1, i = -1, used = 0;
    if (std::sscanf(line.c_str(), "t%d n%d %n", &t, &i, &used) != 2) continue;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_GT(i, last[t]) << line;
    EXPECT_EQ(line.size() - static_cast<std::size_t>(used), static_cast<std::size_t>((i * 37) % 3000)) << line;
    last[t] = i;
    ++received;
  }
  EXPECT_GT(received, 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Runs in a child process whose address space is capped: with memory used up,
// a text of many lines cannot be taken in whole, and the buffer still keeps
// its limit and takes text again once memory is back. Exits 0 when it did.
[[noreturn]] void fillBufferWithoutMemory(Console& console) {
  constexpr int kLimit = 10;
  console.setOutputLimit(kLimit);
  console.setInboxByteLimit(std::size_t{1} << 24);
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "x\n";
  std::vector<void*> held;
  held.reserve(1 << 20);
  // Memory for formatting the text, handed back just before printing it.
  void* formatting = memAlloc(text.size() + 1, MC_CONTAINER);
  rlimit cap{};
  getrlimit(RLIMIT_AS, &cap);
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  cap.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{16} << 20);
  if (pages == 0 || !formatting || setrlimit(RLIMIT_AS, &cap) != 0) {
    std::fputs("could not cap the address space\n", stderr);
    std::_Exit(2);
  }
  while (held.size() < held.capacity()) {
    void* block = memAlloc(512, MC_CONTAINER);
    if (!block) break;
    held.push_back(block);
  }
  memFree(formatting);
  console.print("%s", text.c_str());
  const std::size_t kept = console.getLines().size();
  for (void* block : held) memFree(block);
  console.print("after\n");
  const bool recovered = str(console.getLines().back()) == "after";
  std::fprintf(stderr, "kept %zu lines, recovered %d\n", kept, recovered ? 1 : 0);
  std::_Exit(kept <= static_cast<std::size_t>(kLimit) && recovered ? 0 : 1);
}

TEST_F(ConsoleLimitsTest, TheBufferKeepsItsLimitWhenMemoryRunsOutHalfway) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs an uncapped address space";
  Console& console = shownConsole(200, 100);
  console.print("\n");
  EXPECT_EXIT(fillBufferWithoutMemory(console), ::testing::ExitedWithCode(0), "");
}

// Scrolled to the top of a full buffer, a frame wraps the lines in view, not
// the buffer; only a change of width wraps every line again, once.
TEST_F(ConsoleLimitsTest, AFrameWrapsOnlyTheLinesInView) {
  Console& console = shownConsole(600, 300);
  const std::string words = repeat("word ", 40);
  console.print("\n");
  for (int i = 0; i < 2000; ++i) console.print("%d %s\n", i, words.c_str());
  const std::size_t lines = console.getLines().size();
  ASSERT_EQ(lines, 2000u);
  uint64_t before = detail::consoleLinesWrapped;
  Vector<String> shown = console.getShownLines();
  const std::size_t rows = shown.size();
  ASSERT_GT(rows, 3u);
  // At the bottom only the lines in view are wrapped (to count their rows,
  // then to show them).
  EXPECT_LE(detail::consoleLinesWrapped - before, 2 * rows);

  console.scroll(INT_MAX);
  before = detail::consoleLinesWrapped;
  shown = console.getShownLines();
  EXPECT_LE(detail::consoleLinesWrapped - before, rows + 1);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(str(shown.front()).rfind("0 word", 0), 0u) << "the oldest row is at the top";

  for (int frame = 0; frame < 3; ++frame) {
    before = detail::consoleLinesWrapped;
    console.getShownLines();
    console.scroll(-1);
    EXPECT_LE(detail::consoleLinesWrapped - before, rows + 1) << "frame " << frame;
  }
  // New text while scrolled back wraps only itself.
  before = detail::consoleLinesWrapped;
  console.print("one more line\n");
  console.getShownLines();
  EXPECT_LE(detail::consoleLinesWrapped - before, rows + 2);

  console.getWidget()->setSize(300, 300);
  before = detail::consoleLinesWrapped;
  console.getShownLines();
  EXPECT_GE(detail::consoleLinesWrapped - before, lines);
  EXPECT_LE(detail::consoleLinesWrapped - before, lines + 2 * rows);
  before = detail::consoleLinesWrapped;
  console.getShownLines();
  EXPECT_LE(detail::consoleLinesWrapped - before, rows + 1);
}

}  // namespace
}  // namespace Halvex::testing
