// Does Skelvar2's measured loop (drawForWindow in skelvar2_core, reaching the
// kit's generators across the library boundary) run as fast as a loop of the
// same draw compiled right here? And what does a quality test add per draw?
// Rates are draws per second of this thread's processor time, so time the
// thread spends descheduled on a busy machine does not count against either
// loop; the best of several interleaved windows is kept.
// Run: bench_app [window milliseconds, default 300] [rounds, default 5]
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/main.h"
#include "generator_set.h"
#include "generators.h"
#include "quality_tests.h"
#include "thread_clock.h"
#include "throughput.h"
#include "timer/timer.h"
#include "tool/tool.h"
#include "tool/tool_random_draw.h"

namespace {

using namespace Skelvar2;
using Halvex::Timer;

volatile uint32_t gGlobalSink = 0;

// Standalone state for the kit's two generators: plain globals of this file.
uint32_t gMwcTable[Halvex::toolrandom::kMwcLag];
uint32_t gMwcCarry = Halvex::toolrandom::kMwcInitialCarry;
uint32_t gMwcIndex = Halvex::toolrandom::kMwcLag - 1;
uint32_t gWellState[Halvex::toolrandom::kWellWords];
uint32_t gWellIndex = 0;

// How a standalone loop keeps its sink. Both are plain ways to write the loop,
// and the processor runs them at different speeds: the XOR chain through a
// global's fixed address is slower than through a stack slot.
enum SinkKind { SINK_GLOBAL, SINK_STACK };

// The same window and batches as the program, with the draw inlined here.
template <typename Draw>
WindowResult localWindow(SinkKind kind, Draw draw, Timer& timer, uint64_t windowNs,
                         uint64_t batchSize) {
  volatile uint32_t stackSink = 0;
  uint64_t count = 0;
  const uint64_t start = timer.getTicksNS();
  uint64_t elapsed = 0;
  while ((elapsed = timer.getTicksNS() - start) < windowNs) {
    // Unrolled as the program's loop is (see throughput.cpp).
    if (kind == SINK_GLOBAL) {
#pragma GCC unroll 4
      for (uint64_t i = 0; i < batchSize; ++i)
        gGlobalSink = gGlobalSink ^ static_cast<uint32_t>(draw());
    } else {
#pragma GCC unroll 4
      for (uint64_t i = 0; i < batchSize; ++i)
        stackSink = stackSink ^ static_cast<uint32_t>(draw());
    }
    count += batchSize;
  }
  gGlobalSink = gGlobalSink ^ stackSink;
  return {count, elapsed};
}

WindowResult standaloneWindow(SinkKind kind, int generator, Timer& timer, uint64_t windowNs,
                              uint64_t batch) {
  using namespace Halvex::toolrandom;
  switch (generator) {
    case GEN_STD_RAND:
      return localWindow(
          kind, [] { return std::rand(); }, timer, windowNs, batch);
    case GEN_TOOL_MWC:
      return localWindow(
          kind, [] { return mwcNext(gMwcTable, gMwcCarry, gMwcIndex); }, timer, windowNs, batch);
    case GEN_TOOL_WELL:
      return localWindow(
          kind, [] { return wellNext(gWellIndex, gWellState); }, timer, windowNs, batch);
    case GEN_LCG:
      return localWindow(
          kind, [] { return lcgNext(); }, timer, windowNs, batch);
    case GEN_PCG32:
      return localWindow(
          kind, [] { return pcg32Next(); }, timer, windowNs, batch);
    case GEN_XOSHIRO256:
      return localWindow(
          kind, [] { return xoshiro256Next(); }, timer, windowNs, batch);
    default:
      return localWindow(
          kind, [] { return xoroshiro128Next(); }, timer, windowNs, batch);
  }
}

// Draws per second of processor time of one window run.
template <typename Window>
double opsPerSecond(Window window) {
  const double start = threadSeconds();
  const WindowResult result = window();
  const double seconds = threadSeconds() - start;
  return seconds > 0 ? static_cast<double>(result.draws) / seconds : 0.0;
}

template <typename Run>
double bestNanosecondsPerDraw(uint64_t draws, int rounds, Run run) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const double start = threadSeconds();
    run();
    const double ns = (threadSeconds() - start) * 1e9 / static_cast<double>(draws);
    if (ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t windowMs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const uint64_t windowNs = windowMs * 1'000'000;
  constexpr uint64_t kBatch = 1'000'000;

  Halvex::Main* main = Halvex::Main::Instance();
  Halvex::Tool& tool = *main->getTool();
  Timer& timer = *main->getTimer();
  timer.init(0);
  seedGenerators(tool, 12345, 1);
  Halvex::toolrandom::seedTable(gMwcTable, Halvex::toolrandom::kMwcLag, 12345);
  Halvex::toolrandom::seedTable(gWellState, Halvex::toolrandom::kWellWords, 12345);

  // Best of several interleaved windows each: the order rotates per round so
  // no loop always runs first.
  double program[GEN_COUNT] = {};
  double globalSink[GEN_COUNT] = {};
  double stackSink[GEN_COUNT] = {};
  for (int r = 0; r < rounds; ++r) {
    for (int g = 0; g < GEN_COUNT; ++g) {
      for (int k = 0; k < 3; ++k) {
        double ops = 0;
        switch ((k + r) % 3) {
          case 0:
            ops = opsPerSecond([&] {
              return drawForWindow(static_cast<GeneratorId>(g), tool, timer, windowNs, kBatch);
            });
            if (ops > program[g]) program[g] = ops;
            break;
          case 1:
            ops = opsPerSecond(
                [&] { return standaloneWindow(SINK_GLOBAL, g, timer, windowNs, kBatch); });
            if (ops > globalSink[g]) globalSink[g] = ops;
            break;
          default:
            ops = opsPerSecond(
                [&] { return standaloneWindow(SINK_STACK, g, timer, windowNs, kBatch); });
            if (ops > stackSink[g]) stackSink[g] = ops;
        }
      }
    }
  }
  std::printf(
      "Measured loop, best of %d windows of %llu ms; ratio = program / faster local loop"
      " (goal >= 0.97)\n",
      rounds, static_cast<unsigned long long>(windowMs));
  std::printf("%-18s %14s %14s %14s %8s\n", "generator", "program Mops/s", "global sink",
              "stack sink", "ratio");
  for (int g = 0; g < GEN_COUNT; ++g) {
    const double best = globalSink[g] > stackSink[g] ? globalSink[g] : stackSink[g];
    std::printf("%-18s %14.1f %14.1f %14.1f %8.3f\n", generatorName(g), program[g] / 1e6,
                globalSink[g] / 1e6, stackSink[g] / 1e6, program[g] / best);
  }

  // Quality tests: nanoseconds per draw through the function objects, against
  // the bare draw of the measured loop.
  constexpr uint64_t kIterations = 2'000'000;
  const auto adapters = makeAdapters(tool);
  Halvex::Vector<uint64_t> counts(3, 0);
  std::printf("\nQuality tests, ns per draw (best of %d runs of %llu iterations)\n", rounds,
              static_cast<unsigned long long>(kIterations));
  std::printf("%-18s %8s %8s %8s %8s %8s %10s\n", "generator", "bare", "pi", "sphere", "bits",
              "mod 3", "worst/bare");
  for (int g = 0; g < GEN_COUNT; ++g) {
    const auto& a = adapters[g];
    const double bare = 1e9 / program[g];
    const double pi =
        bestNanosecondsPerDraw(2 * kIterations, rounds, [&] { piRunError(a.unit, kIterations); });
    const double sphere = bestNanosecondsPerDraw(3 * kIterations, rounds,
                                                 [&] { sphereRunError(a.unit, kIterations); });
    const double bits = bestNanosecondsPerDraw(kIterations, rounds,
                                               [&] { bitFrequencyRunDiff(a.word, kIterations); });
    const double mod = bestNanosecondsPerDraw(kIterations, rounds,
                                              [&] { moduloRunBias(a.word, kIterations, counts); });
    double worst = pi;
    for (double v : {sphere, bits, mod}) worst = v > worst ? v : worst;
    std::printf("%-18s %8.2f %8.2f %8.2f %8.2f %8.2f %10.1f\n", a.name, bare, pi, sphere, bits, mod,
                worst / bare);
  }
  std::printf("(sinks %u %u)\n", static_cast<unsigned>(drawSink),
              static_cast<unsigned>(gGlobalSink));

  timer.benchClose(-1);
  Halvex::Main::Terminate();
  return 0;
}
