#pragma once
// A caller's misuse of the allocator (a second free, a pointer the kit never handed
// out, a freed block passed to memSize or memRealloc) stops the process with one line
// on standard error naming the operation, the address and what is wrong. These are
// the full checks; the fast paths make the cheap ones and come here when one fails.
#include <cstdint>

namespace Halvex::detail {

enum class BlockUse { Free, Size, Realloc };

// Frees `ptr` after checking every rule; dies on misuse.
void freeChecked(void* ptr);

// Block size of `ptr` (null: 0) after checking that it is a block in use; dies on misuse.
uint64_t checkedBlockSize(const void* ptr, BlockUse use);

// A free list whose next block does not read as free: a freed block was written to,
// or a block reached a list twice. Dies.
[[noreturn]] void reportCorruptFreeList(void* block, unsigned sizeClass);

// A block found on a list while the segment still had it to carve. Dies.
[[noreturn]] void reportFreedBeforeCarved(void* block, unsigned sizeClass);

}  // namespace Halvex::detail
