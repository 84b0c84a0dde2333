#pragma once
// The state of every block of a class segment: one byte per block, in pages mapped
// below the segment, so a block's byte is found from its address and class
// alone. The byte, not anything inside the block, tells a block in use from a free
// one: the owner of a block may write any bytes into it, the kit's links included.
//
// Two threads freeing one block at the same instant may both read it in use before
// either marks it freed: the byte is read and written with plain loads and stores,
// since a locked exchange on every free would cost more than the rest of the free.
// (A legal program hands a block to another thread with some synchronisation, which
// orders the owner's marks before the other thread's free.) The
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

// The state bytes of a segment lie in the kStateAreaBytes just below it, the byte of
// block number n (blockIndex) n bytes into them: one add to the segment's start, the
// same for every class. A class c segment's bytes are those from classFirstIndex(c)
// to 2^(19-c); class 2's fill the area up to the segment.
inline constexpr uint64_t kStateAreaBytes = uint64_t{1} << 17;
static_assert(classFirstIndex(kMinClass) + classSegmentBlocks(kMinClass) == kStateAreaBytes);

// Bytes below a class c segment that must be mapped: from the page of its first state byte.
constexpr uint64_t classStateLead(unsigned c) { return kStateAreaBytes - (classFirstIndex(c) & ~uint64_t{4095}); }

inline uint8_t* blockStateAt(uintptr_t block, uint64_t index) {
  return reinterpret_cast<uint8_t*>((block & ~kSegmentMask) + index - kStateAreaBytes);
}

inline uint8_t* blockStateOf(const void* block, unsigned c) {
  const auto address = reinterpret_cast<uintptr_t>(block);
  return blockStateAt(address, blockIndex(address, c));
}

// Marks a block taken from a free list in use; false when it already was, that is
// when the block reached two lists.
inline bool markHandedOut(const void* block, unsigned c) {
  uint8_t* state = blockStateOf(block, c);
  if (*state == BS_IN_USE) [[unlikely]] return false;
  *state = BS_IN_USE;
  return true;
}

// Marks a block in use freed and returns true; false, leaving the byte as it is,
// for any other block.
inline bool claimForFree(uint8_t* state) {
  if (*state != BS_IN_USE) [[unlikely]] return false;
  *state = BS_FREED;
  return true;
}
inline bool claimForFree(const void* block, unsigned c) { return claimForFree(blockStateOf(block, c)); }

inline uint8_t blockState(const void* block, unsigned c) {
  return __atomic_load_n(blockStateOf(block, c), __ATOMIC_RELAXED);
}

}  // namespace Halvex::detail
