#pragma once
// Operating-system memory for the allocator: regions aligned to 1 MiB, so that the
// owner of any address inside one is found by clearing its low 20 bits.
#include <cstdint>

namespace Halvex {

// Alignment of every region handed out here.
inline constexpr uint64_t kVmAlignment = uint64_t{1} << 20;

// Commits `size` bytes of zero-filled read-write memory aligned to kVmAlignment,
// preceded by `lead` more bytes of it (from the returned address less `lead`).
// Meant for memory that is kept for the life of the process (it cannot be given
// back). Returns null when the system refuses.
void* vmAllocAligned(uint64_t size, uint64_t lead = 0);

// Like vmAllocAligned, for memory that is given back later with vmFreeRegion.
// The region remembers its size (see vmRegionSize).
void* vmAllocRegion(uint64_t size);

// Size passed to vmAllocRegion for a region it returned.
uint64_t vmRegionSize(const void* region);

// Gives a region from vmAllocRegion back to the system at once.
void vmFreeRegion(void* region);

// Usable size of a block from the C library's malloc (system-allocator builds).
uint64_t systemHeapUsableSize(const void* block);

}  // namespace Halvex
