/*
 * Runs one whole benchmark pass on the kit's Main: it sets up the default log, seeds the
 * generators, then does the throughput windows, the HTML report, the optional quality tests and
 * the JSON result, in that order. One run order drives everything, and a timer id is made per
 * order entry, so order[k], ids[k] and results.throughput[k] name the same generator. One
 * Progress, silent unless standard error is a terminal, serves both stages. Figures gather in a
 * local RunResults that is moved out only at the end.
 */
#include "skelvar2.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "core/main.h"
#include "generator_set.h"
#include "json_result.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "progress.h"
#include "throughput.h"
#include "tool/tool.h"

namespace Skelvar2 {

namespace {
using Halvex::LL_INFO;

constexpr const char* kRule = "---------------------------------------------------------\n";

// "10M" for whole millions, the plain number otherwise.
void formatIterations(char (&text)[32], uint64_t iterations) {
  // Zero is excluded so it prints "0" rather than "0M". For example, 10'000'000 gives "10M" and
  // 2'500'000 gives "2500000".
  if (iterations != 0 && iterations % 1'000'000 == 0)
    std::snprintf(text, sizeof text, "%" PRIu64 "M", iterations / 1'000'000);
  else
    std::snprintf(text, sizeof text, "%" PRIu64, iterations);
}

std::vector<int> runOrder(const RunSettings& settings) {
  // An explicit list is used as given, repeats included; otherwise every GeneratorId from 0 to
  // GEN_COUNT - 1 runs in order.
  if (!settings.generators.empty()) return settings.generators;
  std::vector<int> all;
  for (int g = 0; g < GEN_COUNT; ++g) all.push_back(g);
  return all;
}

// A relative path is taken inside the output folder, when there is one.
std::string insideOutputDir(const RunSettings& settings, const std::string& path) {
  // Empty paths and paths with a leading slash stay unchanged. "x.log" inside "out" becomes
  // "out/x.log", and no second slash is added when the folder already ends in one.
  if (settings.outputDir.empty() || path.empty() || path.front() == '/') return path;
  return settings.outputDir + (settings.outputDir.back() == '/' ? "" : "/") + path;
}

void runThroughput(Halvex::Log& log, Halvex::Tool& tool, Halvex::Timer& timer,
                   const std::vector<int>& order, const std::vector<int>& ids,
                   const RunSettings& settings, Progress& progress, RunResults& results) {
  log.msg(LL_INFO, "%s", kRule);
  log.msg(LL_INFO, "   Random Number Generator Benchmark (Throughput)\n");
  log.msg(LL_INFO, "%s", kRule);
  const double seconds = static_cast<double>(settings.windowNs) / 1e9;
  // %g prints a 10-second window as "10"; the unit is singular only for exactly one second.
  const char* unit = seconds == 1.0 ? "second" : "seconds";
  if (settings.repeat == 1)
    log.msg(LL_INFO, "Running each algorithm for approx %g %s...\n", seconds, unit);
  else
    log.msg(LL_INFO, "Running each algorithm %u times for approx %g %s each...\n",
            settings.repeat, seconds, unit);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int g = order[k];
    log.msg(LL_INFO, "%d. Benchmarking %s... ", static_cast<int>(k + 1), generatorName(g));
    GeneratorThroughput record{g, {}, {}};
    for (uint32_t run = 0; run < settings.repeat; ++run) {
      timer.benchStart(ids[k]);
      const WindowResult window = drawForWindow(static_cast<GeneratorId>(g), tool, timer,
                                                settings.windowNs, settings.batchSize, &progress);
      // The timer receives the window's own draw count, which is always a whole number of batches.
      timer.benchStop(ids[k], window.draws);
      record.runs.push_back({window.draws, window.elapsedNs});
    }
    log.msg(LL_INFO, "Done.\n");
    results.throughput.push_back(std::move(record));
  }
}

void runQualityTests(Halvex::Log& log, Halvex::Tool& tool, const std::vector<int>& order,
                     const RunSettings& settings, Progress& progress, RunResults& results) {
  const auto adapters = makeAdapters(tool);
  const uint64_t n = settings.iterations;
  const uint32_t runs = settings.runs;
  char iters[32];
  formatIterations(iters, n);

  log.msg(LL_INFO, "\n%s", kRule);
  log.msg(LL_INFO, "   Random Number Generator Quality Tests\n");
  log.msg(LL_INFO, "%s", kRule);

  // Runs one test over every generator in the run order and keeps its results.
  auto runTest = [&](int number, QualityTestResults test, const char* detail, auto measure) {
    // Prints, for example, "1. Monte Carlo Pi (2D) [20 runs x 10M iters]"; for the modulo test the
    // detail adds " (mod 3)".
    log.msg(LL_INFO, "\n%d. %s%s [%u runs x %s iters]\n", number, test.title, detail, runs, iters);
    // adapters is indexed by GeneratorId, so each order entry picks its own name and draw
    // functions.
    for (int g : order) test.generators.push_back({g, measure(adapters[g])});
    results.quality.push_back(std::move(test));
  };
  char modulus[32];
  std::snprintf(modulus, sizeof modulus, " (mod %u)", settings.modulus);

  runTest(1, {"pi", "Monte Carlo Pi (2D)", {}}, "", [&](const auto& generator) {
    return testPi(generator.name, generator.unit, n, runs, &progress);
  });
  runTest(2, {"sphere", "Monte Carlo Sphere Volume (3D)", {}}, "", [&](const auto& generator) {
    return testSphere(generator.name, generator.unit, n, runs, &progress);
  });
  runTest(3, {"bit_frequency", "Bit Frequency (Popcount)", {}}, "", [&](const auto& generator) {
    return testBitFrequency(generator.name, generator.word, n, runs, &progress);
  });
  runTest(4, {"modulo_bias", "Modulo Bias", {}}, modulus, [&](const auto& generator) {
    return testModuloBias(generator.name, generator.word, n, settings.modulus, runs, &progress);
  });
}
}  // namespace

int runBenchmark(const RunSettings& settings, RunResults* resultsOut) {
  Halvex::Main* main = Halvex::Main::Instance();
  if (!main) return 1;
  RunResults results;
  Halvex::Log* log = main->getLogMgr()->get(0);
  const std::string logPath = insideOutputDir(settings, settings.logPath);
  log->setup("Skelvar2", LL_INFO, Halvex::LM_FILE | Halvex::LM_STDOUT, logPath.c_str(), "", "", "");
  Halvex::Tool& tool = *main->getTool();
  Halvex::Timer& timer = *main->getTimer();
  timer.init(0);

  // Without a given seed, the calendar time in seconds, truncated to 32 bits, is used; either way
  // the seed is kept in the results.
  results.seed = settings.seedGiven ? settings.seed : static_cast<uint32_t>(std::time(nullptr));
  results.pcgStream = settings.pcgStream;
  seedGenerators(tool, results.seed, results.pcgStream);

  const std::vector<int> order = runOrder(settings);
  std::vector<int> ids;
  for (int g : order)
    ids.push_back(timer.benchCreate(generatorName(g), static_cast<int>(settings.repeat), "ops/s",
                                    Halvex::MB_THROUGHPUT));

  Progress progress = Progress::forTerminal();
  runThroughput(*log, tool, timer, order, ids, settings, progress, results);

  log->msg(LL_INFO, "Generating HTML speed report...\n");
  const Halvex::Vector<int> idList(ids.begin(), ids.end());
  results.reportWritten = timer.benchReport(idList, "Random Number Generator Speed Comparison",
                                            Halvex::String(settings.outputDir.c_str()));
  if (!results.reportWritten)
    log->msg(LL_INFO, "Error generating report.\n");
  else if (settings.outputDir.empty())
    log->msg(LL_INFO, "Success! Report saved to current directory.\n");
  else
    log->msg(LL_INFO, "Success! Report saved to %s.\n", settings.outputDir.c_str());
  // This relies on throughput holding one record per id in the same order, which runThroughput
  // keeps by pushing one record per order entry.
  for (std::size_t k = 0; k < ids.size(); ++k)
    timer.benchStats(ids[k], results.throughput[k].stats);

  if (settings.quality) runQualityTests(*log, tool, order, settings, progress, results);

  int status = 0;
  if (!settings.jsonPath.empty()) {
    if (writeJsonResult(settings.jsonPath, settings, results)) {
      log->msg(LL_INFO, "\nJSON result saved to: %s\n", settings.jsonPath.c_str());
    } else {
      log->msg(Halvex::LL_ERROR, "\nError: couldn't write the JSON result '%s'.\n",
               settings.jsonPath.c_str());
      // Only a failed JSON write sets status 1; a failed report is logged but leaves the status at
      // 0.
      status = 1;
    }
  }

  // The benchmarks are closed and the kit shut down before the results are handed over; with no
  // Main instance the function already returned 1 above.
  timer.benchClose(-1);
  Halvex::Main::Terminate();
  if (resultsOut) *resultsOut = std::move(results);
  return status;
}

}  // namespace Skelvar2
