#pragma once
// The arithmetic of Tool's generators on plain words, shared by Tool and its
// tests. Every function is a few integer operations with no allocation.
#include <cstdint>

namespace Halvex::toolrandom {

constexpr uint32_t kMwcLag = 4096;  // a power of two: the index wraps with a mask
constexpr uint32_t kMwcMultiplier = 18705;
constexpr uint32_t kMwcInitialCarry = 362436;
constexpr uint32_t kWellWords = 16;
constexpr uint32_t kSeedGamma = 0x9E3779B9u;
constexpr uint64_t kPcgMultiplier = 0x5851F42D4C957F2Dull;
constexpr uint64_t kPcgInitialState = 0x853C49E6748FEA9Bull;
constexpr uint64_t kPcgInitialInc = 0xDA3E39CB94B95BDBull;

// The MWC position, one for the whole process: every Tool shares it and
// seeding leaves it where it is. Starts at kMwcLag - 1 so the first draw of the
// process uses table word 0.
extern uint32_t mwcIndex;

// Fills `count` (at least 3) words from one seed: two golden-ratio steps, then
// each word mixes the words three and two places back with its own position.
inline void seedTable(uint32_t* words, uint32_t count, uint32_t seed) {
  words[0] = seed;
  words[1] = seed + kSeedGamma;
  words[2] = seed + 2u * kSeedGamma;
  for (uint32_t i = 3; i < count; ++i) words[i] = words[i - 3] ^ words[i - 2] ^ kSeedGamma ^ i;
}

// Complement-multiply-with-carry, lag 4096, on `table` and `carry`, advancing
// `index`. The table never overlaps the carry or the index; saying so (and
// storing the table word first) lets a loop keep both in registers.
inline uint32_t mwcNext(uint32_t* __restrict table, uint32_t& carry, uint32_t& index) {
  const uint32_t i = (index + 1) & (kMwcLag - 1);
  const uint64_t t = static_cast<uint64_t>(table[i]) * kMwcMultiplier + carry;
  const uint32_t result = 0xFFFFFFFEu - static_cast<uint32_t>(t);
  table[i] = result;
  carry = static_cast<uint32_t>(t >> 32);
  index = i;
  return result;
}

// WELL512a on a 16-word state and its position, which lies outside the state;
// as with the MWC carry, that lets a loop keep the position in a register.
inline uint32_t wellNext(uint32_t& index, uint32_t* __restrict state) {
  const uint32_t i = index;
  const uint32_t next = (i + 15) & 15;
  uint32_t a = state[i];
  uint32_t c = state[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = state[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  state[i] = a;
  const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  a = state[next];
  const uint32_t result = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  state[next] = result;
  index = next;
  return result;
}

}  // namespace Halvex::toolrandom
