/*
 * Tests each Log a LogMgr creates on a fresh kit: setup and mode rules, level filtering, colours
 * on standard output against plain file text, the file header, path resolution, prefix and
 * indentation bounds, pausing, time stamps, the console sink and whole lines from several threads.
 * The fixture makes an unconfigured "probe" log and a scratch file path per test. A log prints
 * nothing until setup succeeds. Tests that write a file call setupFile first, so body() returns
 * only what was written after the header.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/main.h"
#include "log/console_sink.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

// A fresh kit with an extra, not yet configured log to test on.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create returns the new log's id, which get turns into the Log.
    log = kit.main()->getLogMgr()->get(kit.main()->getLogMgr()->create("probe", 0));
    path = testing::scratchPath("probe") + ".log";
  }
  // Removes the scratch file even when the test never made it; a failed remove is ignored.
  void TearDown() override { std::remove(path.c_str()); }

  // Sets the probe log up on its file; later reads skip the header.
  void setupFile(int level) {
    ASSERT_TRUE(log->setup("App", level, LM_FILE, path.c_str(), "", "", ""));
    // The header's size is taken right after setup, before any message is written.
    headerSize = read(path).size();
  }
  std::string body() const { return read(path).substr(headerSize); }

  // Returns an empty string when the file cannot be opened, so a file never created reads as
  // empty.
  static std::string read(const std::string& file) {
    std::string text;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  testing::KitSession kit;
  Log* log = nullptr;
  std::string path;
  std::size_t headerSize = 0;
};

TEST_F(LogTest, NothingPrintsBeforeSetup) {
  EXPECT_FALSE(log->msg(LL_INFO, "x"));
  // setMode reports -1 for a log that has not been set up.
  EXPECT_EQ(log->setMode(LM_STDOUT, ""), -1);
}

TEST_F(LogTest, SetupRules) {
  // An empty application name and a file that cannot be opened are both refused. A second setup on
  // a configured log is refused too.
  EXPECT_FALSE(log->setup("", LL_INFO, LM_STDOUT, "", "", "", ""));
  EXPECT_FALSE(log->setup("App", LL_INFO, LM_FILE, "/nonexistent-dir/x.log", "", "", ""));
  EXPECT_FALSE(log->msg(LL_INFO, "x"));  // a failed setup leaves it disabled
  EXPECT_TRUE(log->setup("App", LL_INFO, LM_STDOUT, "", "", "", ""));
  EXPECT_FALSE(log->setup("App", LL_INFO, LM_STDOUT, "", "", "", ""));
}

TEST_F(LogTest, SetModeCodes) {
  ASSERT_TRUE(log->setup("App", LL_INFO, LM_STDOUT, "", "", "", ""));
  struct Case {
    int mode;
    const char* path;
    int code;
  } cases[] = {
      {0x20, "", -2},
      {LM_FILE, "", -3},
      {LM_FILE, "/nonexistent-dir/x.log", -4},
      {LM_STDOUT | LM_CONSOLE, "", 0},
      {0, "", 0},
  };
  // Codes: -2 for an unknown mode bit, -3 for a file mode without a path, -4 for a path that
  // cannot be opened, and 0 on success. Mode 0 is accepted.
  for (const auto& c : cases) EXPECT_EQ(log->setMode(c.mode, c.path), c.code) << c.mode;
  EXPECT_EQ(log->getMode(), 0);
  EXPECT_FALSE(log->msg(LL_INFO, "x"));  // mode 0 prints nothing
}

TEST_F(LogTest, LevelsColoursAndDestinations) {
  ASSERT_TRUE(log->setup("App", LL_INFO, LM_FILE | LM_STDOUT, path.c_str(), "", "", ""));
  const std::size_t header = read(path).size();
  ::testing::internal::CaptureStdout();
  // A message below the log's level is filtered but still returns true, unlike mode 0, which
  // returns false.
  EXPECT_TRUE(log->msg(LL_DEBUG, "hidden\n"));
  EXPECT_TRUE(log->msg(LL_WARNING, "careful %d\n", 3));
  EXPECT_TRUE(log->msg(LL_INFO, "plain\n"));
  // Only standard output gets colour escapes. A warning is wrapped in yellow and a reset, and info
  // lines are left plain.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\33[33mcareful 3\n\33[0mplain\n");
  EXPECT_EQ(read(path).substr(header), "careful 3\nplain\n");
}

TEST_F(LogTest, HeaderGoesToTheFileOnlyAndOnlyAtInfoLevel) {
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(log->setup("HeaderApp", LL_INFO, LM_FILE | LM_STDOUT, path.c_str(), "Ann", "ann@x", "w.example"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string text = read(path);
  EXPECT_EQ(text.rfind("==============================================================\n  Halvex GDK v0.15.0", 0), 0u);
  EXPECT_NE(text.find("\nApplication: HeaderApp\nAuthor:      Ann <ann@x>\nWebsite:     w.example\n\nSystem Information:\n|  Date: "),
            std::string::npos) << text;
  EXPECT_NE(text.find("\n|  CPU: "), std::string::npos);
  EXPECT_NE(text.find("\n|  Instructions:"), std::string::npos);
  EXPECT_NE(text.find("\n|  Memory: "), std::string::npos);

  // Header lines go out at level 4: a warning-level log writes none.
  Log* quiet = kit.main()->getLogMgr()->get(kit.main()->getLogMgr()->create("quiet", 0));
  const std::string quietPath = path + ".quiet";
  // Header lines are written at info level, so a log set to warning writes none of them.
  ASSERT_TRUE(quiet->setup("Q", LL_WARNING, LM_FILE, quietPath.c_str(), "", "", ""));
  EXPECT_EQ(read(quietPath), "");
  std::remove(quietPath.c_str());
}

TEST_F(LogTest, RelativePathIsStoredAbsoluteAndShownByInfo) {
  const std::string dir = testing::scratchPath("cwd");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The relative path, with backslashes and "..", is resolved against the working directory at
  // setup. The directory is restored before ok is checked so a failed setup does not leave it
  // changed.
  const bool ok = log->setup("App", LL_INFO, LM_FILE, "sub\\..\\rel.log", "", "", "");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(ok);
  kit.clear();
  log->info(0);
  EXPECT_NE(kit.text().find("\n- Log id 0x3000001 'probe': \n  LogMode: LM_FILE  - LogLevel: LL_INFO\n"
                            "  Status: enabled - TimeStamp: disabled\n  File '" + dir + "/rel.log'\n"),
            std::string::npos)
      << kit.text();
  std::remove((dir + "/rel.log").c_str());
  rmdir(dir.c_str());
}

TEST_F(LogTest, PrefixAndIndentation) {
  setupFile(LL_INFO);
  EXPECT_FALSE(log->popIndent());
  log->setPrefix("|");
  log->pushIndent(2);
  log->msg(LL_INFO, "x\n");
  log->pushIndent(3);
  log->msg(LL_INFO, "y\n");
  log->clearPrefix();
  log->msg(LL_INFO, "z\n");
  EXPECT_TRUE(log->popIndent());
  EXPECT_TRUE(log->popIndent());
  EXPECT_FALSE(log->popIndent());
  log->msg(LL_INFO, "w\n");
  // Prefix "|" plus indent 2 gives "|  x". A further 3 makes 5 columns for y. After clearPrefix, z
  // keeps only the spaces, and two pops return w to none.
  EXPECT_EQ(body(), "|  x\n|     y\n     z\nw\n");
}

TEST_F(LogTest, IndentationThatWouldGoNegativeOrHugeIsRefusedAndChangesNothing) {
  setupFile(LL_INFO);
  log->setPrefix("|");
  EXPECT_FALSE(log->pushIndent(-2));  // from 0
  log->msg(LL_INFO, "a\n");
  ASSERT_TRUE(log->pushIndent(3));
  EXPECT_TRUE(log->pushIndent(-1));   // 2 left
  EXPECT_FALSE(log->pushIndent(-3));  // would be -1
  log->msg(LL_INFO, "b\n");
  EXPECT_FALSE(log->pushIndent(INT_MAX));
  EXPECT_FALSE(log->pushIndent(INT_MIN));
  EXPECT_FALSE(log->pushIndent(1023));  // 1025 columns
  EXPECT_TRUE(log->pushIndent(1022));   // 1024 columns
  EXPECT_TRUE(log->popIndent());
  log->msg(LL_INFO, "c\n");
  // Exactly the two accepted pushes are left to pop.
  EXPECT_TRUE(log->popIndent());
  log->msg(LL_INFO, "d\n");
  EXPECT_TRUE(log->popIndent());
  EXPECT_FALSE(log->popIndent());
  log->msg(LL_INFO, "e\n");
  // Each push is popped by its own amount: popping the 1022 leaves 2 for c, and popping the -1
  // gives back 3 for d. Refused pushes, such as one that would go below 0 or past 1024 columns,
  // put nothing on the stack.
  EXPECT_EQ(body(), "|a\n|  b\n|  c\n|   d\n|e\n");
}

TEST_F(LogTest, PausedLogsAndTimeStamps) {
  setupFile(LL_TRACE);
  EXPECT_TRUE(log->setPaused(true));
  EXPECT_FALSE(log->msg(LL_INFO, "paused\n"));
  EXPECT_TRUE(log->setPaused(false));
  log->setTimeStamp(true);
  log->msg(LL_INFO, "info\n");  // info lines carry no stamp
  log->msg(LL_WARNING, "warn\n");
  const std::string text = body();
  EXPECT_EQ(text.substr(0, 5), "info\n");
  EXPECT_EQ(text.substr(5, 1), "{");
  // Lines at info level carry no stamp. A warning line starts with a stamp in braces that ends in
  // "s}".
  EXPECT_NE(text.find("s}warn\n"), std::string::npos) << text;
  kit.clear();
  log->info(0);
  EXPECT_NE(kit.text().find("Status: enabled - TimeStamp: enabled"), std::string::npos);
}

// The sink is a plain function pointer with no context, so the text it receives is collected in a
// global.
std::string gConsoleText;
void captureConsole(const char* text) { gConsoleText += text; }

TEST_F(LogTest, ConsoleDestinationReceivesPrefixedLinesWithoutColour) {
  gConsoleText.clear();
  setLogConsoleSink(captureConsole);
  ASSERT_TRUE(log->setup("App", LL_INFO, LM_CONSOLE, "", "", "", ""));
  log->setPrefix(">");
  log->msg(LL_WARNING, "to console %s\n", "now");
  setLogConsoleSink(nullptr);
  // Once the sink is removed, console output is dropped instead of going anywhere else.
  log->msg(LL_WARNING, "dropped\n");
  EXPECT_EQ(gConsoleText, ">to console now\n");
}

TEST_F(LogTest, LinesFromSeveralThreadsNeverInterleave) {
  setupFile(LL_INFO);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i) log->msg(LL_INFO, "thread %d line %d end\n", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string text = body();
  std::size_t lines = 0, start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    ++lines;
    start = end + 1;
  }
  // 4 threads times 500 lines; every line must start with "thread " and end with " end", so no
  // line was split by another thread's output.
  EXPECT_EQ(lines, 2000u);
}

}  // namespace
}  // namespace Halvex
