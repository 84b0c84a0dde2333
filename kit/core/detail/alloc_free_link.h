#pragma once
// The first word of every free block: the link to the next free block, stored XOR-ed
// with a key whose top bits no address has. A free block thus reads as one (its first
// word decodes to null or to an address), a block in use does not (allocation clears
// the word), and a second free of the same block is seen at once, whichever thread
// freed it first and wherever the block went since: a thread cache, a batch, a pool.
//
// Anything but a real link decodes to a value with some of the top bits set, except
// for one in 2^17 random words; those get the full check on the slow path, which
// also asks that the decoded link be null or a block of the same class.
#include <cstdint>

#include "core/detail/alloc_segment_map.h"

namespace Halvex::detail {

// Top 17 bits 0x16FC2: neither all zero nor all one, so neither small numbers,
// pointers, nor small negative numbers look like links.
inline constexpr uint64_t kFreeLinkKey = 0xB7E151628AED2A6Bull;

inline uint64_t encodeLink(const void* next) { return reinterpret_cast<uintptr_t>(next) ^ kFreeLinkKey; }
inline uint64_t decodeLink(uint64_t word) { return word ^ kFreeLinkKey; }
// True for every free block; false for a block in use but for rare words.
inline bool wordLooksFree(uint64_t word) { return (decodeLink(word) >> kUserAddressBits) == 0; }

inline uint64_t& firstWord(void* block) { return *static_cast<uint64_t*>(block); }
inline void* linkOf(void* block) { return reinterpret_cast<void*>(decodeLink(firstWord(block))); }
inline void setLink(void* block, const void* next) { firstWord(block) = encodeLink(next); }

}  // namespace Halvex::detail
