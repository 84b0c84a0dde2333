/*
 * Runs the four statistical tests by handing each per-run metric function to repeatRuns, which
 * collects one metric per run, drives the optional progress figure and summarises the runs. Each
 * test function then prints one log line with the summary. Draws come through the UnitDraw and
 * WordDraw function objects, so every run continues the generator's sequence rather than
 * restarting it. The modulo test shares one counts vector across its runs, and each run clears it
 * first.
 */
#include "quality_tests.h"

#include <bit>
#include <cmath>

#include "core/report.h"
#include "log/log.h"
#include "progress.h"

namespace Skelvar2 {

namespace {
constexpr double kPi = 3.141592653589793;

// Runs `runMetric` `runs` times, keeping one metric per run.
template <typename RunMetric>
QualityResult repeatRuns(uint32_t runs, Progress* progress, RunMetric runMetric) {
  QualityResult result;
  result.metrics.reserve(runs);
  for (uint32_t run = 0; run < runs; ++run) {
    // Shows the runs started so far, so with 20 runs the figure steps 0, 5, ... 95 and is cleared
    // without ever showing 100.
    if (progress) progress->show(run, runs);
    result.metrics.push_back(runMetric());
  }
  if (progress) progress->clear();
  result.summary = summarise(result.metrics);
  return result;
}
}  // namespace

RunSummary summarise(const Halvex::Vector<double>& metrics) {
  if (metrics.empty()) return {0.0, 0.0};
  const double count = static_cast<double>(metrics.size());
  double sum = 0.0;
  for (double m : metrics) sum += m;
  const double mean = sum / count;
  double squares = 0.0;
  for (double m : metrics) squares += (m - mean) * (m - mean);
  // Population form: divides by the count, not count - 1. For metrics {1, 3} the mean is 2,
  // squares sum to 2, and the stddev is sqrt(2 / 2) = 1.
  return {mean, std::sqrt(squares / count)};
}

double piRunError(const UnitDraw& draw, uint64_t iterations) {
  uint64_t hits = 0;
  for (uint64_t i = 0; i < iterations; ++i) {
    const double x = draw();
    const double y = draw();
    if (x * x + y * y <= 1.0) ++hits;
  }
  // Four times the share of hits estimates pi. For example, 785 hits of 1000 gives 3.140, an error
  // of about 0.0016.
  return std::fabs(static_cast<double>(hits) * 4.0 / static_cast<double>(iterations) - kPi);
}

double sphereRunError(const UnitDraw& draw, uint64_t iterations) {
  uint64_t hits = 0;
  for (uint64_t i = 0; i < iterations; ++i) {
    const double a = draw();
    const double b = draw();
    const double c = draw();
    if ((b * b + a * a) + c * c <= 1.0) ++hits;
  }
  // An eighth of the unit ball has volume pi/6, so six times the hit share estimates pi. For
  // example, 524 of 1000 gives 3.144.
  return std::fabs(static_cast<double>(hits) * 6.0 / static_cast<double>(iterations) - kPi);
}

double bitFrequencyRunDiff(const WordDraw& draw, uint64_t iterations) {
  uint64_t ones = 0;
  for (uint64_t i = 0; i < iterations; ++i) ones += static_cast<uint64_t>(std::popcount(draw()));
  // A 32-bit word has 16 one-bits on average. With 1000 draws the expected total is 16000; 16100
  // ones gives 100 / 16000 = 0.625 percent.
  const double expected = 16.0 * static_cast<double>(iterations);
  return std::fabs(static_cast<double>(ones) - expected) / expected * 100.0;
}

double moduloRunBias(const WordDraw& draw, uint64_t iterations, Halvex::Vector<uint64_t>& counts) {
  const uint32_t modulus = static_cast<uint32_t>(counts.size());
  for (uint64_t& c : counts) c = 0;
  for (uint64_t i = 0; i < iterations; ++i) ++counts[draw() % modulus];
  const double expected = static_cast<double>(iterations) / static_cast<double>(modulus);
  double deviation = 0.0;
  for (uint64_t c : counts) {
    const double d = std::fabs(static_cast<double>(c) - expected);
    if (d > deviation) deviation = d;
  }
  // Only the worst residue counts. With 3000 draws mod 3, counts of 1030, 980 and 990 give 30 /
  // 1000 = 3 percent.
  return deviation / expected * 100.0;
}

QualityResult testPi(const char* name, const UnitDraw& draw, uint64_t iterations, uint32_t runs,
                     Progress* progress) {
  const QualityResult r = repeatRuns(runs, progress, [&] { return piRunError(draw, iterations); });
  Halvex::kitMsg(Halvex::LL_INFO, "  %s: Avg Error = %.8f (StdDev: %.8f)\n", name, r.summary.mean,
                 r.summary.stddev);
  return r;
}

QualityResult testSphere(const char* name, const UnitDraw& draw, uint64_t iterations, uint32_t runs,
                         Progress* progress) {
  const QualityResult r =
      repeatRuns(runs, progress, [&] { return sphereRunError(draw, iterations); });
  Halvex::kitMsg(Halvex::LL_INFO, "  %s: Avg Error (3D) = %.8f (StdDev: %.8f)\n", name,
                 r.summary.mean, r.summary.stddev);
  return r;
}

QualityResult testBitFrequency(const char* name, const WordDraw& draw, uint64_t iterations,
                               uint32_t runs, Progress* progress) {
  const QualityResult r =
      repeatRuns(runs, progress, [&] { return bitFrequencyRunDiff(draw, iterations); });
  Halvex::kitMsg(Halvex::LL_INFO, "  %s: Avg Bit Freq Diff = %.6f%% (StdDev: %.6f)\n", name,
                 r.summary.mean, r.summary.stddev);
  return r;
}

QualityResult testModuloBias(const char* name, const WordDraw& draw, uint64_t iterations,
                             uint32_t modulus, uint32_t runs, Progress* progress) {
  // One counts vector serves every run and is sized to the modulus; moduloRunBias takes m from its
  // size and zeroes it each run.
  Halvex::Vector<uint64_t> counts(modulus, 0);
  const QualityResult r =
      repeatRuns(runs, progress, [&] { return moduloRunBias(draw, iterations, counts); });
  Halvex::kitMsg(Halvex::LL_INFO, "  %s: Avg Max Mod Bias (mod %u) = %.6f%% (StdDev: %.6f)\n", name,
                 modulus, r.summary.mean, r.summary.stddev);
  return r;
}

}  // namespace Skelvar2
