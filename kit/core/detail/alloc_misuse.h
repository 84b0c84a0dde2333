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

// The reports below never return. They are declared as returning a value so that the
// fast paths reach them with a jump, with no stack frame set up for a call.

// A free of a class block that is not in use: a second free, or a block the kit never
// handed out, as its state byte tells. Dies.
__attribute__((cold)) bool reportFreeOfUnusedBlock(const void* block, unsigned sizeClass);

// Block size of `ptr` (null: 0) after checking that it is a block in use; dies on misuse.
uint64_t checkedBlockSize(const void* ptr, BlockUse use);

// A block taken from a free list while it is in use: it was freed twice at the
// same instant by two threads and reached two lists. Dies.
__attribute__((cold)) void* reportHandedOutTwice(void* block, unsigned sizeClass);

// A free list whose next link does not decode as one: a freed block was written to.
// Dies.
__attribute__((cold)) void* reportCorruptFreeList(void* block, unsigned sizeClass);

}  // namespace Halvex::detail
