#pragma once
// The state of every block of a class segment: one byte per block, in pages mapped
// just below the segment, so a block's byte is found from its address and class
// alone. The byte, not anything inside the block, tells a block in use from a free
// one: the owner of a block may write any bytes into it, the kit's links included.
//
// A free exchanges the byte, so of two threads freeing one block at the same instant
// exactly one finds it in use.
#include <cstdint>

#include "core/detail/alloc_size_class.h"

namespace Halvex::detail {

enum BlockState : uint8_t {
  BS_NEVER_HANDED_OUT = 0,  // fresh pages read as zero: carved or not, never allocated
  BS_IN_USE = 1,
  BS_FREED = 2,
};

// Bytes of state below a class c segment: one per block-sized step of the segment,
// header included, so the byte's place is a shift of the block's offset.
constexpr uint64_t classStateBytes(unsigned c) { return kSegmentBytes >> (c + 1); }

inline uint8_t* blockStateOf(uintptr_t block, unsigned c) {
  const uintptr_t segment = block & ~kSegmentMask;
  return reinterpret_cast<uint8_t*>(segment - ((kSegmentBytes - (block & kSegmentMask)) >> (c + 1)));
}

inline void markInUse(const void* block, unsigned c) {
  __atomic_store_n(blockStateOf(reinterpret_cast<uintptr_t>(block), c), BS_IN_USE, __ATOMIC_RELAXED);
}

// Marks the block freed and returns what it was: BS_IN_USE for a legal free.
inline uint8_t claimForFree(const void* block, unsigned c) {
  return __atomic_exchange_n(blockStateOf(reinterpret_cast<uintptr_t>(block), c), uint8_t{BS_FREED}, __ATOMIC_RELAXED);
}

inline uint8_t blockState(const void* block, unsigned c) {
  return __atomic_load_n(blockStateOf(reinterpret_cast<uintptr_t>(block), c), __ATOMIC_RELAXED);
}

}  // namespace Halvex::detail
