// Timer's microbenchmarks: named series of timed runs with lazily cached statistics.
#include <SDL3/SDL.h>

#include <exception>
#include <new>

#include "core/report.h"
#include "log/log.h"
#include "timer/microbench_math.h"
#include "timer/timer.h"
#include "timer/timer_pimpl.h"

namespace Halvex {

namespace {
constexpr int kAllocationFailed = TMR_NO_MEMORY;
// Passed to benchClose, closes every bench at once.
constexpr int kAllBenches = -1;
}  // namespace

// Returns null for an id never created or already closed.
Microbench* Timer::PIMPL::findBench(int id) const {
  const auto it = benches.find(id);
  return it == benches.end() ? nullptr : it->second;
}

// Copies fresh statistics into the bench's cached fields. When the computation fails it returns
// false and leaves the cache as it was.
bool Timer::PIMPL::computeStats(Microbench& bench) {
  MicrobenchStats s;
  if (!detail::computeMicrobenchStats(bench.runs, s)) return false;
  bench.fastest = s.fastest;
  bench.slowest = s.slowest;
  bench.range = s.range;
  bench.average = s.average;
  bench.median = s.median;
  bench.variance = s.variance;
  bench.stddev = s.stddev;
  bench.statsCount = s.count;
  return true;
}

// Deletes every owned bench and empties both indexes; nextBenchId is kept, so closed ids are not
// handed out again.
void Timer::PIMPL::closeAllBenches() {
  for (auto& [id, bench] : benches) delete bench;
  benches.clear();
  benchIds.clear();
}

// A name already in use returns its existing id, and the new unit, metric and expected runs are
// ignored. Allocation failures return kAllocationFailed.
int Timer::benchCreate(const String& name, int expectedRuns, const String& unit, int metric) {
  PIMPL& p = *pimpl;
  if (const auto it = p.benchIds.find(name); it != p.benchIds.end()) return it->second;
  Microbench* bench = new (std::nothrow) Microbench();
  if (!bench) return kAllocationFailed;
  try {
    bench->name = name;
    bench->unit = unit;
  } catch (const std::exception&) {
    delete bench;
    return kAllocationFailed;
  }
  bench->metric = metric;
  // A negative expectation reserves nothing; one too large for the memory at
  // hand is only a hint, and the runs grow as they come.
  if (expectedRuns > 0 && static_cast<std::size_t>(expectedRuns) > bench->runs.capacity()) {
    try {
      bench->runs.reserve(static_cast<std::size_t>(expectedRuns));
    } catch (const std::exception&) {
    }
  }
  // The id is taken only after both maps hold the bench; on failure the bench entry is removed
  // again.
  const int id = p.nextBenchId;
  try {
    p.benches[id] = bench;
    p.benchIds[name] = id;
  } catch (const std::exception&) {
    p.benches.erase(id);
    delete bench;
    return kAllocationFailed;
  }
  ++p.nextBenchId;
  return id;
}

bool Timer::benchStart(int id) {
  Microbench* bench = pimpl->findBench(id);
  if (!bench) return false;
  // Last, so that nothing of the call itself is measured.
  bench->startCounter = SDL_GetPerformanceCounter();
  return true;
}

bool Timer::benchStop(int id, uint64_t operations) {
  // First, so that the lookup and the arithmetic stay outside the measured run.
  const uint64_t stopCounter = SDL_GetPerformanceCounter();
  Microbench* bench = pimpl->findBench(id);
  if (!bench) return false;
  // Turns the counter difference into milliseconds, which microbenchRunValue turns into the run's
  // value for the bench's metric.
  const double elapsedMs =
      detail::counterElapsedMs(bench->startCounter, stopCounter, SDL_GetPerformanceFrequency());
  bench->runs.push_back(detail::microbenchRunValue(bench->metric, elapsedMs, operations));
  return true;
}

bool Timer::benchStats(int id, MicrobenchStats& out) {
  Microbench* bench = pimpl->findBench(id);
  // Recomputes on every call, which refreshes the cache that benchInfo reads.
  if (!bench || !pimpl->computeStats(*bench)) return false;
  out = {bench->fastest, bench->slowest, bench->range,  bench->average,
         bench->median,  bench->variance, bench->stddev, bench->statsCount};
  return true;
}

bool Timer::benchInfo(int id) {
  Microbench* bench = pimpl->findBench(id);
  if (!bench) return false;
  // Statistics are cached: runs added since the last computation show only
  // after an explicit benchStats.
  if (bench->statsCount == 0) pimpl->computeStats(*bench);
  Log* log = kitLog();
  // Without a log there is nothing to print, yet the bench exists, so the call still succeeds.
  if (!log) return true;
  const char* unit = bench->unit.c_str();
  log->msg(LL_INFO, "- Bench id %#3x '%s' with %d runs:\n", static_cast<unsigned>(id),
           bench->name.c_str(), static_cast<int>(bench->statsCount));
  IndentScope indent(2);
  log->msg(LL_INFO, "Average %.6f %s - Fastest %.6f %s - Slowest %.6f %s\n", bench->average, unit,
           bench->fastest, unit, bench->slowest, unit);
  log->msg(LL_INFO, "Median %.6f %s - Range %.6f %s - StdDev %.6f %s - Variance %.6f %s\n",
           bench->median, unit, bench->range, unit, bench->stddev, unit, bench->variance, unit);
  return true;
}

bool Timer::benchClose(int id) {
  PIMPL& p = *pimpl;
  if (id == kAllBenches) {
    p.closeAllBenches();
    return true;
  }
  const auto it = p.benches.find(id);
  if (it == p.benches.end()) return false;
  // The name index is cleared through the bench's name before the bench is deleted.
  p.benchIds.erase(it->second->name);
  delete it->second;
  p.benches.erase(it);
  return true;
}

}  // namespace Halvex
