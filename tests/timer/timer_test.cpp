// The kit clock: state before and after init, the init modes, the report, the
// log clock and the warning at destruction.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "log/console_sink.h"
#include "support/log_capture.h"
#include "timer/clock_math.h"
#include "timer/timer.h"

namespace Halvex {
namespace {

using testing::KitSession;

// The exact info output before init, with the blank lines that frame it.
constexpr const char* kNotInitializedReport =
    "\n[Timer Interface] Info:\n|  - Timer is not initialized.\n\n";

TEST(Timer, ReadsZeroAndReportsNotInitializedBeforeInit) {
  KitSession kit;
  Timer* timer = kit.main()->getTimer();
  ASSERT_NE(timer, nullptr);
  // Before init the clocks read 0 and both preferred rates read -1, yet info still succeeds.
  EXPECT_EQ(timer->getTicks(), 0u);
  EXPECT_EQ(timer->getTicksNS(), 0u);
  EXPECT_EQ(timer->getPreferredLogicRate(), -1);
  EXPECT_EQ(timer->getPreferredRenderRate(), -1);
  EXPECT_EQ(kit.main()->getFrameInterpolation(), 0.0f);
  EXPECT_TRUE(timer->info(0));
  EXPECT_EQ(kit.text(), kNotInitializedReport);
}

TEST(Timer, InitOneNeedsAPreviousInitAndKeepsThePreferredRates) {
  KitSession kit;
  Timer* timer = kit.main()->getTimer();
  ASSERT_TRUE(timer->setPreferredLogicRate(30));
  // init(1) is refused until some other init has run, and the refusal leaves the clock stopped.
  EXPECT_FALSE(timer->init(1));
  EXPECT_EQ(timer->getTicksNS(), 0u) << "a refused init(1) must not start the clock";

  struct Step {
    int mode;
    int logicRate;   // preferred logic rate set right before init
    int expected;    // preferred logic rate after init
  };
  // Trace of the modes: 0, 2 and -1 reset both preferred rates to 0. Mode 1 keeps whatever was set
  // just before it, so 30, 45 and 60 survive. The render rate is always set to twice the logic
  // rate, so it follows the same pattern.
  const Step steps[] = {{0, 30, 0}, {1, 30, 30}, {1, 45, 45}, {2, 45, 0}, {1, 60, 60}, {-1, 60, 0}};
  for (const Step& step : steps) {
    ASSERT_TRUE(timer->setPreferredLogicRate(step.logicRate));
    ASSERT_TRUE(timer->setPreferredRenderRate(step.logicRate * 2));
    EXPECT_TRUE(timer->init(step.mode)) << "mode " << step.mode;
    EXPECT_EQ(timer->getPreferredLogicRate(), step.expected) << "mode " << step.mode;
    EXPECT_EQ(timer->getPreferredRenderRate(), step.expected * 2) << "mode " << step.mode;
  }
}

TEST(Timer, PreferredRatesMustFitSixteenBits) {
  KitSession kit;
  Timer* timer = kit.main()->getTimer();
  timer->init(0);
  EXPECT_FALSE(timer->setPreferredLogicRate(-1));
  EXPECT_FALSE(timer->setPreferredLogicRate(65536));
  EXPECT_FALSE(timer->setPreferredRenderRate(70000));
  EXPECT_TRUE(timer->setPreferredLogicRate(65535));
  EXPECT_EQ(timer->getPreferredLogicRate(), 65535);
  // The render rate is still 0 from init(0), because the attempt to set it to 70000 was refused.
  EXPECT_EQ(timer->getPreferredRenderRate(), 0);
}

TEST(Timer, ClocksCountFromInit) {
  KitSession kit;
  Timer* timer = kit.main()->getTimer();
  timer->init(0);
  SDL_Delay(25);
  const uint64_t ns = timer->getTicksNS();
  const uint64_t ms = timer->getTicks();
  EXPECT_GE(ns, 25'000'000u);
  EXPECT_LT(ns, 10'000'000'000u);
  // The bounds allow a millisecond of rounding below the delay and at most 2 ms above ns / 1e6 for
  // the later reading.
  EXPECT_GE(ms, 24u);
  EXPECT_LE(ms, ns / 1'000'000 + 2);
  timer->init(1);
  // init(1) restarts the clock, so the new reading falls below the old one.
  EXPECT_LT(timer->getTicksNS(), ns) << "init restarts the clock";
}

TEST(Timer, CounterTicksConvertExactlyBeyondTheSixtyFourBitProduct) {
  const struct {
    uint64_t ticks;
    uint64_t frequency;
  } cases[] = {
      {0, 1'000'000'000},
      {1, 3},
      {2, 3},
      {3, 10'000'000},
      {12'345'678'901, 3'579'545},
      {70'000'000'001, 1'000'000'000},   // a 70 s session on a 1 GHz counter
      {36'000'000'000, 10'000'000},      // an hour on a 10 MHz counter
      {1ull << 63, 1'000'000'000},
  };
  for (const auto& c : cases) {
    // The reference is computed in 128 bits. For example, 70'000'000'001 × 1e9 ≈ 7e19 exceeds 2^64
    // ≈ 1.8e19, so a plain 64-bit product would wrap.
    const unsigned __int128 exact =
        static_cast<unsigned __int128>(c.ticks) * 1'000'000'000u / c.frequency;
    EXPECT_EQ(detail::counterToNanoseconds(c.ticks, c.frequency), static_cast<uint64_t>(exact))
        << c.ticks << " ticks at " << c.frequency << " Hz";
  }
}

TEST(Timer, ReportAfterInitShowsTheTickMarkAndTheRates) {
  KitSession kit;
  Timer* timer = kit.main()->getTimer();
  const uint64_t before = SDL_GetTicks();
  timer->init(0);
  const uint64_t after = SDL_GetTicks();
  timer->setPreferredLogicRate(50);
  kit.clear();
  timer->info(0);
  const std::string text = kit.text();

  unsigned long long tickMark = 0;
  const auto at = text.find("- Execution time: 0.00s (");
  ASSERT_NE(at, std::string::npos) << text;
  // The tick mark in the report must lie between one more than SDL_GetTicks taken just before
  // init(0) and one more than the reading just after it.
  ASSERT_EQ(std::sscanf(text.c_str() + at, "- Execution time: 0.00s (%llu ticks)", &tickMark), 1);
  EXPECT_GE(tickMark, before + 1);
  EXPECT_LE(tickMark, after + 1);

  const std::string tail = text.substr(text.find(" ticks)\n"));
  // The logic rate shows the preferred 50, while the render rate, reset to 0 by init(0), shows as
  // Unlimited.
  EXPECT_EQ(tail,
            " ticks)\n"
            "|  - Total Logic Frames: 0 - Total Render Frames: 0\n"
            "|  - Logic Frame Rate: Preferred 50 - Last second 0 - Average 0.00\n"
            "|  - Render Frame Rate: Unlimited - Last second 0 - Average 0.00\n"
            "|  - Microbenchmarks: 0\n"
            "\n");
}

TEST(Timer, ReportModeMinusOneLeavesOutTheMicrobenchmarks) {
  KitSession kit;
  Timer* timer = kit.main()->getTimer();
  timer->init(0);
  timer->benchCreate("first", 0, "ms", MB_LATENCY);
  timer->benchCreate("second", 0, "ms", MB_LATENCY);

  kit.clear();
  // Mode -1 prints the bench count but no per-bench lines.
  timer->info(-1);
  const std::string brief = kit.text();
  EXPECT_NE(brief.find("|  - Microbenchmarks: 2\n"), std::string::npos) << brief;
  EXPECT_EQ(brief.find("Bench id"), std::string::npos) << brief;

  for (int mode : {0, 3}) {
    kit.clear();
    timer->info(mode);
    const std::string full = kit.text();
    // Modes 0 and 3 both list every bench, with ids 0x1 and 0x2 in creation order.
    const auto first = full.find("|  \n|    - Bench id 0x1 'first' with 0 runs:\n");
    const auto second = full.find("|  \n|    - Bench id 0x2 'second' with 0 runs:\n");
    EXPECT_NE(first, std::string::npos) << full;
    EXPECT_NE(second, std::string::npos) << full;
    EXPECT_LT(first, second) << "creation order";
  }
}

TEST(Timer, FrameInterpolationUsesThePreferredLogicRate) {
  KitSession kit;
  Main* main = kit.main();
  Timer* timer = main->getTimer();
  // Adds a 10 ms frame time that is pending before any rate is known.
  main->addFrameTime(10'000'000);
  EXPECT_EQ(main->getFrameInterpolation(), 0.0f) << "no rate before init";
  timer->init(0);
  EXPECT_EQ(main->getFrameInterpolation(), 0.0f) << "unlimited rate";
  timer->setPreferredLogicRate(50);  // 20 ms frames
  // 10 ms of a 20 ms logic frame gives 0.5.
  EXPECT_FLOAT_EQ(main->getFrameInterpolation(), 0.5f);
}

TEST(Timer, KitTimerDrivesTheLogClock) {
  {
    KitSession kit;
    Timer* timer = kit.main()->getTimer();
    // Before init the kit's log clock exists but reads 0. After init it follows the timer's
    // milliseconds.
    KitClock stampClock = logClock();
    ASSERT_NE(stampClock, nullptr);
    EXPECT_EQ(stampClock(), 0u);
    timer->init(0);
    SDL_Delay(15);
    const uint64_t stamp = stampClock();
    EXPECT_GE(stamp, 14u);
    EXPECT_LE(stamp, timer->getTicks());

    // A private timer neither takes the clock over for good nor removes it.
    delete new Timer();
    EXPECT_NE(logClock(), nullptr);
    EXPECT_GE(logClock()(), stamp);
  }
  // Once the KitSession ends, the kit's timer has removed its clock.
  EXPECT_EQ(logClock(), nullptr) << "the kit's timer removes its clock when destroyed";
}

TEST(Timer, DestructionWarnsAboutOpenMicrobenchmarks) {
  {
    KitSession kit;
    delete new Timer();
    EXPECT_EQ(kit.text(), "") << "nothing open, nothing said";
  }
  {
    KitSession kit;
    Timer* timer = new Timer();
    timer->benchCreate("a", 0, "ms", MB_LATENCY);
    timer->benchCreate("b", 0, "ms", MB_LATENCY);
    // Closing bench 0x1 leaves 'b' and 'c' open, so the warning counts 2.
    timer->benchClose(1);
    timer->benchCreate("c", 0, "ms", MB_LATENCY);
    delete timer;
    EXPECT_EQ(kit.text(), "\n[Timer] Warning: your application has left 2 microbenchmarks opened.\n");
  }
  {
    // At LL_DEBUG the warning is followed by the full info report, which lists the open bench.
    KitSession kit(LL_DEBUG);
    Timer* timer = new Timer();
    timer->init(0);
    timer->benchCreate("left", 0, "ms", MB_LATENCY);
    delete timer;
    const std::string text = kit.text();
    EXPECT_EQ(text.rfind("\n[Timer] Warning: your application has left 1 microbenchmarks opened.\n"
                         "\n[Timer Interface] Info:\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("- Bench id 0x1 'left' with 0 runs:\n"), std::string::npos)
        << "at debug level the full report follows: " << text;
  }
}

}  // namespace
}  // namespace Halvex
