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

// Blocks fill the end of their segment, so they are counted from it: the last block
// is number 0. The number is what the block's offset leaves of the segment, in
// blocks, and it places the block's state byte (alloc_block_state.h).
inline uint64_t blockFromEnd(uintptr_t address, unsigned kind) {
  return (~address & kSegmentMask) >> ((kind + 1) & 63);
}

// Per map entry, what a block start must look like: the address bits that must be
// clear (the block size less one and every bit above the user address space for a
// class, every bit for the rest, so that only null gets through) and how many
// blocks the segment holds (0 for the rest, which stops null). Two loads from one
// line on the fast path.
struct KindBlockRule {
  uint64_t alignmentMask;
  uint64_t blocks;
};
struct KindBlockRules {
  KindBlockRule rule[256];
  constexpr KindBlockRules() : rule() {
    for (unsigned kind = 0; kind < 256; ++kind) {
      const uint64_t beyondUserSpace = ~((uint64_t{1} << kUserAddressBits) - 1);
      rule[kind] = isClassKind(kind)
                       ? KindBlockRule{(classBlockBytes(kind) - 1) | beyondUserSpace, classSegmentBlocks(kind)}
                       : KindBlockRule{~uint64_t{0}, 0};
    }
  }
};
// Hidden, so position-independent code reaches it directly rather than through the GOT.
inline constexpr KindBlockRules kKindBlockRules __attribute__((visibility("hidden"))){};

// True when `address`, in a stretch of the given kind, may be the start of a block;
// `fromEnd` receives its number from the segment's end.
inline bool mayStartBlock(uintptr_t address, unsigned kind, uint64_t& fromEnd) {
  const KindBlockRule& rule = kKindBlockRules.rule[kind];
  fromEnd = blockFromEnd(address, kind);
  return (address & rule.alignmentMask) == 0 && fromEnd < rule.blocks;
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
