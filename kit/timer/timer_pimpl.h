#pragma once
// Timer's private state: the clock origin, the frame-rate bookkeeping and the
// open microbenchmarks.
#include <cstdint>

#include "timer/timer.h"

namespace Halvex {

// One open microbenchmark: its runs and the statistics cached at the last
// computation (statsCount 0: never computed, every statistic 0).
struct Microbench : public CMemAllocator {
  String name;
  uint64_t startCounter = 0;
  Vector<double> runs;
  double fastest = 0.0;
  double slowest = 0.0;
  double range = 0.0;
  double average = 0.0;
  double median = 0.0;
  double variance = 0.0;
  double stddev = 0.0;
  uint64_t statsCount = 0;
  String unit = "ms";
  int32_t metric = MB_LATENCY;
};

class Timer::PIMPL : public PIMPL_B {
 public:
  ~PIMPL() override;

  Microbench* findBench(int id) const;
  // Recomputes a record's statistics from its runs; false without runs.
  bool computeStats(Microbench& bench);
  void closeAllBenches();

  bool initialised = false;
  uint64_t tickMark = 0;
  uint64_t startTicks = 0;
  uint64_t startCounter = 0;
  uint32_t totalRenderFrames = 0;
  uint32_t totalLogicFrames = 0;
  uint16_t preferredRenderRate = 0;
  uint16_t preferredLogicRate = 0;
  uint32_t renderFramesLastSecond = 0;
  uint32_t logicFramesLastSecond = 0;
  float averageRenderRate = 0.0f;
  float averageLogicRate = 0.0f;
  float executionTime = 0.0f;
  // Per-second frame measurement: frames counted in the current second and the
  // tick at which that second began, for the render and the logic loop.
  uint32_t renderFramesThisSecond = 0;
  uint32_t logicFramesThisSecond = 0;
  uint64_t renderSecondStart = 0;
  uint64_t logicSecondStart = 0;
  // The frame loop (nanoseconds since init): when the last render frame began,
  // the time between the last two, the logic time not yet run as steps, when
  // the next render frame is due, and the steps the catch-up bound dropped.
  bool frameStarted = false;
  bool presentPaced = false;
  uint64_t lastFrameStart = 0;
  uint64_t frameTime = 0;
  uint64_t logicAccumulator = 0;
  uint64_t nextFrameDue = 0;
  uint64_t droppedLogicSteps = 0;

  // Forgets every frame of the loop (init).
  void resetFrameLoop();
  // Runs the frame bookkeeping at `now`; the logic steps due.
  int startFrame(uint64_t now);

  // Ordered by id, which is creation order: the report lists them that way.
  Map<int32_t, Microbench*> benches;
  HashMap<String, int32_t, StringHash> benchIds;
  int32_t nextBenchId = 1;
};

}  // namespace Halvex
