/*
 * Tests the lifecycle of the Main singleton. Instance creates the object and starts SDL's event
 * subsystem, and repeated calls return the same pointer. Terminate removes it, stops SDL events,
 * and is allowed when no instance exists. The version banner and the text info prints are checked
 * through the output captured by KitSession, as are the closing log line and the default log's
 * behaviour before it is set up. Two more tests check that SDL allocations are counted under
 * MC_SDL, and that a new instance after Terminate starts with a fresh log manager.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "core/main.h"
#include "core/memory.h"
#include "core/version.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

TEST(Main, InstanceIsOneSingletonAndTerminateIsHarmlessWithoutIt) {
  // Called twice with no instance in between, to show that Terminate is harmless when nothing
  // exists.
  Main::Terminate();
  Main::Terminate();
  EXPECT_EQ(Main::Current(), nullptr);
  Main* first = Main::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Main::Instance(), first);
  EXPECT_TRUE(SDL_WasInit(SDL_INIT_EVENTS) & SDL_INIT_EVENTS);
  Main::Terminate();
  EXPECT_EQ(Main::Current(), nullptr);
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_EVENTS) & SDL_INIT_EVENTS);
}

TEST(Main, BannerNamesThePlatformAndInfoPrintsIt) {
  testing::KitSession kit;
  EXPECT_EQ(kit.main()->getVersion(), kVersionBanner);
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(kit.main()->getVersion(), "Halvex GDK v0.15.0 (build 2018) Linux64");
#endif
  EXPECT_FALSE(kit.main()->getNotice().empty());
  EXPECT_TRUE(kit.main()->info(0));
  // The report is a blank line, the heading, then the banner on a "|  - " line, followed by a
  // blank line.
  EXPECT_EQ(kit.text(), std::string("\n[Main Interface] Info:\n|  - ") + kVersionBanner + "\n\n");
}

TEST(Main, FrameInterpolationIsZeroWithoutALogicRate) {
  testing::KitSession kit;
  kit.main()->addFrameTime(5'000'000);
  EXPECT_EQ(kit.main()->getFrameInterpolation(), 0.0f);
}

TEST(Main, TerminateEndsTheLogWithTheClosingLine) {
  testing::KitSession kit;
  Main::Terminate();
  const std::string text = kit.text();
  const std::string closing = "\n[Halvex] Info: GDK closed.\n";
  ASSERT_GE(text.size(), closing.size());
  EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
}

TEST(Main, UnconfiguredDefaultLogPrintsNothingAtTerminate) {
  Main::Terminate();
  Main* main = Main::Instance();
  Log* log = main->getLogMgr()->get(0);
  // The default log of a new instance is not set up yet: msg reports false, and setMode with an
  // empty second argument returns -1.
  EXPECT_FALSE(log->msg(LL_INFO, "nothing\n"));
  EXPECT_EQ(log->setMode(LM_STDOUT, ""), -1);
  ::testing::internal::CaptureStdout();
  Main::Terminate();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Main, SdlAllocatesThroughTheKitEvenBeforeTheFirstInstance) {
  Main::Terminate();
  const int previousLevel = memGetTrackingLevel();
  memSetTrackingLevel(2);
  const uint64_t before = memGetCategoryStats(MC_SDL).allocations;
  void* block = SDL_malloc(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memGetCategoryStats(MC_SDL).allocations, before + 1);
  SDL_free(block);
  // No fixture resets the level here, so the test puts back the level it found.
  memSetTrackingLevel(previousLevel);
}

TEST(Main, SecondInstanceStartsFresh) {
  Main::Terminate();
  Main* main = Main::Instance();
  main->getLogMgr()->create("extra", 0);
  Main::Terminate();
  main = Main::Instance();
  EXPECT_EQ(main->getLogMgr()->getCount(), 1u);
  // The "extra" log of the earlier instance is gone, so ids count again from the default log's
  // 0x3000000, and the next id is 0x3000001.
  EXPECT_EQ(main->getLogMgr()->create("again", 0), 0x3000001);
  main->getLogMgr()->close(0);
  Main::Terminate();
}

}  // namespace
}  // namespace Halvex
