// The benchmark's own generators and their wiring. Expected values come from
// tests/app/generator_reference.py, which writes the published reference
// algorithms (pcg_basic.c, xoshiro256plusplus.c, xoroshiro128plus.c and the
// splitmix64 finaliser) out in Python, independently of the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "generator_set.h"
#include "generators.h"
#include "support/log_capture.h"
#include "tool/tool.h"
#include "tool/tool_random_draw.h"

namespace Skelvar2 {
namespace {

TEST(Lcg, ReturnsTheUpperHalfOfEachState) {
  lcgSeed(0);
  // First state is the increment itself; Python: lcg seed0
  EXPECT_EQ(lcgNext(), 0x14057B7Eu);
  EXPECT_EQ(lcgNext(), 0x1A08EE11u);
  EXPECT_EQ(lcgNext(), 0x9AF67822u);
}

TEST(Pcg32, ZeroStateWithIncrementOneStepsToOne) {
  pcgState = 0;
  pcgInc = 1;
  EXPECT_EQ(pcg32Next(), 0u);
  EXPECT_EQ(pcgState, 1u);
}

TEST(Pcg32, OutputMatchesThePublishedReference) {
  // State and increment after the reference pcg32_srandom_r(42, 54); the six
  // outputs are those the reference demo prints for that seed (reproduced by
  // Python: pcg ref(42,54)).
  pcgState = 0x185706B82C2E03F8ull;
  pcgInc = 0x6Dull;
  for (uint32_t expected : {0xA15C02B7u, 0x7B47F409u, 0xBA1D3330u, 0x83D2F293u, 0xBFA4784Bu,
                            0xCBED606Eu})
    EXPECT_EQ(pcg32Next(), expected);
}

TEST(Pcg32, SeedingStepsTwiceBeforeAddingTheInitialState) {
  pcg32Seed(42, 54);
  // Python: pcg app(42,54): state 0, two steps, += 42, one step.
  EXPECT_EQ(pcgInc, 0x6Dull);
  EXPECT_EQ(pcgState, 0x890B03B2D65B102Dull);
  for (uint32_t expected : {0x1F0110B2u, 0xA345DE70u, 0xE973B151u, 0x0972EC6Au})
    EXPECT_EQ(pcg32Next(), expected);
}

struct XorShiftCase {
  uint64_t seed;
  uint64_t words[4];     // Python: chained(seed, 4)
  uint64_t xoshiro[3];   // Python: xoshiro_next on those words
  uint64_t xoroshiro[3]; // Python: xoro_next on the first two
};

constexpr XorShiftCase kXorShiftCases[] = {
    {0,
     {0xE220A8397B1DCDAFull, 0xA706DD2F4D197E6Full, 0x238275BC38FCBE91ull, 0x2130748AAAC80268ull},
     {0x44339B21869F763Dull, 0x95CF0253EE167D21ull, 0xB7A578BE0561B430ull},
     {0x89278568C8374C1Eull, 0xC9E1D6E7CEF5362Eull, 0x0D26C48612F455E1ull}},
    {1234567,
     {0x599ED017FB08FC85ull, 0x86BF2042062B0CC9ull, 0x06EEF5FEB8FAD5E6ull, 0x90C8EABD0892AEF7ull},
     {0xC4209DEDB97E3062ull, 0x2BE0A3893EF37729ull, 0x4192EFB674751393ull},
     {0xE05DF05A0134094Eull, 0xDD0D0F266C74795Bull, 0x9B74DAEB32356D53ull}},
};

TEST(XorShiftFamilies, SeedChainsTheMixAndDrawsFollowTheReference) {
  for (const XorShiftCase& c : kXorShiftCases) {
    SCOPED_TRACE(c.seed);
    xoshiro256Seed(c.seed);
    xoroshiro128Seed(c.seed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(xoshiroState[i], c.words[i]) << "word " << i;
    EXPECT_EQ(xoroshiroState[0], c.words[0]);
    EXPECT_EQ(xoroshiroState[1], c.words[1]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(xoshiro256Next(), c.xoshiro[i]) << "draw " << i;
      EXPECT_EQ(xoroshiro128Next(), c.xoroshiro[i]) << "draw " << i;
    }
  }
}

TEST(GeneratorSet, SeedingFromOneValueReachesEveryGenerator) {
  Halvex::testing::KitSession kit;  // SDL's clock, used by Tool, needs the kit's allocator
  Halvex::Tool tool;
  seedGenerators(tool, 42, 54);
  const int firstRand = std::rand();
  std::srand(42);
  EXPECT_EQ(firstRand, std::rand());
  EXPECT_EQ(lcgNext(), static_cast<uint32_t>((42ull * kLcgMultiplier + kLcgIncrement) >> 32));
  EXPECT_EQ(pcg32Next(), 0x1F0110B2u);  // as pcg32Seed(42, 54) above
  // Both xor-shift families start from the word Xoshiro256++'s own seeding gives.
  xoshiro256Seed(42);
  const uint64_t word0 = xoshiroState[0];
  seedGenerators(tool, 42, 54);
  EXPECT_EQ(xoshiroState[0], word0);
  EXPECT_EQ(xoroshiroState[0], word0);

  // The Tool's tables: the internal WELL state restarts at index 0 from seed 42.
  uint32_t state[16];
  uint32_t index = 0;
  tool.seedWELL(42, state);
  EXPECT_EQ(tool.randWELL(), tool.randWELL(&index, state));
  uint32_t table[Halvex::toolrandom::kMwcLag];
  Halvex::toolrandom::seedTable(table, Halvex::toolrandom::kMwcLag, 42);
  uint32_t carry = Halvex::toolrandom::kMwcInitialCarry;
  uint32_t position = Halvex::toolrandom::mwcIndex;
  EXPECT_EQ(tool.randMWC(), Halvex::toolrandom::mwcNext(table, carry, position));
}

TEST(GeneratorSet, AdaptersWrapTheRightGeneratorInTheFixedOrder) {
  Halvex::testing::KitSession kit;
  Halvex::Tool tool;
  auto adapters = makeAdapters(tool);
  const char* names[] = {"Standard rand()", "Tool randMWC()", "Tool randWELL()", "LCG (Knuth)",
                         "PCG32",           "Xoshiro256++",   "Xoroshiro128+"};
  for (int g = 0; g < GEN_COUNT; ++g) {
    EXPECT_STREQ(adapters[g].name, names[g]);
    EXPECT_STREQ(generatorName(g), names[g]);
  }

  constexpr double k32 = 1.0 / 4294967296.0;
  constexpr double k53 = 1.0 / 9007199254740992.0;
  lcgSeed(0);
  EXPECT_EQ(adapters[GEN_LCG].word(), 0x14057B7Eu);
  EXPECT_EQ(adapters[GEN_LCG].unit(), 0x1A08EE11u * k32);

  pcg32Seed(42, 54);
  EXPECT_EQ(adapters[GEN_PCG32].word(), 0x1F0110B2u);
  EXPECT_EQ(adapters[GEN_PCG32].unit(), 0xA345DE70u * k32);

  // 64-bit generators: low half for words, top 53 bits for the unit interval.
  xoshiro256Seed(0);
  EXPECT_EQ(adapters[GEN_XOSHIRO256].word(), 0x869F763Du);
  EXPECT_EQ(adapters[GEN_XOSHIRO256].unit(),
            static_cast<double>(0x95CF0253EE167D21ull >> 11) * k53);
  xoroshiro128Seed(0);
  EXPECT_EQ(adapters[GEN_XOROSHIRO128].word(), 0xC8374C1Eu);
  EXPECT_EQ(adapters[GEN_XOROSHIRO128].unit(),
            static_cast<double>(0xC9E1D6E7CEF5362Eull >> 11) * k53);

  // The Tool's generators, against tests/tool's reference sequences.
  tool.seedWELL(777);
  EXPECT_EQ(adapters[GEN_TOOL_WELL].word(), 0x2FDFF940u);
  EXPECT_EQ(adapters[GEN_TOOL_WELL].unit(), 0xBFA0BD31u * k32);
  Halvex::toolrandom::mwcIndex = Halvex::toolrandom::kMwcLag - 1;
  tool.seedMWC(12345);
  EXPECT_EQ(adapters[GEN_TOOL_MWC].word(), 0xF2370371u);
  EXPECT_EQ(adapters[GEN_TOOL_MWC].unit(), 0x9ED7B4ECu * k32);

  // rand(): the C library's range, 1.0 reachable.
  std::srand(7);
  const int r = std::rand();
  std::srand(7);
  EXPECT_EQ(adapters[GEN_STD_RAND].unit(), static_cast<double>(r) / RAND_MAX);
  std::srand(7);
  EXPECT_EQ(adapters[GEN_STD_RAND].word(), static_cast<uint32_t>(r));
}

}  // namespace
}  // namespace Skelvar2
