// Timer's frame loop: render pacing, fixed logic steps from an accumulator,
// frame counts and rates. Every time is in nanoseconds since init, so a loop
// can run on a clock of its own (beginFrameAt).
#include <SDL3/SDL_timer.h>

#include <cmath>

#include "core/main.h"
#include "timer/timer.h"
#include "timer/timer_pimpl.h"

namespace Halvex {

namespace {
constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kMillisecond = 1000000ull;

uint64_t interval(uint16_t rate) { return rate == 0 ? 0 : kSecond / rate; }

// Closes the per-second count when `now` has left the second that began at
// `secondStart`: the last-second figure becomes that second's count (0 when a
// whole second went by without a frame).
void rollSecond(uint64_t now, uint64_t& secondStart, uint32_t& thisSecond, uint32_t& lastSecond) {
  if (now - secondStart < kSecond) return;
  const uint64_t whole = (now - secondStart) / kSecond;
  lastSecond = whole == 1 ? thisSecond : 0;
  thisSecond = 0;
  secondStart += whole * kSecond;
}

// The largest accumulator whose share of `step` reads below 1 in float: near
// the end of a step the float quotient of two close values rounds up to 1.
uint64_t belowOneStep(uint64_t accumulator, uint64_t step) {
  if (step == 0) return 0;
  const float length = static_cast<float>(step);
  if (static_cast<float>(accumulator) < length) return accumulator;
  return static_cast<uint64_t>(std::nextafter(length, 0.0f));
}
}  // namespace

void Timer::PIMPL::resetFrameLoop() {
  frameStarted = false;
  lastFrameStart = 0;
  frameTime = 0;
  logicAccumulator = 0;
  nextFrameDue = 0;
  droppedLogicSteps = 0;
}

int Timer::PIMPL::startFrame(uint64_t now) {
  if (now < lastFrameStart) now = lastFrameStart;
  const uint64_t elapsed = frameStarted ? now - lastFrameStart : 0;
  frameTime = elapsed;
  lastFrameStart = now;

  // The render schedule: each frame is due one interval after the previous
  // one was, so waking late does not make the rate drift; a frame more than
  // an interval off (a stall, a rate change) starts the schedule again.
  const uint64_t renderInterval = interval(preferredRenderRate);
  if (renderInterval == 0) {
    nextFrameDue = now;
  } else if (!frameStarted || now >= nextFrameDue + renderInterval || now + renderInterval < nextFrameDue) {
    nextFrameDue = now + renderInterval;
  } else {
    nextFrameDue += renderInterval;
  }
  frameStarted = true;

  int steps = 1;
  const uint64_t step = interval(preferredLogicRate);
  if (step == 0) {
    logicAccumulator = 0;
  } else {
    logicAccumulator += elapsed;
    const uint64_t due = logicAccumulator / step;
    if (due > static_cast<uint64_t>(kMaxLogicStepsPerFrame)) {
      steps = kMaxLogicStepsPerFrame;
      droppedLogicSteps += due - static_cast<uint64_t>(kMaxLogicStepsPerFrame);
    } else {
      steps = static_cast<int>(due);
    }
    logicAccumulator %= step;
  }

  rollSecond(now, renderSecondStart, renderFramesThisSecond, renderFramesLastSecond);
  rollSecond(now, logicSecondStart, logicFramesThisSecond, logicFramesLastSecond);
  ++totalRenderFrames;
  ++renderFramesThisSecond;
  totalLogicFrames += static_cast<uint32_t>(steps);
  logicFramesThisSecond += static_cast<uint32_t>(steps);

  executionTime = static_cast<float>(static_cast<double>(now) / static_cast<double>(kSecond));
  tickMark = startTicks + 1 + now / kMillisecond;
  if (now > 0) {
    const double seconds = static_cast<double>(now) / static_cast<double>(kSecond);
    averageRenderRate = static_cast<float>(totalRenderFrames / seconds);
    averageLogicRate = static_cast<float>(totalLogicFrames / seconds);
  }
  return steps;
}

int Timer::beginFrame() { return beginFrameAt(getTicksNS()); }

int Timer::beginFrameAt(uint64_t nanoseconds) {
  PIMPL& p = *pimpl;
  if (!p.initialised) return 0;
  const int steps = p.startFrame(nanoseconds);
  // Sprites blend their positions by the share of a step the accumulator holds.
  Main* main = Main::Current();
  if (main && main->getTimer() == this) {
    main->resetFrameTime();
    main->addFrameTime(belowOneStep(p.logicAccumulator, interval(p.preferredLogicRate)));
  }
  return steps;
}

uint64_t Timer::getFrameWait(uint64_t nanoseconds) {
  const PIMPL& p = *pimpl;
  if (!p.initialised || !p.frameStarted || p.presentPaced || p.preferredRenderRate == 0) return 0;
  return p.nextFrameDue > nanoseconds ? p.nextFrameDue - nanoseconds : 0;
}

void Timer::endFrame() {
  const uint64_t wait = getFrameWait(getTicksNS());
  // SDL sleeps in short slices and spins only for the last fraction of a
  // millisecond, so a paced frame costs little processor time.
  if (wait > 0) SDL_DelayPrecise(wait);
}

void Timer::setPresentPaced(bool paced) { pimpl->presentPaced = paced; }
bool Timer::isPresentPaced() { return pimpl->presentPaced; }

double Timer::getFrameTime() { return static_cast<double>(pimpl->frameTime) / static_cast<double>(kSecond); }

double Timer::getLogicStep() {
  const uint64_t step = interval(pimpl->preferredLogicRate);
  return static_cast<double>(step == 0 ? pimpl->frameTime : step) / static_cast<double>(kSecond);
}

uint32_t Timer::getTotalRenderFrames() { return pimpl->totalRenderFrames; }
uint32_t Timer::getTotalLogicFrames() { return pimpl->totalLogicFrames; }
uint32_t Timer::getRenderFramesLastSecond() { return pimpl->renderFramesLastSecond; }
uint32_t Timer::getLogicFramesLastSecond() { return pimpl->logicFramesLastSecond; }
float Timer::getAverageRenderRate() { return pimpl->averageRenderRate; }
float Timer::getAverageLogicRate() { return pimpl->averageLogicRate; }
float Timer::getExecutionTime() { return pimpl->executionTime; }
uint64_t Timer::getDroppedLogicSteps() { return pimpl->droppedLogicSteps; }

}  // namespace Halvex
