#pragma once
// Timer: the kit clock (milliseconds and nanoseconds since init), the frame loop
// of an application (render pacing, fixed logic steps, frame counts and rates),
// and the microbenchmarks with their HTML report.
//
// Threads: every call belongs to the main thread; getTicks (the log's time
// stamps) only reads what init wrote.
#include <cstdint>

#include "core/base.h"
#include "timer/timer_codes.h"

namespace Halvex {

// Microbenchmark metrics: how a run's value is computed.
enum MicrobenchMetric : int {
  MB_LATENCY = 0,     // elapsed milliseconds, lower is better
  MB_THROUGHPUT = 1,  // operations per second, higher is better
};

// Statistics of one microbenchmark, as benchStats returns them.
struct MicrobenchStats {
  double fastest;
  double slowest;
  double range;
  double average;
  double median;
  double variance;
  double stddev;
  uint64_t count;
};

class Timer final : public Base {
 public:
  Timer();
  // Warns about microbenchmarks left open and frees them.
  ~Timer();

  // Starts the clock. Mode 1 restarts it keeping the preferred rates (false when
  // never initialised); any other mode is a full reset.
  bool init(int mode);
  // Milliseconds since init; 0 before.
  uint64_t getTicks();
  // Nanoseconds since init; 0 before.
  uint64_t getTicksNS();
  // Preferred logic frames per second (0 unlimited); -1 before init.
  int getPreferredLogicRate();
  // Preferred render frames per second (0 unlimited); -1 before init.
  int getPreferredRenderRate();
  // Set the preferred rates (0 unlimited, at most 65535); false when out of range.
  // They may be set before init: init(1) keeps them, any other mode resets them.
  bool setPreferredLogicRate(int framesPerSecond);
  bool setPreferredRenderRate(int framesPerSecond);
  // Prints the timer report to the default log: -1 leaves out the microbenchmark
  // reports, any other mode prints them all. Always true.
  bool info(int mode) override;

  // ---- The frame loop ----
  // A game's loop calls beginFrame when a render frame starts, runs the logic
  // steps it returns (each getLogicStep seconds long), draws with
  // Main::getFrameInterpolation as the blend between the last two logic
  // states, presents, and calls endFrame, which sleeps until the next render
  // frame is due:
  //
  //   for (int steps = timer->beginFrame(); steps > 0; --steps) update(timer->getLogicStep());
  //   render(kit->getFrameInterpolation());
  //   screen->present();
  //   timer->endFrame();
  //
  // Logic runs at the preferred logic rate as a fixed step fed by an
  // accumulator of elapsed time; with the logic rate unlimited every render
  // frame runs one step as long as the frame. A stall never spirals: one render
  // frame runs at most kMaxLogicStepsPerFrame steps, and the rest of the
  // backlog is dropped, keeping only the fraction of a step already begun.
  static constexpr int kMaxLogicStepsPerFrame = 5;

  // Starts a render frame now (getTicksNS): counts it and its logic steps,
  // updates the last-second and average rates, the execution time and the tick
  // mark, and leaves the fraction of a logic step still pending in Main's frame
  // accumulator. Returns the logic steps due, 0 to kMaxLogicStepsPerFrame (1
  // every frame when the logic rate is unlimited). 0, counting nothing, before
  // init.
  int beginFrame();
  // The same at a given time, in nanoseconds since init: for loops on a clock
  // of their own (replays, tests). A time before the previous frame's counts
  // as no time passed.
  int beginFrameAt(uint64_t nanoseconds);
  // Ends a render frame: sleeps (it does not spin) until the next frame is due
  // at the preferred render rate. No wait with the rate unlimited, when
  // presentation paces the frames (setPresentPaced), or when the frame is late;
  // a frame more than one interval late restarts the schedule from now.
  void endFrame();
  // How long endFrame would wait at that time (nanoseconds since init).
  uint64_t getFrameWait(uint64_t nanoseconds);
  // True when presenting a frame waits for the display (vertical sync): the
  // render rate is then the display's, and endFrame adds no wait.
  void setPresentPaced(bool paced);
  bool isPresentPaced();

  // Seconds between the starts of the last two render frames; 0 until the
  // second frame. For games that do not use a fixed step.
  double getFrameTime();
  // Seconds of one logic step: 1 / the preferred logic rate, or the last frame
  // time when the logic rate is unlimited.
  double getLogicStep();
  // Frames counted since init, and in the last whole second.
  uint32_t getTotalRenderFrames();
  uint32_t getTotalLogicFrames();
  uint32_t getRenderFramesLastSecond();
  uint32_t getLogicFramesLastSecond();
  // Frames per second since init, at the last frame.
  float getAverageRenderRate();
  float getAverageLogicRate();
  // Seconds from init to the start of the last frame.
  float getExecutionTime();
  // Logic steps left out by the catch-up bound since init.
  uint64_t getDroppedLogicSteps();

  // Microbenchmarks. Ids start at 1 and are never reused.
  // Id of a new microbenchmark, or of the open one with that name (left unchanged);
  // -255 when the record cannot be allocated. `metric` is MB_LATENCY or MB_THROUGHPUT.
  int benchCreate(const String& name, int expectedRuns, const String& unit, int metric);
  // Marks the start of a run; false for a missing id.
  bool benchStart(int id);
  // Ends a run and records its value (operations per second, or elapsed
  // milliseconds under MB_LATENCY); false for a missing id.
  bool benchStop(int id, uint64_t operations);
  // Recomputes the statistics (sorting the runs) and copies them out; false for a
  // missing id or a microbenchmark without runs.
  bool benchStats(int id, MicrobenchStats& out);
  // Prints the cached statistics (computed first if never computed); false for a missing id.
  bool benchInfo(int id);
  // Closes one microbenchmark, or all of them with -1.
  bool benchClose(int id);
  // Writes the HTML comparison page of these microbenchmarks to the current
  // directory; the first open id is the baseline. True when the file was written.
  bool benchReport(const Vector<int>& ids, const String& title);
  // The same page written into `folder` (the current directory when empty).
  bool benchReport(const Vector<int>& ids, const String& title, const String& folder);

  class PIMPL;

 private:
  PIMPL* pimpl;
};

}  // namespace Halvex
