// Misuse of the allocator stops the process with one line naming the operation, the
// address and what is wrong, before a block can be handed out twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "allocator_test_support.h"
#include "core/detail/alloc_free_link.h"
#include "core/memory.h"

namespace Halvex {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// How the kit prints an address.
#define ADDR "0x[0-9a-f]+"

char* alloc(uint64_t size) {
  auto* p = static_cast<char*>(memAlloc(size, MC_OBJECT));
  if (!p) std::abort();
  return p;
}

// A block that is freed, then freed again after other frees have carried it on in a
// batch from the thread cache to the class pool.
void doubleFreeAfterItMovedToThePool() {
  char* first = alloc(64);
  memFree(first);
  std::vector<char*> others;
  for (int i = 0; i < 700; ++i) others.push_back(alloc(64));
  for (char* p : others) memFree(p);
  memFree(first);
}

// A free block written to (its link destroyed), then freed again: the second free
// cannot be seen, but the block must still not be handed out twice.
void doubleFreeHiddenByAWriteAfterFree() {
  char* p = alloc(32);
  memFree(p);
  std::memset(p, 0, 32);
  memFree(p);
  char* once = alloc(32);
  char* twice = alloc(32);
  std::printf("%p %p\n", static_cast<void*>(once), static_cast<void*>(twice));
}

// A block beyond the carved part of its segment, freed and then reached by the
// carving of another thread.
void freeOfABlockNotCarvedYet() {
  char* p = alloc(2048);
  memFree(p + 128 * 2048);  // a refill of 2048-byte blocks carves 128 of them
  std::thread([] {
    for (int i = 0; i < 300; ++i) alloc(2048);
  }).join();
}

struct MisuseCase {
  const char* name;
  std::function<void()> misuse;
  const char* message;
};

TEST(AllocatorMisuseDeathTest, EachMisuseStopsWithItsMessage) {
  if (test::kSystemAllocator) GTEST_SKIP() << "sanitizer builds serve kit memory from the C library, whose checks apply";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int onStack = 0;
  const MisuseCase cases[] = {
      {"double free, 32 bytes", [] { char* p = alloc(32); memFree(p); memFree(p); },
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(32 bytes\\)"},
      {"double free, 8 bytes", [] { char* p = alloc(3); memFree(p); memFree(p); },
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(8 bytes\\)"},
      {"double free, 512 KiB", [] { char* p = alloc(400000); memFree(p); memFree(p); },
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(524288 bytes\\)"},
      {"double free after the block moved to the pool", doubleFreeAfterItMovedToThePool,
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(64 bytes\\)"},
      {"double free, big block", [] { char* p = alloc(2 * kMiB); memFree(p); memFree(p); },
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(2097152 bytes\\)"},
      {"double free across two threads",
       [] {
         char* p = alloc(48);
         std::thread([p] { memFree(p); }).join();
         memFree(p);
       },
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(64 bytes\\)"},
      {"double free of a big block across two threads",
       [] {
         char* p = alloc(3 * kMiB);
         std::thread([p] { memFree(p); }).join();
         memFree(p);
       },
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(3145728 bytes\\)"},
      {"free inside a big block", [] { memFree(alloc(2 * kMiB) + 4096); },
       "\\[Memory\\] Fatal: memFree of " ADDR ", which is not a block the kit handed out: 4096 bytes into the big "
       "block " ADDR " \\(2097152 bytes\\)"},
      {"free in the second MiB of a big block", [] { memFree(alloc(3 * kMiB) + kMiB); },
       "memFree of " ADDR ", which is not a block the kit handed out: 1048576 bytes into the big block"},
      {"free inside a small block", [] { memFree(alloc(64) + 8); },
       "memFree of " ADDR ", which is not a block the kit handed out: 8 bytes into the 64-byte block " ADDR},
      {"free of a segment header", [] { memFree(reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(alloc(8)) & ~(kMiB - 1)) + 64); },
       "memFree of " ADDR ", which is not a block the kit handed out: it lies in the header of a segment of 8-byte blocks"},
      {"free of a stack address", [&onStack] { memFree(&onStack); },
       "memFree of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"free of a block's address with a bit set beyond the user address space",
       [] { memFree(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(alloc(32)) | (uint64_t{1} << 50))); },
       "memFree of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"free of a C library block", [] { memFree(std::calloc(4, 8)); },
       "memFree of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"memSize of a freed block", [] { char* p = alloc(100); memFree(p); memSize(p); },
       "\\[Memory\\] Fatal: memSize of freed block " ADDR " \\(128 bytes\\)"},
      {"memSize of a freed big block", [] { char* p = alloc(kMiB + 1); memFree(p); memSize(p); },
       "memSize of freed block " ADDR " \\(2097152 bytes\\)"},
      {"memSize inside a big block", [] { memSize(alloc(2 * kMiB) + 100); },
       "memSize of " ADDR ", which is not a block the kit handed out: 100 bytes into the big block"},
      {"memSize of a stack address", [&onStack] { memSize(&onStack); },
       "memSize of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"memSize of a C library block", [] { memSize(std::calloc(4, 8)); },
       "memSize of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"memRealloc of a freed block", [] { char* p = alloc(100); memFree(p); memRealloc(p, 4000, MC_OBJECT); },
       "\\[Memory\\] Fatal: memRealloc of freed block " ADDR " \\(128 bytes\\)"},
      {"memRealloc inside a big block", [] { memRealloc(alloc(2 * kMiB) + 64, 3 * kMiB, MC_OBJECT); },
       "memRealloc of " ADDR ", which is not a block the kit handed out: 64 bytes into the big block"},
      {"memRealloc of a stack address", [&onStack] { memRealloc(&onStack, 64, MC_OBJECT); },
       "memRealloc of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"memRealloc of a C library block", [] { memRealloc(std::calloc(4, 8), 64, MC_OBJECT); },
       "memRealloc of " ADDR ", which is not a block the kit handed out: no kit memory is there"},
      {"double free hidden by a write after free", doubleFreeHiddenByAWriteAfterFree,
       "\\[Memory\\] Fatal: the free list of 32-byte blocks is corrupt at block " ADDR},
      {"free of a block not carved yet", freeOfABlockNotCarvedYet,
       "\\[Memory\\] Fatal: block " ADDR " \\(2048 bytes\\) was freed before the kit ever handed it out"},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.misuse(), c.message);
  }
}

TEST(AllocatorMisuseDeathTest, TrackedFreeStopsAtADoubleFreeToo) {
  if (test::kSystemAllocator) GTEST_SKIP() << "sanitizer builds serve kit memory from the C library, whose checks apply";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int level : {2, 4}) {
    EXPECT_DEATH(
        {
          memSetTrackingLevel(level);
          char* p = alloc(32);
          memFree(p);
          memFree(p);
        },
        "\\[Memory\\] Fatal: double free of block " ADDR " \\(32 bytes\\)")
        << level;
  }
}

// A block in use whose first word happens to read like a free-list link is freed as
// usual: the full check also asks the link to lead to a block of the same class.
TEST(AllocatorMisuse, BlocksWhoseFirstWordLooksLikeALinkAreFreedNormally) {
  int onStack = 0;
  const uint64_t lookalikes[] = {
      detail::encodeLink(reinterpret_cast<void*>(1)),
      detail::encodeLink(&onStack),
      detail::encodeLink(reinterpret_cast<void*>(uintptr_t{0x7fff'0000'0000})),
  };
  for (uint64_t word : lookalikes) {
    char* p = alloc(32);
    std::memcpy(p, &word, sizeof word);
    memFree(p);
    char* again = alloc(32);
    if (!test::kSystemAllocator) {
      EXPECT_EQ(again, p);
    }
    memFree(again);
  }
}

}  // namespace
}  // namespace Halvex
