/*
 * Implements Timer's lifetime, its clock and its text report. The constructor allocates the
 * private state and installs kitTicksForLog as the log's clock. init zeroes the counters and takes
 * SDL's millisecond and performance-counter readings as origins, which getTicks and getTicksNS
 * measure from. Before init the clock getters return 0 and the rate getters return -1. The
 * destructor warns about microbenchmarks still open, and the PIMPL destructor closes them through
 * closeAllBenches.
 */
#include "timer/timer.h"

#include <SDL3/SDL.h>

#include <new>

#include "core/main.h"
#include "core/report.h"
#include "log/console_sink.h"
#include "log/log.h"
#include "timer/clock_math.h"
#include "timer/timer_pimpl.h"

namespace Halvex {

namespace {
// Log time stamps read the timer of the kit that is alive at that moment.
unsigned long long kitTicksForLog() {
  // With no current Main, or no timer in it, log time stamps read 0.
  Main* main = Main::Current();
  Timer* timer = main ? main->getTimer() : nullptr;
  return timer ? timer->getTicks() : 0;
}

// This is the largest value the uint16_t rate fields hold, so the casts in the setters never
// truncate.
constexpr int kMaxRate = 65535;
}  // namespace

Timer::PIMPL::~PIMPL() { closeAllBenches(); }

Timer::Timer() : pimpl(new (std::nothrow) PIMPL()) { setLogClock(&kitTicksForLog); }

Timer::~Timer() {
  // pimpl is tested because the nothrow allocation in the constructor may have left it null.
  if (pimpl && !pimpl->benches.empty()) {
    kitMsg(LL_WARNING, "\n[Timer] Warning: your application has left %d microbenchmarks opened.\n",
           static_cast<int>(pimpl->benches.size()));
    Log* log = kitLog();
    // At debug level, mode 0 prints the full report, including each open microbenchmark.
    if (log && log->getLevel() >= LL_DEBUG) info(0);
  }
  // Only the kit's own timer owns the log clock; a private one leaves it alone.
  Main* main = Main::Current();
  if (main && main->getTimer() == this) setLogClock(nullptr);
  delete pimpl;
}

bool Timer::init(int mode) {
  PIMPL& p = *pimpl;
  if (mode == 1) {
    if (!p.initialised) return false;
  } else {
    p.preferredRenderRate = 0;
    p.preferredLogicRate = 0;
  }
  p.totalRenderFrames = 0;
  p.totalLogicFrames = 0;
  p.renderFramesLastSecond = 0;
  p.logicFramesLastSecond = 0;
  p.averageRenderRate = 0.0f;
  p.averageLogicRate = 0.0f;
  p.executionTime = 0.0f;
  p.renderFramesThisSecond = 0;
  p.logicFramesThisSecond = 0;
  p.renderSecondStart = 0;
  p.logicSecondStart = 0;
  // Clearing the frame loop makes the first beginFrame after a restart count as a first frame,
  // with an elapsed time of 0.
  p.resetFrameLoop();
  p.startTicks = SDL_GetTicks();
  p.startCounter = SDL_GetPerformanceCounter();
  // This matches startFrame's formula startTicks + 1 + now / 1 ms when now is 0.
  p.tickMark = p.startTicks + 1;
  p.initialised = true;
  return true;
}

uint64_t Timer::getTicks() {
  if (!pimpl->initialised) return 0;
  return SDL_GetTicks() - pimpl->startTicks;
}

uint64_t Timer::getTicksNS() {
  if (!pimpl->initialised) return 0;
  const uint64_t elapsed = SDL_GetPerformanceCounter() - pimpl->startCounter;
  // The performance-counter counts since init are converted with SDL's counter frequency, which
  // gives nanoseconds finer than getTicks.
  return detail::counterToNanoseconds(elapsed, SDL_GetPerformanceFrequency());
}

int Timer::getPreferredLogicRate() {
  return pimpl->initialised ? pimpl->preferredLogicRate : -1;
}

int Timer::getPreferredRenderRate() {
  return pimpl->initialised ? pimpl->preferredRenderRate : -1;
}

bool Timer::setPreferredLogicRate(int framesPerSecond) {
  // Example: 70000 returns false and leaves the earlier rate in place; 0 selects unlimited.
  if (framesPerSecond < 0 || framesPerSecond > kMaxRate) return false;
  pimpl->preferredLogicRate = static_cast<uint16_t>(framesPerSecond);
  return true;
}

bool Timer::setPreferredRenderRate(int framesPerSecond) {
  if (framesPerSecond < 0 || framesPerSecond > kMaxRate) return false;
  pimpl->preferredRenderRate = static_cast<uint16_t>(framesPerSecond);
  return true;
}

bool Timer::info(int mode) {
  Log* log = kitLog();
  if (!log) return true;
  const PIMPL& p = *pimpl;
  ReportScope report("Timer Interface");
  if (!p.initialised) {
    log->msg(LL_INFO, "- Timer is not initialized.\n");
    return true;
  }
  log->msg(LL_INFO, "- Execution time: %.2fs (%llu ticks)\n", static_cast<double>(p.executionTime),
           static_cast<unsigned long long>(p.tickMark));
  log->msg(LL_INFO, "- Total Logic Frames: %d - Total Render Frames: %d\n",
           static_cast<int>(p.totalLogicFrames), static_cast<int>(p.totalRenderFrames));
  // A preferred rate of 0 means unlimited, so only the measured figures are printed.
  if (p.preferredLogicRate != 0) {
    log->msg(LL_INFO, "- Logic Frame Rate: Preferred %d - Last second %d - Average %.2f\n",
             p.preferredLogicRate, static_cast<int>(p.logicFramesLastSecond),
             static_cast<double>(p.averageLogicRate));
  } else {
    log->msg(LL_INFO, "- Logic Frame Rate: Unlimited - Last second %d - Average %.2f\n",
             static_cast<int>(p.logicFramesLastSecond), static_cast<double>(p.averageLogicRate));
  }
  if (p.preferredRenderRate != 0) {
    log->msg(LL_INFO, "- Render Frame Rate: Preferred %d - Last second %d - Average %.2f\n",
             p.preferredRenderRate, static_cast<int>(p.renderFramesLastSecond),
             static_cast<double>(p.averageRenderRate));
  } else {
    log->msg(LL_INFO, "- Render Frame Rate: Unlimited - Last second %d - Average %.2f\n",
             static_cast<int>(p.renderFramesLastSecond), static_cast<double>(p.averageRenderRate));
  }
  log->msg(LL_INFO, "- Microbenchmarks: %d\n", static_cast<int>(p.benches.size()));
  // Mode -1 stops after the summary count.
  if (mode == -1) return true;
  for (const auto& [id, bench] : p.benches) {
    log->msg(LL_INFO, "\n");
    // Each microbenchmark's lines are indented by 2 only for this loop pass, inside the "Timer
    // Interface" report scope.
    IndentScope indent(2);
    benchInfo(id);
  }
  return true;
}

}  // namespace Halvex
