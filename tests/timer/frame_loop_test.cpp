// The timer's frame loop on simulated time: fixed logic steps, the catch-up
// bound, interpolation between logic states, render pacing and what the report
// shows of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/main.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "support/log_capture.h"
#include "timer/timer.h"

namespace Halvex {
namespace {

using testing::KitSession;

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1'000'000'000;

Timer& startedTimer(KitSession& kit, int renderRate, int logicRate) {
  Timer& timer = *kit.main()->getTimer();
  timer.init(0);
  timer.setPreferredRenderRate(renderRate);
  timer.setPreferredLogicRate(logicRate);
  return timer;
}

TEST(FrameLoop, RunsLogicAtItsOwnFixedStepWhateverTheRenderRate) {
  const struct {
    uint64_t frameNs;   // render frame interval
    int frames;
    int logicRate;
    uint32_t logicFrames;  // expected over the run
    int mostPerFrame;      // expected largest step count of one frame
  } cases[] = {
      {16'666'667, 601, 30, 300, 1},   // 60 Hz render, 30 Hz logic, 10 s
      {16'666'667, 601, 60, 600, 1},
      {16'666'667, 601, 120, 1200, 2},
      {20 * kMs, 51, 25, 25, 1},
      {7 * kMs, 1001, 0, 1001, 1},     // unlimited logic: one step per frame
      {50 * kMs, 41, 60, 120, 3},      // slow rendering: several steps a frame
  };
  for (const auto& c : cases) {
    KitSession kit;
    Timer& timer = startedTimer(kit, 0, c.logicRate);
    uint32_t run = 0;
    int most = 0;
    for (int frame = 0; frame < c.frames; ++frame) {
      const int steps = timer.beginFrameAt(static_cast<uint64_t>(frame) * c.frameNs);
      run += static_cast<uint32_t>(steps);
      most = std::max(most, steps);
    }
    EXPECT_EQ(run, c.logicFrames) << c.frameNs << " ns frames, logic " << c.logicRate;
    EXPECT_EQ(timer.getTotalLogicFrames(), c.logicFrames);
    EXPECT_EQ(timer.getTotalRenderFrames(), static_cast<uint32_t>(c.frames));
    EXPECT_EQ(most, c.mostPerFrame) << c.frameNs << " ns frames, logic " << c.logicRate;
    EXPECT_EQ(timer.getDroppedLogicSteps(), 0u);
  }
}

TEST(FrameLoop, AStallRunsAtMostTheBoundAndDropsTheRestOfTheBacklog) {
  KitSession kit;
  Timer& timer = startedTimer(kit, 60, 30);  // 33,333,333 ns steps
  ASSERT_EQ(timer.beginFrameAt(0), 0);
  // 1.01 s without a frame: 30 whole steps due, and 10,000,010 ns of the next.
  EXPECT_EQ(timer.beginFrameAt(1010 * kMs), Timer::kMaxLogicStepsPerFrame);
  EXPECT_EQ(timer.getDroppedLogicSteps(), 30u - Timer::kMaxLogicStepsPerFrame);
  EXPECT_NEAR(kit.main()->getFrameInterpolation(), 10'000'010.0 / 33'333'333.0, 1e-6)
      << "the step already begun is kept";
  // The loop goes on at its rate, with no second burst.
  EXPECT_EQ(timer.beginFrameAt(1010 * kMs + 16'666'667), 0);
  EXPECT_EQ(timer.beginFrameAt(1010 * kMs + 2 * 16'666'667), 1);
  EXPECT_EQ(timer.getTotalLogicFrames(), static_cast<uint32_t>(Timer::kMaxLogicStepsPerFrame) + 1);
}

TEST(FrameLoop, InterpolationStaysBelowOneAndGrowsWithinAStep) {
  for (int logicRate : {7, 30, 60, 144, 1000}) {
    KitSession kit;
    Timer& timer = startedTimer(kit, 0, logicRate);
    Main& main = *kit.main();
    uint64_t now = 0;
    uint32_t seed = 12345;
    float previous = -1.0f;
    for (int frame = 0; frame < 5000; ++frame) {
      seed = seed * 1664525u + 1013904223u;
      now += 100'000 + (seed >> 8) % (40 * kMs);  // 0.1 ms to 40 ms frames
      const int steps = timer.beginFrameAt(now);
      const float alpha = main.getFrameInterpolation();
      ASSERT_GE(alpha, 0.0f) << "rate " << logicRate << ", frame " << frame;
      ASSERT_LT(alpha, 1.0f) << "rate " << logicRate << ", frame " << frame;
      if (steps == 0) {
        ASSERT_GE(alpha, previous) << "rate " << logicRate << ", frame " << frame;
      }
      previous = alpha;
    }
  }
  // The last nanosecond of a step would round to 1 in float.
  KitSession kit;
  Timer& timer = startedTimer(kit, 0, 30);
  timer.beginFrameAt(0);
  EXPECT_EQ(timer.beginFrameAt(33'333'332), 0);
  EXPECT_LT(kit.main()->getFrameInterpolation(), 1.0f);
  EXPECT_GT(kit.main()->getFrameInterpolation(), 0.99f);
}

TEST(FrameLoop, SpritesBlendTheirLastTwoLogicPositionsWithNoCodeOfTheGame) {
  KitSession kit;
  Timer& timer = startedTimer(kit, 0, 25);  // 40 ms steps
  SpriteMgr& sprites = *kit.main()->getSpriteMgr();
  Sprite& sprite = *sprites.get(sprites.create("walker", 10));
  timer.beginFrameAt(0);
  sprite.setPosition(10, 20, 0);
  ASSERT_EQ(timer.beginFrameAt(40 * kMs), 1);
  sprite.setPosition(30, 20, 1);  // the logic step moves it
  const struct {
    uint64_t frame;
    const char* line;
  } frames[] = {
      {50 * kMs, "graphic (15.0,20.0)"},
      {60 * kMs, "graphic (20.0,20.0)"},
      {70 * kMs, "graphic (25.0,20.0)"},
  };
  for (const auto& f : frames) {
    ASSERT_EQ(timer.beginFrameAt(f.frame), 0);
    EXPECT_EQ(sprite.render(0), -254) << "no sheet: only the position is worked out";
    kit.clear();
    sprite.info(0);
    EXPECT_TRUE(testing::contains(kit.text(), f.line)) << kit.text();
  }
  sprites.close(0);
}

TEST(FrameLoop, PacingWaitsForTheNextFrameOnASteadySchedule) {
  KitSession kit;
  Timer& timer = startedTimer(kit, 50, 0);  // 20 ms frames
  EXPECT_EQ(timer.getFrameWait(0), 0u) << "nothing to wait for before the first frame";
  timer.beginFrameAt(0);
  const struct {
    uint64_t frameStart;  // 0: no new frame, only the wait is read
    uint64_t at;
    uint64_t wait;
  } steps[] = {
      {0, 5 * kMs, 15 * kMs},
      {0, 25 * kMs, 0},                // late: no wait
      {21 * kMs, 30 * kMs, 10 * kMs},  // woke 1 ms late: the next is still due at 40 ms
      {40 * kMs, 40 * kMs, 20 * kMs},
      {200 * kMs, 201 * kMs, 19 * kMs},  // a stall restarts the schedule from its frame
  };
  for (const auto& step : steps) {
    if (step.frameStart) timer.beginFrameAt(step.frameStart);
    EXPECT_EQ(timer.getFrameWait(step.at), step.wait) << "at " << step.at;
  }
  timer.setPresentPaced(true);
  EXPECT_EQ(timer.getFrameWait(201 * kMs), 0u) << "vertical sync paces instead";
  timer.setPresentPaced(false);
  timer.setPreferredRenderRate(0);
  EXPECT_EQ(timer.getFrameWait(201 * kMs), 0u) << "unlimited";
}

TEST(FrameLoop, FrameTimeAndLogicStep) {
  KitSession kit;
  Timer& timer = *kit.main()->getTimer();
  EXPECT_EQ(timer.beginFrameAt(0), 0) << "nothing counts before init";
  EXPECT_EQ(timer.getTotalRenderFrames(), 0u);
  timer.init(0);
  timer.beginFrameAt(0);
  EXPECT_EQ(timer.getFrameTime(), 0.0);
  timer.beginFrameAt(25 * kMs);
  EXPECT_DOUBLE_EQ(timer.getFrameTime(), 0.025);
  EXPECT_DOUBLE_EQ(timer.getLogicStep(), 0.025) << "unlimited logic: the frame time";
  timer.setPreferredLogicRate(40);
  EXPECT_DOUBLE_EQ(timer.getLogicStep(), 0.025);
  timer.beginFrameAt(20 * kMs);
  EXPECT_EQ(timer.getFrameTime(), 0.0) << "a time before the previous frame is no time";
}

TEST(FrameLoop, ReportShowsTheCountsRatesAndTimeOfTheLoop) {
  KitSession kit;
  Timer& timer = startedTimer(kit, 50, 25);
  kit.clear();
  timer.info(-1);
  unsigned long long initMark = 0;
  ASSERT_EQ(std::sscanf(kit.text().c_str(), "\n[Timer Interface] Info:\n|  - Execution time: 0.00s (%llu ticks)",
                        &initMark),
            1)
      << kit.text();

  for (uint64_t frame = 0; frame <= 150; ++frame) timer.beginFrameAt(frame * 20 * kMs);  // 3 s at 50 Hz
  kit.clear();
  timer.info(-1);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "\n[Timer Interface] Info:\n"
                "|  - Execution time: 3.00s (%llu ticks)\n"
                "|  - Total Logic Frames: 75 - Total Render Frames: 151\n"
                "|  - Logic Frame Rate: Preferred 25 - Last second 25 - Average 25.00\n"
                "|  - Render Frame Rate: Preferred 50 - Last second 50 - Average 50.33\n"
                "|  - Microbenchmarks: 0\n"
                "\n",
                initMark + 3000);
  EXPECT_EQ(kit.text(), expected);

  // A second without any frame counts as a second of none.
  timer.beginFrameAt(5 * kSecond + 10 * kMs);
  EXPECT_EQ(timer.getRenderFramesLastSecond(), 0u);
  EXPECT_EQ(timer.getLogicFramesLastSecond(), 0u);
  EXPECT_EQ(timer.init(1), true);
  EXPECT_EQ(timer.getTotalRenderFrames(), 0u) << "init restarts the counts";
  EXPECT_EQ(timer.getAverageRenderRate(), 0.0f);
}

}  // namespace
}  // namespace Halvex
