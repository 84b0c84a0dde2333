#pragma once
// The arithmetic of microbenchmarks, apart from the clock so it can be checked
// with chosen numbers: the value of one run and the statistics over the runs.
#include <cstdint>

#include "core/stl_allocator.h"
#include "timer/timer.h"

namespace Halvex::detail {

// Value of one run: elapsed milliseconds under MB_LATENCY (operations ignored),
// otherwise operations per second, the elapsed time counted as at least 1 µs.
double microbenchRunValue(int metric, double elapsedMs, uint64_t operations);

// Elapsed milliseconds between two performance-counter readings.
double counterElapsedMs(uint64_t startCounter, uint64_t stopCounter, uint64_t frequency);

// Statistics over `runs`, which are sorted ascending in place. False (and `out`
// untouched) when there are no runs.
bool computeMicrobenchStats(Vector<double>& runs, MicrobenchStats& out);

}  // namespace Halvex::detail
