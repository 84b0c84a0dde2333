#pragma once
// A caller's misuse of the allocator (a second free, a pointer the kit never handed
// out, a freed block passed to memSize or memRealloc) stops the process with one line
// on standard error naming the operation, the address and what is wrong. These are
// the full checks; the fast paths make the cheap ones and come here when one fails.
#include <cstdint>

namespace Halvex::detail {

enum class BlockUse { Free, Size, Realloc };

// Frees `ptr` after checking every rule; dies on misuse. For pointers that are not
// the start of a class block: null, big blocks, anything else.
void freeChecked(void* ptr);

// A free of a class block whose state was `was` (not in use): a second free, or a
// block the kit never handed out. Dies.
[[noreturn]] void reportFreeOfUnusedBlock(const void* block, unsigned sizeClass, uint8_t was);

// Block size of `ptr` (null: 0) after checking that it is a block in use; dies on misuse.
uint64_t checkedBlockSize(const void* ptr, BlockUse use);

// A block taken from a free list while it is in use: it was freed twice at the
// same instant by two threads and reached two lists. Dies.
[[noreturn]] void reportHandedOutTwice(void* block, unsigned sizeClass);

// A free list whose next link does not decode as one: a freed block was written to.
// Dies.
[[noreturn]] void reportCorruptFreeList(void* block, unsigned sizeClass);

}  // namespace Halvex::detail
