/*
 * Runs zlib's deflate and inflate with their memory taken from the kit allocator, through a stream
 * that kitStream builds for each call. compressBytes finishes in one deflate call. inflateClaimed
 * inflates into a buffer that doubles from its initial size up to the claimed length, and refuses
 * a stream that ends short of that length or would run past it.
 */
#include "archive/cdc_zlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "core/memory.h"

namespace Halvex::cdc {

namespace {
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
  // The product is taken in 64 bits, so two 32-bit counts cannot wrap before the allocation.
  return memAlloc(static_cast<uint64_t>(items) * size, MC_COMPRESS);
}
void zlibFree(voidpf, voidpf address) {
  memFree(address);
}

z_stream kitStream() {
  z_stream stream{};
  stream.zalloc = zlibAlloc;
  stream.zfree = zlibFree;
  stream.opaque = Z_NULL;
  return stream;
}
}  // namespace

uint64_t compressedBound(uint64_t length) {
  return compressBound(static_cast<uLong>(length));
}

int compressBytes(uint8_t* out, uint64_t* outLength, const uint8_t* in, uint64_t length,
                  int level) {
  // avail_in and avail_out are uInt, and the casts below would cut larger sizes, so those are
  // refused first.
  if (*outLength > UINT_MAX || length > UINT_MAX) return Z_STREAM_ERROR;
  z_stream stream = kitStream();
  int result = deflateInit(&stream, level);
  if (result != Z_OK) return result;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(*outLength);
  // With all input and room at hand, one finishing call does what compress2 does.
  result = deflate(&stream, Z_FINISH);
  *outLength = stream.total_out;
  deflateEnd(&stream);
  if (result == Z_STREAM_END) return Z_OK;
  // After Z_FINISH, Z_OK means the output ran out of room before the stream ended.
  return result == Z_OK ? Z_BUF_ERROR : result;
}

int inflateClaimed(const uint8_t* in, uint64_t inLength, uint64_t length, uint64_t initial,
                   uint8_t** out) {
  *out = nullptr;
  if (length == 0 || length > UINT_MAX || inLength > UINT_MAX) return Z_STREAM_ERROR;
  // The floor of 1 gives a zero initial size a buffer: initial 0 with length 10 starts at 1 byte.
  uint64_t capacity = std::clamp<uint64_t>(initial, 1, length);
  auto* buffer = static_cast<uint8_t*>(memAlloc(capacity, MC_OBJECT));
  if (!buffer) return Z_MEM_ERROR;
  z_stream stream = kitStream();
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inLength);
  int result = inflateInit(&stream);
  if (result != Z_OK) {
    memFree(buffer);
    return result;
  }
  stream.next_out = buffer;
  stream.avail_out = static_cast<uInt>(capacity);
  for (;;) {
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      result = stream.total_out == length ? Z_OK : Z_DATA_ERROR;
      break;
    }
    if (result == Z_NEED_DICT) result = Z_DATA_ERROR;  // a dictionary it cannot have
    if (result != Z_OK && result != Z_BUF_ERROR) break;
    if (stream.avail_out != 0) {
      // Room is left, so the input is used up (or cannot go on): the stream ends early.
      if (stream.avail_in == 0 || result == Z_BUF_ERROR) {
        result = Z_DATA_ERROR;
        break;
      }
      continue;
    }
    // The buffer is full and the stream has not ended: it holds more than claimed.
    if (capacity == length) {
      result = Z_DATA_ERROR;
      break;
    }
    // Growth is capped at the claim: capacity 1000 with length 1500 grows to 1500, and if that
    // fills without the stream ending, the check above gives Z_DATA_ERROR.
    const uint64_t grown = std::min(length, capacity * 2);
    auto* bigger = static_cast<uint8_t*>(memRealloc(buffer, grown, MC_OBJECT));
    if (!bigger) {
      result = Z_MEM_ERROR;
      break;
    }
    buffer = bigger;
    // memRealloc may move the buffer, so output resumes at the old end inside the new one.
    stream.next_out = buffer + capacity;
    stream.avail_out = static_cast<uInt>(grown - capacity);
    capacity = grown;
  }
  inflateEnd(&stream);
  if (result != Z_OK) {
    memFree(buffer);
    return result;
  }
  *out = buffer;
  return Z_OK;
}

}  // namespace Halvex::cdc
