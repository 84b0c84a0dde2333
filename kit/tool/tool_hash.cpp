// Tool's xxHash32 checksums through libxxhash. The streaming state lives in
// the kit allocator rather than the library's malloc.
#define XXH_STATIC_LINKING_ONLY  // makes XXH32_state_t a complete type
#include <xxhash.h>

#include "core/memory.h"
#include "tool/tool.h"

namespace Halvex {

// The opaque stream handed to callers is the library's state itself.
struct HashStream {
  XXH32_state_t state;
};

uint32_t Tool::hash32(const void* data, size_t length, uint32_t seed) {
  return XXH32(data, length, seed);
}

HashStream* Tool::hashCreate(uint32_t seed) {
  void* memory = memAlloc(sizeof(HashStream), MC_HASH);
  if (!memory) return nullptr;
  HashStream* stream = static_cast<HashStream*>(memory);
  XXH32_reset(&stream->state, seed);
  return stream;
}

int Tool::hashUpdate(HashStream* stream, const void* data, size_t length) {
  if (!stream) return XXH_ERROR;
  return XXH32_update(&stream->state, data, length);
}

uint32_t Tool::hashDigest(HashStream* stream) {
  if (!stream) return 0;
  return XXH32_digest(&stream->state);
}

int Tool::hashDestroy(HashStream* stream) {
  memFree(stream);
  return 0;
}

}  // namespace Halvex
