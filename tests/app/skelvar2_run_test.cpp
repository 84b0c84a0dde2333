// A short pass of the whole program: the same sequence as the real run with a
// small window and few iterations, in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "core/main.h"
#include "skelvar2.h"
#include "skelvar2_run_checks.h"

namespace Skelvar2 {
namespace {

using testing::ScratchDirectory;
namespace fs = std::filesystem;

RunSettings shortSettings() {
  RunSettings settings;
  settings.windowNs = 20'000'000;
  settings.batchSize = 100'000;
  settings.iterations = 1'000'000;
  settings.runs = 2;
  settings.modulus = 5;
  return settings;
}

TEST(Skelvar2Run, ShortPassPrintsTheWholeSequenceOnConsoleAndLog) {
  Halvex::Main::Terminate();
  ScratchDirectory dir;
  const RunSettings settings = shortSettings();

  ::testing::internal::CaptureStdout();
  const int status = runBenchmark(settings);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Halvex::Main::Current(), nullptr) << "the pass shuts the kit down";

  // Standard output carries no header: it starts with the first rule.
  EXPECT_EQ(testing::maskVaryingParts(console), testing::expectedConsole(2, "1M", 5, true, "#"));

  testing::expectLogAndReport(dir.path(), console);
}

TEST(Skelvar2Run, FailedReportIsReportedAndTheQualityTestsStillRun) {
  Halvex::Main::Terminate();
  ScratchDirectory logDir;
  const fs::path logFile = logDir.path() / "Skelvar2.log";
  {
    // A current directory that no longer exists: no file can be created in it.
    ScratchDirectory doomed;
    fs::remove(doomed.path());
    RunSettings settings = shortSettings();
    const std::string logPath = logFile.string();
    settings.logPath = logPath.c_str();

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runBenchmark(settings), 0);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::maskVaryingParts(console), testing::expectedConsole(2, "1M", 5, false, "#"));
    testing::expectLogMirrorsConsole(logFile, console);
  }
}

// Standard error on a pseudo-terminal for the scope; everything written to it is
// collected by a reader thread, so the writer never blocks on a full buffer.
class TerminalStderr {
 public:
  TerminalStderr() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    savedStderr_ = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    reader_ = std::thread([this] {
      char buffer[256];
      for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
        text_.append(buffer, static_cast<std::size_t>(n));
        if (text_.ends_with(kEnd)) {
          text_.resize(text_.size() - kEnd.size());
          return;
        }
      }
    });
  }
  // Waits until everything written so far has been read, puts standard error
  // back and returns what reached the terminal.
  std::string finish() {
    if (savedStderr_ < 0) return text_;
    if (write(STDERR_FILENO, kEnd.data(), kEnd.size()) < 0) text_ += "(end marker lost)";
    reader_.join();
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
    savedStderr_ = -1;
    return text_;
  }
  ~TerminalStderr() {
    finish();
    if (master_ >= 0) close(master_);
  }
  bool active() const { return savedStderr_ >= 0; }

 private:
  inline static const std::string kEnd = "<end of test output>";
  int master_ = -1;
  int savedStderr_ = -1;
  std::thread reader_;
  std::string text_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(Skelvar2Run, ProgressGoesOnlyToATerminalStandardErrorAndIsErased) {
  Halvex::Main::Terminate();
  ScratchDirectory dir;
  TerminalStderr terminal;
  ASSERT_TRUE(terminal.active()) << "no pseudo-terminal available";

  ::testing::internal::CaptureStdout();
  runBenchmark(shortSettings());
  const std::string console = ::testing::internal::GetCapturedStdout();
  const std::string progress = terminal.finish();

  // Output and log are exactly those of a run without a terminal.
  EXPECT_EQ(testing::maskVaryingParts(console), testing::expectedConsole(2, "1M", 5, true, "#"));
  testing::expectLogAndReport(dir.path(), console);
  // Figures appeared and each of the 7 windows and 28 quality tests erased its own.
  EXPECT_NE(progress.find("[  0%]\b\b\b\b\b\b"), std::string::npos) << progress;
  EXPECT_EQ(occurrences(progress, "      \b\b\b\b\b\b"), 35u) << progress;
}

TEST(Skelvar2Run, JsonThatCannotBeWrittenIsReportedWithStatus1AfterAWholeRun) {
  Halvex::Main::Terminate();
  ScratchDirectory dir;
  RunSettings settings = shortSettings();
  settings.generators = {GEN_LCG};
  settings.quality = false;
  settings.jsonPath = "/proc/skelvar2-result.json";  // no file can be made there

  ::testing::internal::CaptureStdout();
  RunResults results;
  EXPECT_EQ(runBenchmark(settings, &results), 1);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(console.ends_with(
      "Success! Report saved to current directory.\n"
      "\33[31m\nError: couldn't write the JSON result '/proc/skelvar2-result.json'.\n\33[0m"
      "\n[Halvex] Info: GDK closed.\n"))
      << console;
  ASSERT_EQ(results.throughput.size(), 1u);
  EXPECT_EQ(results.throughput[0].runs.size(), 1u);
  EXPECT_TRUE(results.quality.empty());
  testing::expectLogAndReport(dir.path(), console);
}

}  // namespace
}  // namespace Skelvar2
