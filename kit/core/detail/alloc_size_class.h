#pragma once
// Size classes and segment geometry of the block allocator. Class c serves blocks of
// 2^(c+1) bytes, from 8 bytes (class 2) to 512 KiB (class 18), out of 1 MiB segments
// whose first word holds the class.
#include <cstdint>

namespace Halvex::detail {

inline constexpr unsigned kMinClass = 2;
inline constexpr unsigned kMaxClass = 18;
inline constexpr unsigned kClassCount = kMaxClass + 1;  // tables indexed by class
inline constexpr unsigned kBinCount = 65;               // thread bins, indexed by class

inline constexpr uint64_t kSegmentBytes = uint64_t{1} << 20;
inline constexpr uint64_t kSegmentMask = kSegmentBytes - 1;
// Every segment keeps at least this much header before its blocks.
inline constexpr uint64_t kSegmentMinHeader = 64;
// Class 2's header also holds a node of the class's batch store.
inline constexpr uint64_t kBatchStoreHeader = 4096;
inline constexpr unsigned kBatchStoreCapacity = 512;

inline constexpr uint64_t kLargestClassBlock = uint64_t{1} << (kMaxClass + 1);  // 512 KiB
// Requests above this are refused outright: no address space can hold them, and
// rounding them up to whole segments would overflow.
inline constexpr uint64_t kLargestRequest = uint64_t{1} << 48;

constexpr uint64_t classBlockBytes(unsigned c) { return uint64_t{1} << (c + 1); }

// Blocks traded between a thread cache and the class pool at a time.
constexpr uint32_t classBatchBlocks(unsigned c) {
  const uint32_t shifted = 0x1FFFFu >> c;
  return (shifted < 255 ? shifted : 255) + 1;
}

constexpr uint64_t classSegmentBlocks(unsigned c) {
  const uint64_t usable = kSegmentBytes - kSegmentMinHeader - (c == kMinClass ? kBatchStoreHeader : 0);
  return usable / classBlockBytes(c);
}

// Offset of the first block of a class inside its segment: blocks fill the segment's end.
constexpr uint64_t classBlockAreaOffset(unsigned c) {
  return kSegmentBytes - classSegmentBlocks(c) * classBlockBytes(c);
}

// Class of a request of 1..kLargestClassBlock bytes: the highest set bit of the
// request rounded up to a multiple of 8, less one.
inline unsigned sizeClassOf(uint64_t size) {
  return static_cast<unsigned>(__builtin_clzll((size - 1) | 7)) ^ 63u;
}

inline unsigned segmentClassOf(const void* block) {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(block) & ~kSegmentMask);
}

static_assert(classBatchBlocks(2) == 256 && classBatchBlocks(9) == 256);
static_assert(classBatchBlocks(10) == 128 && classBatchBlocks(16) == 2);
static_assert(classBatchBlocks(17) == 1 && classBatchBlocks(18) == 1);
static_assert(classSegmentBlocks(2) == 130552 && classSegmentBlocks(3) == 65532);
static_assert(classSegmentBlocks(10) == 511 && classSegmentBlocks(18) == 1);
static_assert(classBlockAreaOffset(2) == 4160 && classBlockAreaOffset(3) == 64);

}  // namespace Halvex::detail
