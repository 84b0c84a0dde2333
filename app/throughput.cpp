#include "throughput.h"

#include <cstdlib>

#include "generators.h"
#include "progress.h"
#include "timer/timer.h"
#include "tool/tool.h"

namespace Skelvar2 {

volatile uint32_t drawSink = 0;

namespace {
// The draws go into this sink first and into drawSink once per window. It has
// a line of its own at a fixed address: on the stack, its place relative to a
// generator's table moved with every run of the program, and with it (through
// the processor's guess of which load waits for which store) the speed of the
// loop, by up to a quarter.
alignas(64) volatile uint32_t windowSink = 0;

// One instance per generator, so each inner loop holds its draw inline.
template <typename Draw>
WindowResult runWindow(Draw draw, Halvex::Timer& timer, uint64_t windowNs, uint64_t batchSize,
                       Progress* progress) {
  volatile uint32_t& sink = windowSink;
  sink = 0;
  uint64_t count = 0;
  const uint64_t start = timer.getTicksNS();
  uint64_t elapsed = 0;
  while ((elapsed = timer.getTicksNS() - start) < windowNs) {
    if (progress) progress->show(elapsed, windowNs);
    // Four draws per pass, so the count and the branch weigh less against a
    // draw of a few instructions.
#pragma GCC unroll 4
    for (uint64_t i = 0; i < batchSize; ++i) sink = sink ^ static_cast<uint32_t>(draw());
    count += batchSize;
  }
  drawSink = drawSink ^ sink;
  if (progress) progress->clear();
  return {count, elapsed};
}
}  // namespace

WindowResult drawForWindow(GeneratorId generator, Halvex::Tool& tool, Halvex::Timer& timer,
                           uint64_t windowNs, uint64_t batchSize, Progress* progress) {
  Halvex::Tool* t = &tool;
  switch (generator) {
    case GEN_STD_RAND:
      return runWindow([] { return std::rand(); }, timer, windowNs, batchSize, progress);
    case GEN_TOOL_MWC:
      return runWindow([t] { return t->randMWC(); }, timer, windowNs, batchSize, progress);
    case GEN_TOOL_WELL:
      return runWindow([t] { return t->randWELL(nullptr, nullptr); }, timer, windowNs, batchSize,
                       progress);
    case GEN_LCG:
      return runWindow([] { return lcgNext(); }, timer, windowNs, batchSize, progress);
    case GEN_PCG32:
      return runWindow([] { return pcg32Next(); }, timer, windowNs, batchSize, progress);
    case GEN_XOSHIRO256:
      return runWindow([] { return xoshiro256Next(); }, timer, windowNs, batchSize, progress);
    case GEN_XOROSHIRO128:
      return runWindow([] { return xoroshiro128Next(); }, timer, windowNs, batchSize, progress);
    default:
      return {0, 0};
  }
}

}  // namespace Skelvar2
