#pragma once
// Kit memory entry points. Every allocation of the kit, and of the libraries it
// routes through hooks, goes through these calls with a category that names the
// client, so statistics can be kept per client.
//
// Every call may come from any thread; a block may be freed on another thread than
// the one that allocated it. Misuse stops the process with one line on standard
// error naming the operation, the address and the fault, then aborts: a second free
// of a block (also from another thread), memFree, memSize or memRealloc of a
// pointer the kit never handed out (inside a block, on the stack, from another heap)
// or of a freed block. A free block that was written to is caught when the list
// that holds it reaches it, before it can be handed out twice.
#include <cstddef>
#include <cstdint>

namespace Halvex {

// Memory categories: who asked for the memory. Values of 32 and above count as 0.
enum MemCategory : unsigned {
  MC_OBJECT = 0,      // kit objects (CMemAllocator)
  MC_CONTAINER = 2,   // standard containers and strings (stl_allocator)
  MC_XML = 3,         // XML documents (CMemXML) and the XML library
  MC_SDL = 4,         // SDL3
  MC_AUDIO = 5,       // audio decoding and mixing
  MC_IMAGE = 6,       // image decoding (libpng)
  MC_COMPRESS = 7,    // zlib
  MC_CRYPTO = 8,      // OpenSSL libcrypto
  MC_HASH = 9,        // xxHash states
  MC_NET = 10,        // sockets and network buffers
  MC_COUNT = 32
};

// Upper layer: the kit entry points.
void* memAlloc(uint64_t size, unsigned category);
void memFree(void* ptr);
void* memCalloc(uint64_t count, uint64_t size, unsigned category);
// Grows a block; never shrinks it. Returns null and keeps the old block when the
// larger block cannot be had.
void* memRealloc(void* ptr, uint64_t size, unsigned category);
// Usable size of a block (its size class, not the requested size); 0 for null.
uint64_t memSize(const void* ptr);

// Tracking levels: 0 none, 2 counts per category, 4 adds a live-pointer table,
// 8 adds size histograms and a net-bytes series per 500 ms.
void memSetTrackingLevel(int level);  // other values round down to one of these
int memGetTrackingLevel();
// Prints the statistics kept at the current tracking level, per category, to the default log.
void memPrintStats();

// Per-category figures kept at tracking level 2 and above (zero otherwise).
// At level 2 net bytes count block sizes, and every free is charged to MC_SDL: the
// category of a freed block is unknown without the live-pointer table. From level 4
// frees are charged to the allocating category, all with the requested size.
struct MemCategoryStats {
  uint64_t allocations;
  uint64_t frees;
  int64_t netBytes;
};
MemCategoryStats memGetCategoryStats(unsigned category);

// Size histograms, kept per category at tracking level 8: bucket 0 counts requests
// of up to 8 bytes, bucket k (1..19) requests of up to 16 * 2^(k-1) bytes, the last
// bucket those above 4 MiB.
inline constexpr unsigned kMemHistogramBuckets = 21;
struct MemSizeHistogram {
  uint64_t counts[kMemHistogramBuckets];
};
MemSizeHistogram memGetSizeHistogram(unsigned category);
// Largest request counted in a bucket; UINT64_MAX for the last one.
constexpr uint64_t memHistogramBucketLimit(unsigned bucket) {
  return bucket + 1 >= kMemHistogramBuckets ? ~uint64_t{0} : uint64_t{8} << bucket;
}

// Net bytes (allocated less freed) per category in each interval of this many
// milliseconds, kept at tracking level 8 for the most recent kMemSeriesLength
// intervals. The clock starts at the first call tracked at level 8.
inline constexpr unsigned kMemSeriesIntervalMs = 500;
inline constexpr unsigned kMemSeriesLength = 512;
// Copies the series of a category, oldest interval first, into `out` (at most
// `capacity` entries, the most recent ones) and returns how many it copied. When
// `firstInterval` is given it receives the number of the first interval copied
// (interval n covers milliseconds [n * 500, (n + 1) * 500) of the clock).
size_t memGetNetBytesSeries(unsigned category, int64_t* out, size_t capacity, uint64_t* firstInterval);

// What the block allocator holds from the operating system. Always kept.
struct MemBlockStats {
  uint64_t segments;             // 1 MiB segments obtained (kept for good)
  uint64_t segmentsByClass[19];  // per size class c = 2..18, serving blocks of 2^(c+1) bytes
  // Blocks above 512 KiB held now by callers. Up to 16 given-back ones (64 MiB in
  // all) are kept for the next request of their size and not counted here.
  uint64_t bigBlocks;
  uint64_t bigBytes;             // bytes of those blocks
  uint64_t bigPeakBytes;         // most big-block bytes held at once so far
};
MemBlockStats memGetBlockStats();

// Lower layer: size-class blocks with per-thread caches.
void* blockAlloc(uint64_t size);
void blockFree(void* ptr);
uint64_t blockSize(const void* ptr);
// Hands the calling thread's cached blocks back to the class pools. Runs on its own
// when a thread ends; callable directly too.
void flushThreadCache();

}  // namespace Halvex
