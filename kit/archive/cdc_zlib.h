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

// Inflates a whole zlib stream of `inLength` bytes that claims to hold exactly
// `length` bytes. The claim comes from a file and is only an upper bound: the
// output goes to a kit buffer (memAlloc, MC_OBJECT) that starts at `initial`
// bytes (at most `length`) and grows with what really inflates, and the work
// stops as soon as the output would pass `length`. Z_OK with `*out` holding the
// `length` bytes (the caller frees it with memFree); otherwise `*out` is null
// and the result is Z_DATA_ERROR (damaged stream, one that ends short of
// `length` or goes past it), Z_MEM_ERROR or Z_STREAM_ERROR (sizes zlib cannot
// take).
int inflateClaimed(const uint8_t* in, uint64_t inLength, uint64_t length, uint64_t initial,
                   uint8_t** out);

}  // namespace Halvex::cdc
