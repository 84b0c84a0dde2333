// How well does the kit's loop keep time? An empty game runs under GameLoop on
// the offscreen driver (software renderer, no vertical sync) with a preferred
// render rate of 60 and a logic rate of 30. It prints:
// - the median and 99th-percentile interval between render frames, as a ratio
//   to 1/60 s (goal: median within 1 %);
// - the logic steps per second over the run (goal: exactly 30);
// - this thread's processor time per frame as a share of the frame interval
//   (goal: below 20 %: the loop sleeps rather than spins).
// Run: bench_frame_pacing [seconds, default 10]
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "input/game_loop.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "thread_clock.h"
#include "timer/timer.h"

namespace {

using namespace Halvex;

constexpr int kRenderRate = 60;
constexpr int kLogicRate = 30;

class EmptyGame : public Game {
 public:
  EmptyGame(GameLoop& loop, Timer& timer, double seconds) : loop_(loop), timer_(timer), seconds_(seconds) {
    frameStarts.reserve(static_cast<size_t>(seconds * kRenderRate * 2) + 16);
  }
  void update(double) override { ++steps; }
  void render(float) override {
    const uint64_t now = timer_.getTicksNS();
    if (frameStarts.empty()) {
      firstFrame = now;
      firstSteps = steps;
      cpuAtFirst = threadSeconds();
    }
    frameStarts.push_back(now);
    if (static_cast<double>(now - firstFrame) >= seconds_ * 1e9) loop_.stop();
  }

  std::vector<uint64_t> frameStarts;
  uint64_t firstFrame = 0;
  long steps = 0;
  long firstSteps = 0;
  double cpuAtFirst = 0.0;

 private:
  GameLoop& loop_;
  Timer& timer_;
  double seconds_;
};

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  Main* kit = Main::Instance();
  if (!kit) return 1;
  // The timer's own report closes the output.
  kit->getLogMgr()->get(0)->setup("bench_frame_pacing", LL_INFO, LM_STDOUT, "", "", "", "");
  Screen& screen = *kit->getConfigMgr()->get(0);
  screen.setSize(320, 200);
  screen.setVsync(false);
  // GameLoop starts the timer once the window is open.
  Timer& timer = *kit->getTimer();

  GameLoop loop;
  loop.setRates(kRenderRate, kLogicRate);
  loop.setGamepads(false);
  EmptyGame game(loop, timer, seconds);
  if (loop.run(game) != 0 || game.frameStarts.size() < 3) {
    std::fprintf(stderr, "the loop did not run\n");
    Main::Terminate();
    return 1;
  }
  const double cpu = threadSeconds() - game.cpuAtFirst;

  const double interval = 1.0 / kRenderRate;
  std::vector<double> ratios;
  for (size_t i = 1; i < game.frameStarts.size(); ++i) {
    ratios.push_back(static_cast<double>(game.frameStarts[i] - game.frameStarts[i - 1]) * 1e-9 / interval);
  }
  const double span = static_cast<double>(game.frameStarts.back() - game.firstFrame) * 1e-9;
  const long stepsInSpan = game.steps - game.firstSteps;
  const double frames = static_cast<double>(ratios.size());
  std::printf("Frame pacing: render %d/s, logic %d/s, %.2f s, %zu frames (offscreen, software renderer)\n",
              kRenderRate, kLogicRate, span, ratios.size());
  std::printf("  frame interval / (1/%d s): median %.4f, 99th percentile %.4f, worst %.4f\n", kRenderRate,
              percentile(ratios, 0.5), percentile(ratios, 0.99), percentile(ratios, 1.0));
  std::printf("  logic steps: %ld in %.3f s = %.3f per second (whole steps due: %ld)\n", stepsInSpan, span,
              static_cast<double>(stepsInSpan) / span, static_cast<long>(span * kLogicRate));
  std::printf("  render frames per second: %.3f\n", frames / span);
  std::printf("  processor time per frame: %.1f us = %.2f %% of the interval\n", cpu / frames * 1e6,
              cpu / frames / interval * 100.0);
  std::printf("  dropped logic steps: %llu\n", static_cast<unsigned long long>(timer.getDroppedLogicSteps()));
  timer.info(-1);
  Main::Terminate();
  return 0;
}
