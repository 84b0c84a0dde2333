// The quality tests' metrics and their printed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quality_tests.h"
#include "support/log_capture.h"

namespace Skelvar2 {
namespace {

// Replays a fixed list of draws, cycling.
template <typename T>
auto replay(std::vector<T> values) {
  return [values = std::move(values), next = std::size_t{0}]() mutable {
    const T v = values[next];
    next = (next + 1) % values.size();
    return v;
  };
}

TEST(QualitySummary, UsesThePopulationStandardDeviation) {
  const RunSummary four = summarise(Halvex::Vector<double>{1.0, 2.0, 3.0, 4.0});
  EXPECT_DOUBLE_EQ(four.mean, 2.5);
  EXPECT_DOUBLE_EQ(four.stddev, 1.118033988749895);  // sqrt(5 / 4), not sqrt(5 / 3)
  const RunSummary one = summarise(Halvex::Vector<double>{5.0});
  EXPECT_EQ(one.mean, 5.0);
  EXPECT_EQ(one.stddev, 0.0);
  const RunSummary none = summarise(Halvex::Vector<double>{});
  EXPECT_EQ(none.mean, 0.0);
  EXPECT_EQ(none.stddev, 0.0);
}

TEST(QualityMetrics, KnownShortSequences) {
  constexpr double kPi = 3.141592653589793;
  // (0.5, 0.5) inside, (1.0, 0.5) outside, (1.0, 0.0) on the circle counts inside.
  EXPECT_DOUBLE_EQ(piRunError(replay<double>({0.5, 0.5, 1.0, 0.5, 1.0, 0.0}), 3),
                   std::fabs(2.0 * 4.0 / 3.0 - kPi));
  // (0.5, 0.5, 0.5) inside, (1.0, 0.1, 0.0) outside.
  EXPECT_DOUBLE_EQ(sphereRunError(replay<double>({0.5, 0.5, 0.5, 1.0, 0.1, 0.0}), 2),
                   std::fabs(3.0 - kPi));
  // 3 one bits in two draws against the expected 32.
  EXPECT_DOUBLE_EQ(bitFrequencyRunDiff(replay<uint32_t>({1u, 3u}), 2), 90.625);
  EXPECT_EQ(bitFrequencyRunDiff(replay<uint32_t>({0xFFFFFFFFu, 0u}), 2), 0.0);

  Halvex::Vector<uint64_t> counts(3, 99);  // stale counts must not matter
  // Residues 0, 0, 0, 1 of four draws: worst count 3 against 4/3 expected.
  EXPECT_DOUBLE_EQ(moduloRunBias(replay<uint32_t>({0u, 3u, 6u, 1u}), 4, counts), 125.0);
  EXPECT_EQ(moduloRunBias(replay<uint32_t>({0u, 1u, 2u, 3u, 4u, 5u}), 6, counts), 0.0);
  // 2^32 - 1 is 0 mod 3: the remainder is taken on the unsigned 32-bit value.
  EXPECT_DOUBLE_EQ(moduloRunBias(replay<uint32_t>({0xFFFFFFFFu}), 3, counts), 200.0);
}

TEST(QualityTests, ConstantZeroGeneratorPrintsItsFixedErrors) {
  Halvex::testing::KitSession kit;
  const UnitDraw zeroUnit = [] { return 0.0; };
  const WordDraw zeroWord = [] { return 0u; };
  testPi("Zero", zeroUnit, 1000, 3);
  testSphere("Zero", zeroUnit, 1000, 3);
  testBitFrequency("Zero", zeroWord, 1000, 3);
  testModuloBias("Zero", zeroWord, 1000, 3, 3);
  EXPECT_EQ(kit.text(),
            "  Zero: Avg Error = 0.85840735 (StdDev: 0.00000000)\n"
            "  Zero: Avg Error (3D) = 2.85840735 (StdDev: 0.00000000)\n"
            "  Zero: Avg Bit Freq Diff = 100.000000% (StdDev: 0.000000)\n"
            "  Zero: Avg Max Mod Bias (mod 3) = 200.000000% (StdDev: 0.000000)\n");
}

TEST(QualityTests, RunsContinueTheSequenceAndEachModuloRunStartsClean) {
  Halvex::testing::KitSession kit;
  // Run 1 draws 0, 0, 0 (bias 200 %), run 2 draws 0, 1, 2 (bias 0 %); counts
  // carried over would make run 2 biased too.
  testModuloBias("Seq", replay<uint32_t>({0u, 0u, 0u, 0u, 1u, 2u}), 3, 3, 2);
  // Run 1: two ones in 3 draws (|2 - 48| / 48), run 2: 0xFFFF... three times
  // (|96 - 48| / 48).
  testBitFrequency("Seq", replay<uint32_t>({1u, 1u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}),
                   3, 2);
  EXPECT_EQ(kit.text(),
            "  Seq: Avg Max Mod Bias (mod 3) = 100.000000% (StdDev: 100.000000)\n"
            "  Seq: Avg Bit Freq Diff = 97.916667% (StdDev: 2.083333)\n");
}

}  // namespace
}  // namespace Skelvar2
