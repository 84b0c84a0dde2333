/*
 * Maps generator ids to display names and command-line keys, finds an id from either one, seeds
 * all seven generators from one value and wraps each generator as a pair of draw functions. The
 * two name tables and the braced list in makeAdapters are all indexed by GeneratorId, so their
 * entries must stay in enum order.
 */
#include "generator_set.h"

#include <cctype>
#include <cstdlib>

#include "generators.h"
#include "tool/tool.h"

namespace Skelvar2 {

namespace {
constexpr const char* kNames[GEN_COUNT] = {
    "Standard rand()", "Tool randMWC()", "Tool randWELL()", "LCG (Knuth)",
    "PCG32",           "Xoshiro256++",   "Xoroshiro128+",
};
constexpr const char* kKeys[GEN_COUNT] = {"rand",  "mwc",          "well",         "lcg",
                                          "pcg32", "xoshiro256pp", "xoroshiro128p"};

// Compares byte by byte after tolower. The cast to unsigned char keeps bytes above 0x7F from
// reaching tolower as negative values, which it does not accept.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr double kTwoPowMinus32 = 2.3283064365386963e-10;
constexpr double kTwoPowMinus53 = 1.1102230246251565e-16;

double unitFrom32(uint32_t x) {
  return static_cast<double>(x) * kTwoPowMinus32;
}
// Shifting out the low 11 bits leaves 53 bits, which a double holds exactly, so the conversion
// never rounds.
double unitFrom64(uint64_t x) {
  return static_cast<double>(x >> 11) * kTwoPowMinus53;
}
}  // namespace

const char* generatorName(int id) {
  return (id >= 0 && id < GEN_COUNT) ? kNames[id] : "";
}

const char* generatorKey(int id) {
  return (id >= 0 && id < GEN_COUNT) ? kKeys[id] : "";
}

// Display names must match exactly, and keys may be in any case. For example, 'PCG32' and 'Pcg32'
// both give 4, while 'pcg32 ' gives -1 because its size differs from every key. An empty string
// matches nothing.
int findGenerator(std::string_view nameOrKey) {
  for (int g = 0; g < GEN_COUNT; ++g) {
    if (nameOrKey == kNames[g] || equalIgnoringCase(nameOrKey, kKeys[g])) return g;
  }
  return -1;
}

void seedGenerators(Halvex::Tool& tool, uint32_t seed, uint64_t pcgStream) {
  std::srand(seed);
  tool.seedMWC(seed);
  tool.seedWELL(seed, nullptr);
  lcgSeed(seed);
  pcg32Seed(seed, pcgStream);
  xoshiro256Seed(seed);
  xoroshiro128Seed(seed);
}

// The unit and word draws of one generator advance the same state, so mixing them in one test
// interleaves a single sequence.
std::array<GeneratorAdapters, GEN_COUNT> makeAdapters(Halvex::Tool& tool) {
  Halvex::Tool* t = &tool;
  return {{
      // RAND_MAX as the divisor keeps 1.0 reachable, as with any C library's range.
      {kNames[GEN_STD_RAND], [] { return static_cast<double>(std::rand()) / RAND_MAX; },
       [] { return static_cast<uint32_t>(std::rand()); }},
      {kNames[GEN_TOOL_MWC], [t] { return unitFrom32(t->randMWC()); },
       [t] { return t->randMWC(); }},
      {kNames[GEN_TOOL_WELL], [t] { return unitFrom32(t->randWELL(nullptr, nullptr)); },
       [t] { return t->randWELL(nullptr, nullptr); }},
      {kNames[GEN_LCG], [] { return unitFrom32(lcgNext()); }, [] { return lcgNext(); }},
      {kNames[GEN_PCG32], [] { return unitFrom32(pcg32Next()); }, [] { return pcg32Next(); }},
      {kNames[GEN_XOSHIRO256], [] { return unitFrom64(xoshiro256Next()); },
       [] { return static_cast<uint32_t>(xoshiro256Next()); }},
      {kNames[GEN_XOROSHIRO128], [] { return unitFrom64(xoroshiro128Next()); },
       [] { return static_cast<uint32_t>(xoroshiro128Next()); }},
  }};
}

}  // namespace Skelvar2
