#pragma once
// Timer: the kit clock (milliseconds and nanoseconds since init), the frame-rate
// state of an application's loops, and the microbenchmarks with their HTML report.
#include <cstdint>

#include "core/base.h"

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
