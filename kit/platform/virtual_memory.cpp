// POSIX memory mapping for the allocator.
#include "platform/virtual_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Halvex {
namespace {

// A region given back later needs its size at free time, and mmap keeps no size we
// could ask for. The size is stored in one extra page mapped just below the region:
// the region itself stays 1 MiB aligned and free of headers, and no side table
// (which would need memory and a lock of its own) is needed.
constexpr uint64_t kSizePageBytes = 4096;

uint64_t pageBytes() {
  static const uint64_t bytes = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// Maps `lead + size` bytes so that the byte at offset `lead` is aligned to
// kVmAlignment: over-maps by the alignment, then trims both ends.
char* mapAligned(uint64_t size, uint64_t lead) {
  const uint64_t wanted = lead + size;
  const uint64_t span = wanted + kVmAlignment;
  if (span < wanted) return nullptr;  // overflow: no such region exists
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (base + lead + kVmAlignment - 1) & ~(kVmAlignment - 1);
  const uintptr_t start = aligned - lead;
  const uintptr_t end = aligned + size;
  if (start > base) munmap(raw, start - base);
  if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

void* vmAllocAligned(uint64_t size, uint64_t lead) {
  return mapAligned(size, lead);
}

void* vmAllocRegion(uint64_t size) {
  const uint64_t lead = kSizePageBytes > pageBytes() ? kSizePageBytes : pageBytes();
  char* region = mapAligned(size, lead);
  if (region) reinterpret_cast<uint64_t*>(region)[-1] = size;
  return region;
}

uint64_t vmRegionSize(const void* region) {
  return static_cast<const uint64_t*>(region)[-1];
}

void vmFreeRegion(void* region) {
  const uint64_t lead = kSizePageBytes > pageBytes() ? kSizePageBytes : pageBytes();
  const uint64_t size = vmRegionSize(region);
  munmap(static_cast<char*>(region) - lead, lead + size);
}

uint64_t systemHeapUsableSize(const void* block) {
  return malloc_usable_size(const_cast<void*>(block));
}

}  // namespace Halvex
