// The system's random source through getrandom, which never blocks once the system's
// pool is ready and never reads a file (the allocator may need it before any file can
// be opened).
#include "platform/random_source.h"

#include <sys/random.h>

#include <cerrno>

namespace Halvex {

bool systemRandomBytes(void* out, uint64_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace Halvex
