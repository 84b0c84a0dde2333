// Misuse of the allocator stops the process with one line naming the operation, the
// address and what is wrong, before a block can be handed out twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "allocator_test_support.h"
#include "core/detail/alloc_block_state.h"
#include "core/detail/alloc_free_link.h"
#include "core/detail/alloc_thread_cache.h"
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

// A free block written to (its link destroyed), then freed again: the block's state,
// not its bytes, tells that it is free.
void doubleFreeAfterAWriteAfterFree() {
  char* p = alloc(32);
  memFree(p);
  std::memset(p, 0, 32);
  memFree(p);
}

// A free block written to: the allocation that follows its link stops rather than
// hand out memory no list owns.
void allocationThroughAFreeBlockWrittenTo() {
  char* p = alloc(32);
  memFree(p);
  std::memset(p, 0, 32);
  char* once = alloc(32);
  char* twice = alloc(32);
  std::printf("%p %p\n", static_cast<void*>(once), static_cast<void*>(twice));
}

// The next block the calling thread would hand out of a class: carved, never allocated.
void* nextBlockOfTheThreadCache(uint64_t size) {
  alloc(size);  // fills the cache; kept, so the head is one never handed out
  return detail::tThreadBins.freeList[detail::sizeClassOf(size)];
}

// Two threads free one block at the same instant, round after round: the process
// stops at a double free before a block has two owners, whether at the free or
// when the block would be handed out a second time.
void twoThreadsFreeOneBlockAtOnce() {
  for (int round = 0; round < 1000; ++round) {
    char* p = alloc(64);
    std::atomic<int> ready{0};
    auto freeIt = [&] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      memFree(p);
    };
    std::thread other(freeIt);
    freeIt();
    other.join();
  }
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

// What two simultaneous frees leave when both read the block in use: the block on
// two lists (here the same list twice, as each free would push it). Handing it out
// the second time stops the process.
void aBlockOnTwoListsIsNotHandedOutTwice() {
  char* p = alloc(32);
  char* q = alloc(32);
  memFree(p);
  memFree(q);
  detail::threadCachePush(p, detail::sizeClassOf(32));  // the second winner's push
  for (int i = 0; i < 4; ++i) alloc(32);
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
      {"double free after a write after free", doubleFreeAfterAWriteAfterFree,
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(32 bytes\\)"},
      {"allocation through a free block written to", allocationThroughAFreeBlockWrittenTo,
       "\\[Memory\\] Fatal: the free list of 32-byte blocks is corrupt at block " ADDR},
      {"free of a block not carved yet", freeOfABlockNotCarvedYet,
       "\\[Memory\\] Fatal: block " ADDR " \\(2048 bytes\\) was freed before the kit ever handed it out"},
      {"free of a carved block never handed out", [] { memFree(nextBlockOfTheThreadCache(16384)); },
       "\\[Memory\\] Fatal: block " ADDR " \\(16384 bytes\\) was freed before the kit ever handed it out"},
      {"memSize of a carved block never handed out", [] { memSize(nextBlockOfTheThreadCache(300)); },
       "\\[Memory\\] Fatal: memSize of block " ADDR " \\(512 bytes\\), which the kit never handed out"},
      {"two threads free one block at once", twoThreadsFreeOneBlockAtOnce,
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(64 bytes\\)"},
      {"a block that reached two free lists", aBlockOnTwoListsIsNotHandedOutTwice,
       "\\[Memory\\] Fatal: double free of block " ADDR " \\(32 bytes\\): two threads freed it at once"},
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

// A block in use is freed as usual whatever its bytes: the key itself, links the key
// encodes (to null, to itself, to free blocks of its class) or anything else.
TEST(AllocatorMisuse, BlocksHoldingAnyBytesAreFreedNormally) {
  if (test::kSystemAllocator) GTEST_SKIP() << "sanitizer builds serve kit memory from the C library";
  int onStack = 0;
  char* freeNeighbour = alloc(32);
  memFree(freeNeighbour);
  struct Lookalike {
    const char* name;
    std::function<uint64_t(char* self)> word;
  };
  const Lookalike lookalikes[] = {
      {"the key", [](char*) { return detail::freeLinkKey(); }},
      {"a link to null", [](char*) { return detail::encodeLink(nullptr); }},
      {"a link to itself", [](char* self) { return detail::encodeLink(self); }},
      {"a link to a free block of its class", [&](char*) { return detail::encodeLink(freeNeighbour); }},
      {"a link to the stack", [&](char*) { return detail::encodeLink(&onStack); }},
      {"a link to 1", [](char*) { return detail::encodeLink(reinterpret_cast<void*>(1)); }},
      {"a high address link", [](char*) { return detail::encodeLink(reinterpret_cast<void*>(0x7fff'0000'0000)); }},
      {"all ones", [](char*) { return ~uint64_t{0}; }},
  };
  for (const Lookalike& l : lookalikes) {
    SCOPED_TRACE(l.name);
    char* p = alloc(32);
    const uint64_t word = l.word(p);
    std::memcpy(p, &word, sizeof word);
    memFree(p);
    char* again = alloc(32);
    EXPECT_EQ(again, p);
    memFree(again);
  }
}

TEST(AllocatorMisuseDeathTest, EveryProcessDrawsItsOwnFreeLinkKey) {
  if (test::kSystemAllocator) GTEST_SKIP() << "sanitizer builds serve kit memory from the C library";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child is a fresh process
  memFree(alloc(8));
  char ours[40];
  std::snprintf(ours, sizeof ours, "key %016llx", static_cast<unsigned long long>(detail::freeLinkKey()));
  EXPECT_EXIT(
      {
        memFree(alloc(8));
        std::fprintf(stderr, "key %016llx\n", static_cast<unsigned long long>(detail::freeLinkKey()));
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), testing::AllOf(testing::HasSubstr("key "), testing::Not(testing::HasSubstr(ours))));
  // Neither all zero nor all one in the top bits, so small numbers and small negative
  // numbers never decode to links.
  EXPECT_FALSE(detail::decodesToLink(0));
  EXPECT_FALSE(detail::decodesToLink(~uint64_t{0}));
}

}  // namespace
}  // namespace Halvex
