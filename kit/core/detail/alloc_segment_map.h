#pragma once
// What the kit holds in each 1 MiB stretch of the address space: one byte per stretch
// of the whole user address space. The fast paths read a block's class here rather
// than from its segment's first word (the first line of every segment falls in the
// same cache set, so those reads evict each other), and a pointer in a stretch the
// kit does not hold is known for what it is before anything is read through it.
#include <cstdint>

#include "core/detail/alloc_size_class.h"

namespace Halvex::detail {

// The system maps user memory below 2^47 unless asked for higher addresses, which
// the kit never does.
inline constexpr unsigned kUserAddressBits = 47;
inline constexpr uint64_t kSegmentMapEntries = uint64_t{1} << (kUserAddressBits - 20);

// Map entries: 0 for a stretch the kit does not hold, the class (2..18) for a segment,
// and these for big blocks. A given-back big block stays marked until its stretch is
// used again, so a second free of it is told apart from a foreign pointer.
enum SegmentKind : uint8_t {
  SK_FOREIGN = 0,
  SK_BIG = 0x40,              // first MiB of a big block in use
  SK_BIG_INNER = 0x41,        // every further MiB of it
  SK_BIG_FREED = 0x42,        // first MiB of a big block given back
  SK_BIG_FREED_INNER = 0x43,
};

// 128 MiB of zero-initialised address space: only the pages that cover the kit's own
// memory are ever written, and reading the others maps no memory of its own.
extern uint8_t gSegmentMap[kSegmentMapEntries] __attribute__((visibility("hidden")));

inline unsigned segmentKindAt(uintptr_t address) {
  const uintptr_t index = address >> 20;
  if (index >= kSegmentMapEntries) [[unlikely]] return SK_FOREIGN;
  return __atomic_load_n(&gSegmentMap[index], __ATOMIC_RELAXED);
}

// The entry of `address` without the bounds check: an address beyond the user
// address space reads the entry of an alias, so callers must also ask the address to
// fit (mayStartBlock does).
inline unsigned segmentKindAtUnchecked(uintptr_t address) {
  return __atomic_load_n(&gSegmentMap[(address >> 20) & (kSegmentMapEntries - 1)], __ATOMIC_RELAXED);
}

constexpr bool isClassKind(unsigned kind) { return kind - kMinClass <= kMaxClass - kMinClass; }

// A block's number in its segment: its offset in blocks. Blocks fill the end of their
// segment, so a class c segment's blocks have the numbers from classFirstIndex(c) up
// to, not including, 2^(19-c). The number places the block's state byte
// (alloc_block_state.h).
inline uint64_t blockIndex(uintptr_t address, unsigned kind) {
  return (address & kSegmentMask) >> ((kind + 1) & 63);
}
constexpr uint64_t classFirstIndex(unsigned c) { return classBlockAreaOffset(c) >> (c + 1); }

// Per map entry, what a block start must look like: the address bits that must be
// clear (the block size less one and every bit above the user address space for a
// class, every bit for the rest, so that only null gets through) and the lowest
// block number (past the segment header; no number reaches it for the rest, which
// stops null). Two tables of words, each read with one scaled load on the fast path.
inline constexpr uint64_t kNoBlockIndex = ~uint64_t{0};
struct KindBlockRules {
  uint64_t alignmentMask[256];
  uint64_t firstIndex[256];
  constexpr KindBlockRules() : alignmentMask(), firstIndex() {
    for (unsigned kind = 0; kind < 256; ++kind) {
      const uint64_t beyondUserSpace = ~((uint64_t{1} << kUserAddressBits) - 1);
      alignmentMask[kind] = isClassKind(kind) ? (classBlockBytes(kind) - 1) | beyondUserSpace : ~uint64_t{0};
      firstIndex[kind] = isClassKind(kind) ? classFirstIndex(kind) : kNoBlockIndex;
    }
  }
};
// Hidden, so position-independent code reaches it directly rather than through the GOT.
// Not constant: while statistics are kept, every class's first number reads
// kNoBlockIndex, which sends each free and size query to the full check, where the
// statistics are taken (setFastPathsOpen). The alignment masks never change.
extern KindBlockRules gKindBlockRules __attribute__((visibility("hidden")));

// True when `address`, in a stretch of the given kind, may be the start of a block;
// `index` receives its number in the segment.
inline bool mayStartBlock(uintptr_t address, unsigned kind, uint64_t& index) {
  index = blockIndex(address, kind);
  return (address & gKindBlockRules.alignmentMask[kind]) == 0 &&
         index >= gKindBlockRules.firstIndex[kind];
}

// Marks `bytes` (a multiple of 1 MiB) from `start`: `first` for the first MiB, `rest`
// for the others. Only the holder of the stretch writes it, so no lock is needed.
inline void segmentMapMark(uintptr_t start, uint64_t bytes, uint8_t first, uint8_t rest) {
  const uintptr_t index = start >> 20;
  const uint64_t count = bytes >> 20;
  for (uint64_t i = 0; i < count && index + i < kSegmentMapEntries; ++i) {
    __atomic_store_n(&gSegmentMap[index + i], i == 0 ? first : rest, __ATOMIC_RELAXED);
  }
}

}  // namespace Halvex::detail
