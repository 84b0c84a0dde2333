#pragma once
// The state of every block of a class segment: one byte per block, in pages mapped
// just below the segment, so a block's byte is found from its address and class
// alone. The byte, not anything inside the block, tells a block in use from a free
// one: the owner of a block may write any bytes into it, the kit's links included.
//
// Two threads freeing one block at the same instant may both read it in use before
// either marks it freed: the byte is read and written with plain stores, since a
// locked exchange on every free would cost more than the rest of the free. The
// window is the few cycles between the two; a block both kept is caught when it is
// handed out the second time, since its byte then reads in use (markHandedOut).
#include <cstdint>

#include "core/detail/alloc_segment_map.h"
#include "core/detail/alloc_size_class.h"

namespace Halvex::detail {

enum BlockState : uint8_t {
  BS_NEVER_HANDED_OUT = 0,  // fresh pages read as zero: carved or not, never allocated
  BS_IN_USE = 1,
  BS_FREED = 2,
};

// The state byte of the block `fromEnd` blocks from its segment's end
// (blockFromEnd): the bytes count down from the segment's start, the last block's
// just below it. A class c segment thus has classStateBytes(c) bytes of them.
constexpr uint64_t classStateBytes(unsigned c) { return classSegmentBlocks(c); }

inline uint8_t* blockStateAt(uintptr_t block, uint64_t fromEnd) {
  return reinterpret_cast<uint8_t*>((block & ~kSegmentMask) - 1 - fromEnd);
}

inline uint8_t* blockStateOf(const void* block, unsigned c) {
  const auto address = reinterpret_cast<uintptr_t>(block);
  return blockStateAt(address, blockFromEnd(address, c));
}

// Marks a block taken from a free list in use; false when it already was, that is
// when the block reached two lists.
inline bool markHandedOut(const void* block, unsigned c) {
  uint8_t* state = blockStateOf(block, c);
  if (__atomic_load_n(state, __ATOMIC_RELAXED) == BS_IN_USE) [[unlikely]] return false;
  __atomic_store_n(state, BS_IN_USE, __ATOMIC_RELAXED);
  return true;
}

// Marks the block freed and returns what it was: BS_IN_USE for a legal free.
inline uint8_t claimForFree(uint8_t* state) {
  const uint8_t was = __atomic_load_n(state, __ATOMIC_RELAXED);
  __atomic_store_n(state, uint8_t{BS_FREED}, __ATOMIC_RELAXED);
  return was;
}
inline uint8_t claimForFree(const void* block, unsigned c) { return claimForFree(blockStateOf(block, c)); }

inline uint8_t blockState(const void* block, unsigned c) {
  return __atomic_load_n(blockStateOf(block, c), __ATOMIC_RELAXED);
}

}  // namespace Halvex::detail
