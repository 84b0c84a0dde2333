#include "archive/cdc_zlib.h"

#include <zlib.h>

#include <climits>

#include "core/memory.h"

namespace Halvex::cdc {

namespace {
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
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
  return result == Z_OK ? Z_BUF_ERROR : result;
}

int uncompressBytes(uint8_t* out, uint64_t* outLength, const uint8_t* in, uint64_t length) {
  if (*outLength > UINT_MAX || length > UINT_MAX) return Z_STREAM_ERROR;
  z_stream stream = kitStream();
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(length);
  int result = inflateInit(&stream);
  if (result != Z_OK) return result;
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(*outLength);
  result = inflate(&stream, Z_FINISH);
  *outLength = stream.total_out;
  inflateEnd(&stream);
  if (result == Z_STREAM_END) return Z_OK;
  if (result == Z_NEED_DICT ||
      (result == Z_BUF_ERROR && stream.avail_in == 0 && stream.avail_out != 0))
    return Z_DATA_ERROR;  // the stream ends early or wants a dictionary it cannot have
  return result == Z_OK ? Z_BUF_ERROR : result;
}

}  // namespace Halvex::cdc
