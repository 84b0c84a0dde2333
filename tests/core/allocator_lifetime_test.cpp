// The allocator works before main and after static destructors: its globals need no
// constructor, so no order of static initialisation can find it unready.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory.h"

namespace Halvex {
namespace {

struct StaticUser {
  StaticUser() {
    block = memAlloc(200, MC_OBJECT);
    if (block) std::memset(block, 0x5A, 200);
  }
  // Runs after main: a failure here cannot be a test failure, so it ends the process
  // with an error instead.
  ~StaticUser() {
    memFree(block);
    void* again = memAlloc(5000, MC_OBJECT);
    if (!again) std::abort();
    std::memset(again, 0, 5000);
    memFree(again);
  }
  void* block;
};

StaticUser gStaticUser;

TEST(AllocatorLifetime, BlockAllocatedBeforeMainIsUsable) {
  ASSERT_NE(gStaticUser.block, nullptr);
  EXPECT_GE(memSize(gStaticUser.block), 200u);
  const auto* bytes = static_cast<const unsigned char*>(gStaticUser.block);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(bytes[i], 0x5A);
}

}  // namespace
}  // namespace Halvex
