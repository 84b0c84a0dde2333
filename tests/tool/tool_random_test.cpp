// Tool's generators. Expected sequences come from tests/app/generator_reference.py,
// which writes the table seeding, the MWC step and WELL512a (as published with
// its paper) out in Python, independently of the code under test.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "core/main.h"
#include "support/log_capture.h"
#include "tool/tool.h"
#include "tool/tool_random_draw.h"

namespace Halvex {
namespace {

using toolrandom::mwcIndex;

// Extra Tools call SDL's clock, which must not run before the kit has routed
// SDL's allocations through its own allocator: a kit is up for every test.
class ToolRandom : public ::testing::Test {
 protected:
  testing::KitSession kit;
};

TEST(ToolSeedTable, FollowsTheGoldenRatioRecurrence) {
  uint32_t words[toolrandom::kMwcLag];
  toolrandom::seedTable(words, toolrandom::kMwcLag, 0);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0x9E3779B9u);
  EXPECT_EQ(words[2], 0x3C6EF372u);
  EXPECT_EQ(words[3], 3u);  // 0 ^ 0x9E3779B9 ^ 0x9E3779B9 ^ 3
  // Python: seed_table(4096, 0)[4095]
  EXPECT_EQ(words[4095], 0xB6Du);
}

TEST(ToolMwc, ZeroTableGivesTheComplementOfTheCarry) {
  uint32_t table[toolrandom::kMwcLag] = {};
  uint32_t carry = toolrandom::kMwcInitialCarry;
  uint32_t index = toolrandom::kMwcLag - 1;
  EXPECT_EQ(toolrandom::mwcNext(table, carry, index), 0xFFFA783Au);  // 0xFFFFFFFE - 362436
  EXPECT_EQ(carry, 0u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(table[0], 0xFFFA783Au);
}

TEST_F(ToolRandom, MwcSeededSequenceStartsAtWordZeroAfterTheWrap) {
  Tool tool;  // a fresh carry of 362436
  mwcIndex = toolrandom::kMwcLag - 1;
  tool.seedMWC(12345);
  // Python: Q = seed_table(4096, 12345); st = [362436, 4095]; 3 x mwc(Q, st)
  EXPECT_EQ(tool.randMWC(), 0xF2370371u);
  EXPECT_EQ(mwcIndex, 0u);
  EXPECT_EQ(tool.randMWC(), 0x9ED7B4ECu);
  EXPECT_EQ(tool.randMWC(), 0x4B72B17Bu);
}

TEST_F(ToolRandom, MwcReseedingKeepsThePositionAndTheCarry) {
  Tool tool;
  mwcIndex = toolrandom::kMwcLag - 1;
  tool.seedMWC(12345);
  tool.randMWC();
  tool.seedMWC(999);
  // Python: one draw on seed 12345, table refilled from 999, next draw uses word 1
  // with the carry left by the first draw.
  EXPECT_EQ(tool.randMWC(), 0xAB7E085Eu);
  EXPECT_EQ(mwcIndex, 1u);
}

TEST_F(ToolRandom, MwcPositionIsSharedByEveryTool) {
  Tool first;
  Tool second;
  first.seedMWC(12345);
  second.seedMWC(12345);
  mwcIndex = toolrandom::kMwcLag - 1;
  EXPECT_EQ(first.randMWC(), 0xF2370371u);
  // Python: the second table's own carry (362436) on word 1, where the first left the position.
  EXPECT_EQ(second.randMWC(), 0x9ED22D28u);
}

// Python: V = seed_table(16, 777); idx = [0]; 20 x well(V, idx)
constexpr uint32_t kWell777[20] = {
    0x2fdff940, 0xbfa0bd31, 0x199f98ff, 0x4146448e, 0xce7cf08a, 0xf5316040, 0xcaa10cff,
    0x4a13d45c, 0xe1889d31, 0x88ba8062, 0x270c03d4, 0x161a3159, 0x067c4848, 0x1f814dc6,
    0xb230ac99, 0x64765307, 0x494b5a70, 0xa64dcf1f, 0x9e010c15, 0x72aaa9fb};

TEST_F(ToolRandom, WellInternalStateFollowsWell512a) {
  Tool tool;
  tool.randWELL();  // the index is somewhere else: seeding must reset it
  tool.seedWELL(777);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tool.randWELL(), kWell777[i]) << "draw " << i;
}

TEST_F(ToolRandom, WellCallerStateIsSeededAndAdvancedAloneLeavingTheInternalOneAlone) {
  Tool tool;
  tool.seedWELL(777);
  EXPECT_EQ(tool.randWELL(), kWell777[0]);

  uint32_t state[16] = {};
  uint32_t index = 5;
  tool.seedWELL(777, state);
  EXPECT_EQ(index, 5u);  // seeding a caller's state touches no index
  EXPECT_EQ(state[0], 777u);
  EXPECT_EQ(state[3], 0x671u);  // Python: seed_table(16, 777)[3]
  index = 0;
  // Successive calls with the same pointers continue one sequence.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tool.randWELL(&index, state), kWell777[i]) << "draw " << i;
  EXPECT_EQ(index, 12u);

  // The internal sequence went on untouched.
  EXPECT_EQ(tool.randWELL(), kWell777[1]);
  EXPECT_EQ(tool.randWELL(nullptr, nullptr), kWell777[2]);
}

TEST_F(ToolRandom, WellConstructionSeedsFromTheTickCount) {
  const uint32_t before = static_cast<uint32_t>(SDL_GetTicks());
  Tool tool;
  const uint32_t after = static_cast<uint32_t>(SDL_GetTicks());
  const uint32_t firstDraw = tool.randWELL();
  bool matched = false;
  for (uint32_t ticks = before; ticks <= after && !matched; ++ticks) {
    uint32_t state[16];
    uint32_t index = 0;
    tool.seedWELL(ticks, state);
    matched = tool.randWELL(&index, state) == firstDraw;
  }
  EXPECT_TRUE(matched) << "no tick reading between " << before << " and " << after;
}

TEST(ToolInterface, MainBuildsItAndItReportsNothingElse) {
  testing::KitSession kit;
  Tool* tool = kit.main()->getTool();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->info(0));
  EXPECT_EQ(kit.text(), "\n[Tool Interface] Info:\n|  - Nothing to display\n\n");
}

}  // namespace
}  // namespace Halvex
