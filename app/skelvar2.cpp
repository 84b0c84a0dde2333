#include "skelvar2.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "core/main.h"
#include "generator_set.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "progress.h"
#include "quality_tests.h"
#include "throughput.h"
#include "timer/timer.h"
#include "tool/tool.h"

namespace Skelvar2 {

namespace {
using Halvex::LL_INFO;

constexpr const char* kRule = "---------------------------------------------------------\n";

// "10M" for whole millions, the plain number otherwise.
void formatIterations(char (&text)[32], uint64_t iterations) {
  if (iterations != 0 && iterations % 1'000'000 == 0)
    std::snprintf(text, sizeof text, "%" PRIu64 "M", iterations / 1'000'000);
  else
    std::snprintf(text, sizeof text, "%" PRIu64, iterations);
}

void runThroughput(Halvex::Log& log, Halvex::Tool& tool, Halvex::Timer& timer,
                   const int (&ids)[GEN_COUNT], const RunSettings& settings, Progress& progress) {
  log.msg(LL_INFO, "%s", kRule);
  log.msg(LL_INFO, "   Random Number Generator Benchmark (Throughput)\n");
  log.msg(LL_INFO, "%s", kRule);
  log.msg(LL_INFO, "Running each algorithm for approx 10 seconds...\n");
  for (int g = 0; g < GEN_COUNT; ++g) {
    log.msg(LL_INFO, "%d. Benchmarking %s... ", g + 1, generatorName(g));
    timer.benchStart(ids[g]);
    const WindowResult result = drawForWindow(static_cast<GeneratorId>(g), tool, timer,
                                              settings.windowNs, settings.batchSize, &progress);
    timer.benchStop(ids[g], result.draws);
    log.msg(LL_INFO, "Done.\n");
  }
}

void runQualityTests(Halvex::Log& log, Halvex::Tool& tool, const RunSettings& settings,
                     Progress& progress) {
  const auto adapters = makeAdapters(tool);
  const uint64_t n = settings.iterations;
  const uint32_t runs = settings.runs;
  char iters[32];
  formatIterations(iters, n);

  log.msg(LL_INFO, "\n%s", kRule);
  log.msg(LL_INFO, "   Random Number Generator Quality Tests\n");
  log.msg(LL_INFO, "%s", kRule);

  log.msg(LL_INFO, "\n1. Monte Carlo Pi (2D) [%u runs x %s iters]\n", runs, iters);
  for (const auto& g : adapters) testPi(g.name, g.unit, n, runs, &progress);
  log.msg(LL_INFO, "\n2. Monte Carlo Sphere Volume (3D) [%u runs x %s iters]\n", runs, iters);
  for (const auto& g : adapters) testSphere(g.name, g.unit, n, runs, &progress);
  log.msg(LL_INFO, "\n3. Bit Frequency (Popcount) [%u runs x %s iters]\n", runs, iters);
  for (const auto& g : adapters) testBitFrequency(g.name, g.word, n, runs, &progress);
  log.msg(LL_INFO, "\n4. Modulo Bias (mod %u) [%u runs x %s iters]\n", settings.modulus, runs,
          iters);
  for (const auto& g : adapters)
    testModuloBias(g.name, g.word, n, settings.modulus, runs, &progress);
}
}  // namespace

int runBenchmark(const RunSettings& settings) {
  Halvex::Main* main = Halvex::Main::Instance();
  if (!main) return 1;
  Halvex::Log* log = main->getLogMgr()->get(0);
  log->setup("Skelvar2", LL_INFO, Halvex::LM_FILE | Halvex::LM_STDOUT, settings.logPath, "", "",
             "");
  Halvex::Tool& tool = *main->getTool();
  Halvex::Timer& timer = *main->getTimer();
  timer.init(0);

  seedGenerators(tool, static_cast<uint32_t>(std::time(nullptr)), settings.pcgStream);

  int ids[GEN_COUNT];
  for (int g = 0; g < GEN_COUNT; ++g)
    ids[g] = timer.benchCreate(generatorName(g), 1, "ops/s", Halvex::MB_THROUGHPUT);

  Progress progress = Progress::forTerminal();
  runThroughput(*log, tool, timer, ids, settings, progress);

  log->msg(LL_INFO, "Generating HTML speed report...\n");
  const Halvex::Vector<int> idList(ids, ids + GEN_COUNT);
  if (timer.benchReport(idList, "Random Number Generator Speed Comparison"))
    log->msg(LL_INFO, "Success! Report saved to current directory.\n");
  else
    log->msg(LL_INFO, "Error generating report.\n");

  runQualityTests(*log, tool, settings, progress);

  timer.benchClose(-1);
  Halvex::Main::Terminate();
  return 0;
}

}  // namespace Skelvar2
