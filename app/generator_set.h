#pragma once
// The seven generators the benchmark compares, in their fixed order (numbering,
// report and quality tests all use it), with their display names, their
// seeding from one time value and the function objects the quality tests draw
// through.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace Halvex {
class Tool;
}

namespace Skelvar2 {

enum GeneratorId : int {
  GEN_STD_RAND = 0,
  GEN_TOOL_MWC,
  GEN_TOOL_WELL,
  GEN_LCG,
  GEN_PCG32,
  GEN_XOSHIRO256,
  GEN_XOROSHIRO128,
  GEN_COUNT
};

// "Standard rand()", "Tool randMWC()", ... in GeneratorId order.
const char* generatorName(int id);
// The short key of a generator for the command line and the JSON result:
// "rand", "mwc", "well", "lcg", "pcg32", "xoshiro256pp", "xoroshiro128p".
const char* generatorKey(int id);
// The generator a display name (exactly as printed) or a short key (any letter
// case) names; -1 for none.
int findGenerator(std::string_view nameOrKey);

// Seeds every generator from one 32-bit time value: the C library's, the Tool's
// MWC and internal WELL state, then the LCG, PCG32 (with `pcgStream` as its
// stream selector), Xoshiro256++ and Xoroshiro128+.
void seedGenerators(Halvex::Tool& tool, uint32_t seed, uint64_t pcgStream);

// A draw in the unit interval, for the Monte Carlo tests.
using UnitDraw = std::function<double()>;
// A 32-bit draw, for the bit-frequency and modulo tests.
using WordDraw = std::function<uint32_t()>;

// One generator wrapped for the quality tests. The 64-bit generators give the
// unit draw from their top 53 bits and the word draw from their low 32 bits.
struct GeneratorAdapters {
  const char* name;
  UnitDraw unit;
  WordDraw word;
};

// Adapters of all seven generators in GeneratorId order; the Tool's generators
// are reached through `tool`, which must outlive them.
std::array<GeneratorAdapters, GEN_COUNT> makeAdapters(Halvex::Tool& tool);

}  // namespace Skelvar2
