// Microbenchmarks: statistics, run values, ids and names, cached statistics.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "timer/microbench_math.h"
#include "timer/timer.h"

namespace Halvex {
namespace {

using testing::KitSession;

struct StatsCase {
  const char* label;
  std::vector<double> runs;
  double fastest, slowest, range, average, median, variance;
};

// Each case is traced by hand. For {10, 2, 9, 4, 0} the sorted runs are 0, 2, 4, 9, 10, so the
// median is 4 and the mean is 25 / 5 = 5. The squared deviations add up to 25 + 9 + 1 + 16 + 25 =
// 76, and 76 / 4 = 19. For an even count the median is the mean of the two middle runs, for
// example (2 + 3) / 2 = 2.5.
TEST(MicrobenchStats, ComputedOverSortedRuns) {
  const StatsCase cases[] = {
      {"single run", {5}, 5, 5, 0, 5, 5, 0},
      {"odd, unsorted", {3, 1, 2}, 1, 3, 2, 2, 2, 1},
      {"even", {1, 2, 3, 4}, 1, 4, 3, 2.5, 2.5, 5.0 / 3.0},
      {"even, unsorted", {4, 1, 3, 2}, 1, 4, 3, 2.5, 2.5, 5.0 / 3.0},
      {"odd, median is not the mean", {10, 2, 9, 4, 0}, 0, 10, 10, 5, 4, 19.0},
      {"two equal", {7, 7}, 7, 7, 0, 7, 7, 0},
  };
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The runs are copied into the kit's Vector because that is the type computeMicrobenchStats
    // takes, and the check at the end of the loop expects that copy to come back sorted.
    Vector<double> runs(c.runs.begin(), c.runs.end());
    MicrobenchStats s{};
    ASSERT_TRUE(detail::computeMicrobenchStats(runs, s));
    EXPECT_EQ(s.count, c.runs.size());
    EXPECT_DOUBLE_EQ(s.fastest, c.fastest);
    EXPECT_DOUBLE_EQ(s.slowest, c.slowest);
    EXPECT_DOUBLE_EQ(s.range, c.range);
    EXPECT_DOUBLE_EQ(s.average, c.average);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    // With a single run the n - 1 divisor would be 0, yet the first case expects a variance of 0,
    // so one run must not produce a division result.
    EXPECT_DOUBLE_EQ(s.variance, c.variance) << "sample variance, divisor n - 1";
    EXPECT_DOUBLE_EQ(s.stddev, std::sqrt(c.variance));
    EXPECT_TRUE(std::is_sorted(runs.begin(), runs.end())) << "runs are kept sorted";
  }
}

// EXPECT_EQ rather than EXPECT_DOUBLE_EQ: the two ones must survive exactly, giving 2 / 4 = 0.5.
TEST(MicrobenchStats, MeanIsACompensatedSum) {
  // A plain running sum loses both ones against 1e16 and yields 0.
  Vector<double> runs{1e16, 1.0, 1.0, -1e16};
  MicrobenchStats s{};
  ASSERT_TRUE(detail::computeMicrobenchStats(runs, s));
  EXPECT_EQ(s.average, 0.5);
}

TEST(MicrobenchStats, NoRunsNoStatistics) {
  Vector<double> runs;
  MicrobenchStats s{};
  // 99 is a sentinel: a false return must leave every field as the caller set it.
  s.count = 99;
  EXPECT_FALSE(detail::computeMicrobenchStats(runs, s));
  EXPECT_EQ(s.count, 99u) << "output untouched";
}

// A throughput is operations divided by elapsed seconds: 1,000,000 operations in 500 ms give 1e6 /
// 0.5 = 2e6. The elapsed time is floored at 1 µs, so 5 operations in 0.0001 ms give 5 / 1e-6 =
// 5e6, and 0 ms is floored the same way. Metric 7 gives 10 / 2 s = 5.
TEST(MicrobenchRunValue, ThroughputOrLatency) {
  struct Case {
    int metric;
    double elapsedMs;
    uint64_t operations;
    double expected;
  } const cases[] = {
      {MB_THROUGHPUT, 500.0, 1'000'000, 2'000'000.0},
      {MB_THROUGHPUT, 0.0001, 5, 5e6},   // below 1 µs: counted as 1 µs
      {MB_THROUGHPUT, 0.0, 3, 3e6},
      {7, 2000.0, 10, 5.0},              // any nonzero metric is a throughput
      {MB_LATENCY, 12.5, 999, 12.5},     // operations ignored
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(detail::microbenchRunValue(c.metric, c.elapsedMs, c.operations), c.expected)
        << "metric " << c.metric << ", " << c.elapsedMs << " ms";
  }
  // The arguments are start count, stop count and counts per second. 500 counts at 1000 per second
  // are 0.5 s, that is 500 ms. 3 counts at 1 MHz are 3 µs, that is 0.003 ms.
  EXPECT_DOUBLE_EQ(detail::counterElapsedMs(1000, 1500, 1000), 500.0);
  EXPECT_DOUBLE_EQ(detail::counterElapsedMs(0, 3, 1'000'000), 0.003);
}

// Google Test builds a new fixture, and so a new KitSession, for every test, which is why each
// test can expect bench ids to start at 1.
class MicrobenchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer = kit.main()->getTimer();
    // The timer must be initialised before any bench call, so a failure here stops the test.
    ASSERT_TRUE(timer->init(0));
  }
  // The stats of a bench as benchStats reports them.
  MicrobenchStats statsOf(int id) {
    MicrobenchStats s{};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // On failure the zeroed stats are returned and the failure stays recorded.
    EXPECT_TRUE(timer->benchStats(id, s));
    return s;
  }

  // kit.text() is the log written during the test and kit.clear() empties it; the tests compare
  // against these.
  KitSession kit;
  Timer* timer = nullptr;
};

// Ids count up from 1 and are never handed out again: after closing 2 and closing everything with
// -1, the next bench still gets 5. The second argument, here 0, 4 or -3, does not affect the id.
// Closing with -1 succeeds even when nothing is open, while 0 is an ordinary, nonexistent id.
TEST_F(MicrobenchTest, IdsCountUpAndAreNeverReused) {
  EXPECT_EQ(timer->benchCreate("a", 0, "ms", MB_LATENCY), 1);
  EXPECT_EQ(timer->benchCreate("b", 4, "ms", MB_LATENCY), 2);
  EXPECT_EQ(timer->benchCreate("c", -3, "ms", MB_LATENCY), 3);
  EXPECT_TRUE(timer->benchClose(2));
  EXPECT_FALSE(timer->benchClose(2));
  EXPECT_EQ(timer->benchCreate("b", 0, "ms", MB_LATENCY), 4) << "a closed name is free again";
  EXPECT_TRUE(timer->benchClose(-1));
  EXPECT_TRUE(timer->benchClose(-1)) << "also with nothing open";
  EXPECT_EQ(timer->benchCreate("a", 0, "ms", MB_LATENCY), 5);
  EXPECT_FALSE(timer->benchClose(0)) << "0 is not 'all'";
  EXPECT_FALSE(timer->benchClose(1));

  // The ids tried are 0, never valid; 1 and 2, closed; 6, never issued; and -1, which means all
  // only for benchClose. Each operation on them returns false and logs nothing.
  for (int missing : {0, 1, 2, 6, -1}) {
    MicrobenchStats s{};
    EXPECT_FALSE(timer->benchStart(missing));
    EXPECT_FALSE(timer->benchStop(missing, 1));
    EXPECT_FALSE(timer->benchStats(missing, s));
    EXPECT_FALSE(timer->benchInfo(missing));
  }
  EXPECT_EQ(kit.text(), "") << "missing ids are not reported";
}

TEST_F(MicrobenchTest, OpenNameReturnsTheExistingBenchUnchanged) {
  const int id = timer->benchCreate("gen", 1, "ops/s", MB_THROUGHPUT);
  // A create under a name that is still open returns that bench's id and ignores the new
  // arguments. The next create gets id + 1, which shows the duplicate used up no id.
  EXPECT_EQ(timer->benchCreate("gen", 10, "ms", MB_LATENCY), id);
  EXPECT_EQ(timer->benchCreate("other", 0, "ms", MB_LATENCY), id + 1);

  timer->benchStart(id);
  SDL_Delay(2);
  timer->benchStop(id, 1000);
  const MicrobenchStats s = statsOf(id);
  // 1000 operations over at least 2 ms are at most 1000 / 0.002 s = 500,000 per second, below the
  // 1e6 bound.
  EXPECT_LT(s.average, 1e6) << "still a throughput (1000 ops in over 2 ms), not milliseconds";
  EXPECT_GT(s.average, 1.0);
  kit.clear();
  timer->benchInfo(id);
  // The unit from the first create, ops/s, is still the one printed.
  EXPECT_NE(kit.text().find(" ops/s - Fastest "), std::string::npos) << kit.text();
}

// The measured interval lies between the inner and outer tick pairs, so the value is bounded by
// operations over each interval. 1e15 is 1e6 operations times 1e9 ns per second. The slack factor
// absorbs rounding in the division.
TEST_F(MicrobenchTest, ThroughputIsOperationsOverTheMeasuredTime) {
  const int id = timer->benchCreate("throughput", 1, "ops/s", MB_THROUGHPUT);
  const uint64_t outerStart = timer->getTicksNS();
  timer->benchStart(id);
  const uint64_t innerStart = timer->getTicksNS();
  SDL_Delay(20);
  const uint64_t innerStop = timer->getTicksNS();
  timer->benchStop(id, 1'000'000);
  const uint64_t outerStop = timer->getTicksNS();

  const double value = statsOf(id).average;
  const double slack = 1.0 + 1e-6;
  EXPECT_LE(value, 1e15 / static_cast<double>(innerStop - innerStart) * slack);
  EXPECT_GE(value, 1e15 / static_cast<double>(outerStop - outerStart) / slack);
}

// Latency is the interval in milliseconds, so the nanosecond tick differences are divided by 1e6.
// A tolerance of 1e-6 ms absorbs rounding. The huge operation count must have no effect.
TEST_F(MicrobenchTest, LatencyIsTheMeasuredMillisecondsAndIgnoresOperations) {
  const int id = timer->benchCreate("latency", 0, "ms", MB_LATENCY);
  const uint64_t outerStart = timer->getTicksNS();
  timer->benchStart(id);
  const uint64_t innerStart = timer->getTicksNS();
  SDL_Delay(20);
  const uint64_t innerStop = timer->getTicksNS();
  timer->benchStop(id, 123456789);
  const uint64_t outerStop = timer->getTicksNS();

  const double value = statsOf(id).average;
  EXPECT_GE(value, static_cast<double>(innerStop - innerStart) / 1e6 - 1e-6);
  EXPECT_LE(value, static_cast<double>(outerStop - outerStart) / 1e6 + 1e-6);
}

// benchStop does not reset the start point, so the second run covers both delays, about 15 ms,
// against about 5 ms for the first. The gap is therefore at least the 10 ms delay, with 1 ms of
// leeway.
TEST_F(MicrobenchTest, StopsMeasureFromTheLastStart) {
  const int id = timer->benchCreate("twice", 0, "ms", MB_LATENCY);
  timer->benchStart(id);
  SDL_Delay(5);
  timer->benchStop(id, 0);
  SDL_Delay(10);
  timer->benchStop(id, 0);  // no new start: measured from the same one
  const MicrobenchStats s = statsOf(id);
  EXPECT_GE(s.slowest - s.fastest, 9.0);

  // Without any start the run counts from counter value 0.
  const int never = timer->benchCreate("never started", 0, "ms", MB_LATENCY);
  // The counter is read before the stop, so a run measured from counter value 0 can be no shorter
  // than this value in milliseconds.
  const double sinceCounterZero = static_cast<double>(SDL_GetPerformanceCounter()) /
                                  static_cast<double>(SDL_GetPerformanceFrequency()) * 1000.0;
  timer->benchStop(never, 0);
  EXPECT_GE(statsOf(never).average, sinceCounterZero);
}

TEST_F(MicrobenchTest, StatsOverRealRunsAreConsistent) {
  const int id = timer->benchCreate("runs", 3, "ms", MB_LATENCY);
  // The delays are given out of order, so the statistics must not depend on the order in which
  // runs arrive.
  for (int delay : {6, 1, 3}) {
    timer->benchStart(id);
    SDL_Delay(delay);
    timer->benchStop(id, 0);
  }
  const MicrobenchStats s = statsOf(id);
  EXPECT_EQ(s.count, 3u);
  EXPECT_GE(s.fastest, 1.0);
  EXPECT_GE(s.slowest, 6.0);
  EXPECT_LE(s.fastest, s.median);
  EXPECT_LE(s.median, s.slowest);
  EXPECT_DOUBLE_EQ(s.range, s.slowest - s.fastest);
  EXPECT_DOUBLE_EQ(s.stddev, std::sqrt(s.variance));
  EXPECT_GT(s.variance, 0.0);
}

// With no runs benchStats fails, yet benchInfo still succeeds. It prints the id in hex and zeros
// for every statistic, in the bench's own unit.
TEST_F(MicrobenchTest, InfoPrintsZerosWithoutRunsAndStatsFail) {
  const int id = timer->benchCreate("empty", 0, "us", MB_LATENCY);
  MicrobenchStats s{};
  EXPECT_FALSE(timer->benchStats(id, s));
  EXPECT_TRUE(timer->benchInfo(id));
  EXPECT_EQ(kit.text(),
            "- Bench id 0x1 'empty' with 0 runs:\n"
            "  Average 0.000000 us - Fastest 0.000000 us - Slowest 0.000000 us\n"
            "  Median 0.000000 us - Range 0.000000 us - StdDev 0.000000 us - Variance 0.000000 us\n");
}

// benchInfo computes the statistics only when none are cached yet. A later stop does not refresh
// them, but benchStats recomputes them and updates what benchInfo shows.
TEST_F(MicrobenchTest, InfoShowsCachedStatisticsUntilStatsRecomputes) {
  const int id = timer->benchCreate("cached", 0, "ms", MB_LATENCY);
  timer->benchStart(id);
  timer->benchStop(id, 0);
  timer->benchInfo(id);  // first computation: one run
  const std::string first = kit.text();
  EXPECT_NE(first.find("'cached' with 1 runs:"), std::string::npos) << first;

  timer->benchStart(id);
  SDL_Delay(5);
  timer->benchStop(id, 0);
  kit.clear();
  timer->benchInfo(id);
  EXPECT_EQ(kit.text(), first) << "runs added since are not shown yet";

  EXPECT_EQ(statsOf(id).count, 2u);
  kit.clear();
  timer->benchInfo(id);
  EXPECT_NE(kit.text().find("'cached' with 2 runs:"), std::string::npos) << kit.text();
}

// Closing frees only the name of the closed bench. Re-creating the open b returns b, while the
// freed a gets a new id, b + 1, rather than its old one.
TEST_F(MicrobenchTest, ClosingFreesTheName) {
  const int a = timer->benchCreate("a", 0, "ms", MB_LATENCY);
  const int b = timer->benchCreate("b", 0, "ms", MB_LATENCY);
  EXPECT_TRUE(timer->benchClose(a));
  EXPECT_TRUE(timer->benchInfo(b));
  EXPECT_FALSE(timer->benchInfo(a));
  EXPECT_EQ(timer->benchCreate("b", 0, "ms", MB_LATENCY), b) << "b is still open";
  EXPECT_EQ(timer->benchCreate("a", 0, "ms", MB_LATENCY), b + 1);
}

}  // namespace
}  // namespace Halvex
