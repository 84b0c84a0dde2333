#pragma once
// The benchmark's own generators: a Knuth LCG, PCG32, Xoshiro256++ and
// Xoroshiro128+. Each is a few process-wide words with a seed and a draw
// routine; the draws are inline, branch-free integer arithmetic so that the
// measured loops time the generator and not a call.
#include <cstdint>

namespace Skelvar2 {

// Multiplier shared by the LCG and PCG32.
constexpr uint64_t kLcgMultiplier = 0x5851F42D4C957F2Dull;
constexpr uint64_t kLcgIncrement = 0x14057B7EF767814Full;
// Coefficient of the increment when seeding PCG32: M*M + M + 1, i.e. the state
// after two steps from 0, adding the seed and one more step.
constexpr uint64_t kPcgSeedIncrementFactor = 0xC0B18CCF4E252D17ull;
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

inline uint64_t lcgState = 0;
// PCG32's published static initialiser.
inline uint64_t pcgState = 0x853C49E6748FEA9Bull;
inline uint64_t pcgInc = 0xDA3E39CB94B95BDBull;
inline uint64_t xoshiroState[4] = {0, 0, 0, 0};
inline uint64_t xoroshiroState[2] = {0, 0};

inline uint64_t rotl64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
inline uint32_t rotr32(uint32_t x, uint32_t r) { return (x >> r) | (x << ((32u - r) & 31u)); }

// The splitmix finaliser both xor-shift families seed from.
inline uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline void lcgSeed(uint64_t seed) { lcgState = seed; }

// Upper half of the new state: the low bits of a power-of-two LCG are weak.
inline uint32_t lcgNext() {
  lcgState = lcgState * kLcgMultiplier + kLcgIncrement;
  return static_cast<uint32_t>(lcgState >> 32);
}

inline void pcg32Seed(uint64_t initState, uint64_t stream) {
  pcgInc = (stream << 1) | 1u;
  pcgState = initState * kLcgMultiplier + pcgInc * kPcgSeedIncrementFactor;
}

// PCG32 XSH-RR: output from the old state, so the step and the output overlap.
inline uint32_t pcg32Next() {
  const uint64_t old = pcgState;
  pcgState = old * kLcgMultiplier + pcgInc;
  const uint32_t xorShifted = static_cast<uint32_t>(((old >> 45) ^ (old >> 27)));
  return rotr32(xorShifted, static_cast<uint32_t>(old >> 59));
}

// Each word is mixed from the previous word, not from a counter.
inline void xoshiro256Seed(uint64_t seed) {
  uint64_t x = seed;
  for (uint64_t& word : xoshiroState) word = x = mix64(x + kGoldenGamma);
}

inline uint64_t xoshiro256Next() {
  uint64_t* s = xoshiroState;
  const uint64_t result = rotl64(s[0] + s[3], 23) + s[0];
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl64(s[3], 45);
  return result;
}

// Same words as the first two of xoshiro256Seed with the same seed.
inline void xoroshiro128Seed(uint64_t seed) {
  xoroshiroState[0] = mix64(seed + kGoldenGamma);
  xoroshiroState[1] = mix64(xoroshiroState[0] + kGoldenGamma);
}

inline uint64_t xoroshiro128Next() {
  uint64_t s0 = xoroshiroState[0];
  uint64_t s1 = xoroshiroState[1];
  const uint64_t result = s0 + s1;
  s1 ^= s0;
  xoroshiroState[0] = rotl64(s0, 24) ^ s1 ^ (s1 << 16);
  xoroshiroState[1] = rotl64(s1, 37);
  return result;
}

}  // namespace Skelvar2
