#pragma once
// zlib's one-shot compression and decompression (the same bytes as compress2
// and uncompress), with zlib's memory taken from the kit allocator.
#include <cstdint>

namespace Halvex::cdc {

// Largest compressed size of `length` bytes (zlib's compressBound).
uint64_t compressedBound(uint64_t length);

// Compresses `length` bytes at `level` into `out`, whose capacity `*outLength`
// gives on entry; on success `*outLength` is the compressed size. Returns a zlib
// code: Z_OK, Z_MEM_ERROR, Z_BUF_ERROR (out too small) or Z_STREAM_ERROR.
int compressBytes(uint8_t* out, uint64_t* outLength, const uint8_t* in, uint64_t length, int level);

// Inflates a whole zlib stream into `out` of capacity `*outLength`; on success
// `*outLength` is the inflated size. Z_OK only when the stream is complete and
// fits; otherwise Z_DATA_ERROR, Z_BUF_ERROR or Z_MEM_ERROR.
int uncompressBytes(uint8_t* out, uint64_t* outLength, const uint8_t* in, uint64_t length);

}  // namespace Halvex::cdc
