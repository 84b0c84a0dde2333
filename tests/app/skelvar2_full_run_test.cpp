// One full-length run of the real Skelvar2 binary (about two to three minutes),
// in a scratch directory: exit status, every console line in order, each
// "Done." about ten seconds after its start line on the same line, the log file
// and the report.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "skelvar2_run_checks.h"

namespace Skelvar2 {
namespace {

using Clock = std::chrono::steady_clock;

TEST(Skelvar2FullRun, RealBinaryRunsTheWholeSequence) {
  ASSERT_TRUE(testing::fs::exists(SKELVAR2_BINARY)) << SKELVAR2_BINARY;
  testing::ScratchDirectory dir;
  std::FILE* pipe = popen(SKELVAR2_BINARY, "r");
  ASSERT_NE(pipe, nullptr);

  // Read as the program writes, noting when each start line and its "Done." arrive.
  const std::size_t generators = testing::generatorNames().size();
  std::vector<Clock::time_point> started(generators), done(generators);
  std::vector<bool> seenStart(generators, false), seenDone(generators, false);
  std::string console;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    console += static_cast<char>(c);
    line += static_cast<char>(c);
    for (std::size_t g = 0; g < generators; ++g) {
      const std::string start = testing::startLine(g);
      if (!seenStart[g] && line == start) {
        seenStart[g] = true;
        started[g] = Clock::now();
      } else if (seenStart[g] && !seenDone[g] && line == start + "Done.\n") {
        seenDone[g] = true;
        done[g] = Clock::now();
      }
    }
    if (c == '\n') line.clear();
  }
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(testing::maskVaryingParts(console), testing::expectedConsole(20, "10M", 3));
  for (std::size_t g = 0; g < generators; ++g) {
    ASSERT_TRUE(seenStart[g] && seenDone[g]) << testing::startLine(g);
    const double seconds = std::chrono::duration<double>(done[g] - started[g]).count();
    // Ten seconds of drawing; the reader may see the start line a little late.
    EXPECT_GE(seconds, 9.5) << testing::startLine(g);
    EXPECT_LT(seconds, 30.0) << testing::startLine(g);
  }
  testing::expectLogAndReport(dir.path(), console);
}

}  // namespace
}  // namespace Skelvar2
