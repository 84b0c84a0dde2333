#pragma once
// The first word of every free block: the link to the next free block, stored XOR-ed
// with a key drawn from the system's random source when the first segment is made.
// A free block's word decodes to null or to an address; a write after the free
// almost surely does not, and the next allocation through it stops the process
// rather than hand out memory the list does not own.
//
// Whether a block is free is never read from here (see alloc_block_state.h): its
// owner may have written anything into it, the key and real links included.
#include <cstdint>

#include "core/detail/alloc_segment_map.h"

namespace Halvex::detail {

// Zero until the first segment exists; fixed from then on. No link is written before
// that, since there is no block to write it in.
extern uint64_t gFreeLinkKey __attribute__((visibility("hidden")));

// Draws the key unless it is drawn already. Called under the lock of the segment list.
void ensureFreeLinkKey();

inline uint64_t freeLinkKey() { return __atomic_load_n(&gFreeLinkKey, __ATOMIC_RELAXED); }

inline uint64_t encodeLink(const void* next) { return reinterpret_cast<uintptr_t>(next) ^ freeLinkKey(); }
inline uint64_t decodeLink(uint64_t word) { return word ^ freeLinkKey(); }
// True when the word decodes to null or to a user-space address.
inline bool decodesToLink(uint64_t word) { return (decodeLink(word) >> kUserAddressBits) == 0; }

inline uint64_t& firstWord(void* block) { return *static_cast<uint64_t*>(block); }
inline void* linkOf(void* block) { return reinterpret_cast<void*>(decodeLink(firstWord(block))); }
inline void setLink(void* block, const void* next) { firstWord(block) = encodeLink(next); }

}  // namespace Halvex::detail
