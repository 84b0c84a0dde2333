// The full checks behind the allocator's fast paths, and the fatal reports of misuse.
// A misused allocator cannot be trusted to go on: every report ends the process.
#include "core/detail/alloc_misuse.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/detail/alloc_block_state.h"
#include "core/detail/alloc_segment_map.h"
#include "core/detail/alloc_segments.h"
#include "core/detail/alloc_size_class.h"
#include "core/detail/alloc_thread_cache.h"

namespace Halvex::detail {
namespace {

using ull = unsigned long long;

[[noreturn]] __attribute__((format(printf, 1, 2))) void fatal(const char* format, ...) {
  // Formatted on the stack: the heap of the process may be the very thing misused.
  char line[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fputs(line, stderr);
  std::fflush(stderr);
  std::abort();
}

const char* useName(BlockUse use) {
  switch (use) {
    case BlockUse::Free: return "memFree";
    case BlockUse::Size: return "memSize";
    case BlockUse::Realloc: return "memRealloc";
  }
  return "?";
}

// What a pointer is, as far as the kit can tell.
struct Finding {
  enum Kind {
    Null,
    InUse,           // a block in use: `block` is the pointer itself
    Freed,           // a free block, or a given-back big block
    NeverHandedOut,  // a block of a segment the kit never allocated
    Foreign,         // no kit memory there
    InsideBlock,     // not the start of the block at `block`
    InHeader,        // in a segment header
    InsideBig,       // inside the big block at `block`
    InsideFreedBig,  // inside a given-back big block at `block`
  } kind;
  uintptr_t block = 0;
  uint64_t bytes = 0;
  unsigned sizeClass = 0;  // 0 for big blocks
};

Finding::Kind kindOfState(uint8_t state) {
  switch (state) {
    case BS_IN_USE: return Finding::InUse;
    case BS_NEVER_HANDED_OUT: return Finding::NeverHandedOut;
    default: return Finding::Freed;
  }
}

// First MiB of the big block (in use or given back) whose stretch holds `address`.
uintptr_t bigBlockStart(uintptr_t address, unsigned inner) {
  uintptr_t start = address & ~kSegmentMask;
  while (segmentKindAt(start) == inner) start -= kSegmentBytes;
  return start;
}

uint64_t freedBigBytes(uintptr_t start) {
  uint64_t bytes = kSegmentBytes;
  while (segmentKindAt(start + bytes) == SK_BIG_FREED_INNER) bytes += kSegmentBytes;
  return bytes;
}

Finding classify(const void* ptr) {
  const auto address = reinterpret_cast<uintptr_t>(ptr);
  if (!ptr) return {Finding::Null};
  const unsigned kind = segmentKindAt(address);
  if (isClassKind(kind)) {
    const uint64_t bytes = classBlockBytes(kind);
    const uintptr_t start = address & ~(bytes - 1);
    if ((address & kSegmentMask) < classBlockAreaOffset(kind)) return {Finding::InHeader, 0, bytes, kind};
    if (start != address) return {Finding::InsideBlock, start, bytes, kind};
    return {kindOfState(blockState(ptr, kind)), address, bytes, kind};
  }
  switch (kind) {
    case SK_BIG:
    case SK_BIG_INNER: {
      const uintptr_t start = bigBlockStart(address, SK_BIG_INNER);
      const uint64_t bytes = bigBlockSize(reinterpret_cast<void*>(start));
      return {start == address ? Finding::InUse : Finding::InsideBig, start, bytes};
    }
    case SK_BIG_FREED:
    case SK_BIG_FREED_INNER: {
      const uintptr_t start = bigBlockStart(address, SK_BIG_FREED_INNER);
      return {start == address ? Finding::Freed : Finding::InsideFreedBig, start, freedBigBytes(start)};
    }
    default:
      return {Finding::Foreign};
  }
}

[[noreturn]] void report(const void* ptr, const Finding& f, BlockUse use) {
  const char* op = useName(use);
  const auto bytes = static_cast<ull>(f.bytes);
  const auto* block = reinterpret_cast<const void*>(f.block);
  const auto offset = static_cast<ull>(reinterpret_cast<uintptr_t>(ptr) - f.block);
  switch (f.kind) {
    case Finding::Freed:
      if (use == BlockUse::Free) fatal("[Memory] Fatal: double free of block %p (%llu bytes)\n", ptr, bytes);
      fatal("[Memory] Fatal: %s of freed block %p (%llu bytes)\n", op, ptr, bytes);
    case Finding::NeverHandedOut:
      if (use == BlockUse::Free) {
        fatal("[Memory] Fatal: block %p (%llu bytes) was freed before the kit ever handed it out\n", ptr, bytes);
      }
      fatal("[Memory] Fatal: %s of block %p (%llu bytes), which the kit never handed out\n", op, ptr, bytes);
    case Finding::InsideBlock:
      fatal("[Memory] Fatal: %s of %p, which is not a block the kit handed out: %llu bytes into the %llu-byte block %p\n",
            op, ptr, offset, bytes, block);
    case Finding::InHeader:
      fatal("[Memory] Fatal: %s of %p, which is not a block the kit handed out: it lies in the header of a segment of "
            "%llu-byte blocks\n", op, ptr, bytes);
    case Finding::InsideBig:
      fatal("[Memory] Fatal: %s of %p, which is not a block the kit handed out: %llu bytes into the big block %p "
            "(%llu bytes)\n", op, ptr, offset, block, bytes);
    case Finding::InsideFreedBig:
      fatal("[Memory] Fatal: %s of %p, which is not a block the kit handed out: %llu bytes into the freed big block %p "
            "(%llu bytes)\n", op, ptr, offset, block, bytes);
    default:
      fatal("[Memory] Fatal: %s of %p, which is not a block the kit handed out: no kit memory is there\n", op, ptr);
  }
}

}  // namespace

void freeChecked(void* ptr) {
  const Finding f = classify(ptr);
  if (f.kind == Finding::Null) return;
  if (f.kind != Finding::InUse) report(ptr, f, BlockUse::Free);
  if (f.sizeClass == 0) return bigBlockFree(ptr);
  // Another thread may have freed it since it was classified: checked again as it is marked.
  if (!claimForFree(ptr, f.sizeClass)) reportFreeOfUnusedBlock(ptr, f.sizeClass);
  threadCachePush(ptr, f.sizeClass);
}

bool reportFreeOfUnusedBlock(const void* block, unsigned sizeClass) {
  // Read again here: a byte that reads in use by now was freed and handed out again
  // by other threads meanwhile, so this free was a second one all the same.
  const Finding::Kind kind =
      blockState(block, sizeClass) == BS_NEVER_HANDED_OUT ? Finding::NeverHandedOut : Finding::Freed;
  const Finding f{kind, reinterpret_cast<uintptr_t>(block), classBlockBytes(sizeClass), sizeClass};
  report(block, f, BlockUse::Free);
}

uint64_t checkedBlockSize(const void* ptr, BlockUse use) {
  const Finding f = classify(ptr);
  if (f.kind == Finding::Null) return 0;
  if (f.kind != Finding::InUse) report(ptr, f, use);
  return f.bytes;
}

void* reportHandedOutTwice(void* block, unsigned sizeClass) {
  fatal("[Memory] Fatal: double free of block %p (%llu bytes): two threads freed it at once, and it was about "
        "to be handed out a second time\n", block, static_cast<ull>(classBlockBytes(sizeClass)));
}

void* reportCorruptFreeList(void* block, unsigned sizeClass) {
  fatal("[Memory] Fatal: the free list of %llu-byte blocks is corrupt at block %p: a freed block was written to\n",
        static_cast<ull>(classBlockBytes(sizeClass)), block);
}

}  // namespace Halvex::detail
