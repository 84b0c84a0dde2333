#pragma once
// CDC containers: one file holding many named blocks behind a fixed header and
// a table of block records. Each block is stored raw, zlib-compressed or
// AES-256 encrypted, with an XXH32 checksum of its data. A container can be
// locked with a key of the application (a secure container): its block table is
// then stored encrypted.
//
// File layout (little-endian):
//   0            8 bytes   version record "CDCv1.1" and a zero byte
//   8            256 bytes header (magic, notice, created, modified, checksum,
//                          block count, key field (zero on disk), reserved)
//   264          128 x N   block records (kind, name, mode, length, stored size,
//                          offset, checksum, reserved)
//   264 + 128 N  ...       stored bytes of the blocks
// Every change rewrites the header and the whole table; new data goes to the end
// of the file, and the bytes of removed or replaced blocks stay until the
// container is defragmented into a new file.
#include <cstdint>

#include "archive/archive_codes.h"
#include "core/cmem_allocator.h"

namespace Halvex {

// Storage modes of a block.
enum CDCMode : uint32_t {
  CDC_RAW = 1,         // the data unchanged
  CDC_COMPRESSED = 2,  // zlib at level 2
  CDC_ENCRYPTED = 3,   // AES-256-ECB under the entry key, zero-filled to 16 bytes
};

// The caller's side of a block operation.
struct CDCBlock {
  uint32_t mode = CDC_RAW;
  // store: the caller's bytes (only read). load: a buffer from the kit allocator
  // (memAlloc) that the caller then owns and releases with memFree.
  uint8_t* data = nullptr;
  uint32_t length = 0;
  char name[64] = {};
  char kind[16] = {};
  uint32_t storedSize = 0;
  uint32_t checksum = 0;
};

// Container operations. A container works on a file descriptor of its own (-1
// for none), which it closes when destroyed. Results are 0 (or an index) on
// success and negative codes otherwise; no operation prints except printState.
// Containers read files from disk: every operation checks what it reads before
// using it, so a damaged or hostile file gives a negative code, never a crash.
class ArchiveCDC : public CMemAllocator {
 public:
  // Writes version, header and table at the start of `fd` (-1: the container's
  // own) and adopts `fd` once the write was tried (a previous descriptor stays
  // open). 0; -24 read-only, no descriptor, or a failed write (the table on
  // disk may then be damaged, which the next readHeader shows); -48 / -72 a
  // failure of the table cipher before / after the write.
  virtual int writeHeader(int fd) = 0;
  // Reads header and table from `fd` (-1: the container's own) and adopts it.
  // A secure container needs its key (4 to 32 bytes). 0; -24 key shorter than 4
  // or longer than 32 bytes; -48 table cipher failure; -72 a truncated or
  // damaged file, a block count the file cannot hold, a wrong key or another
  // version; -1048 no memory for the table. On failure the container keeps its
  // previous state and does not adopt `fd`.
  virtual int readHeader(int fd, const uint8_t* key, uint32_t keyLength) = 0;
  // Writes or replaces the block (name, kind) from mode, data and length; sets
  // the caller's storedSize and checksum. Unchanged data in the same mode
  // writes nothing. Data goes first and the header last, so a failed store
  // leaves every block stored before it loadable; the one exception is a
  // replacement written in place (it fits the old bytes), which overwrites
  // them first: if that write fails, that block shows a checksum mismatch.
  // 0; -24 read-only, no data, or a raw write failure; -48 zero length,
  // compression failure before an in-place replacement or compressed write
  // failure; -72 kind starting "?SD_", no free record or encrypted write
  // failure; -96 empty name, compression failure, or a mode other than 1 to 3;
  // -120 empty kind or cipher failure; -1048 no memory; or writeHeader's code.
  virtual int store(CDCBlock& block) = 0;
  // Marks the block (name, kind) removed. 0; -24 read-only or empty name; -48
  // empty kind; -1791 no such block; or writeHeader's code.
  virtual int remove(CDCBlock& block) = 0;
  // Gives the removed record `index` a new name and kind; fills the caller's
  // mode, length, storedSize and checksum. 0; -24 index out of range or the pair
  // already present; -48 empty name; -72 empty kind; -1791 a free or not-removed
  // record; or writeHeader's code.
  virtual int restore(uint32_t index, CDCBlock& block) = 0;
  // Index of the first record (name, kind); fills mode, length, storedSize and
  // checksum. -1 no such block; -24 empty name; -48 empty kind.
  virtual int find(CDCBlock& block) = 0;
  // Fills mode, name, kind, storedSize, length and checksum from record
  // `index` (removed ones included, with their marker). 0; -24 index out of
  // range; -1791 a free record.
  virtual int getBlock(uint32_t index, CDCBlock& block) = 0;
  // Reads the block (name, kind) into a new buffer (see CDCBlock::data) and
  // fills every field. 0; -24 empty name, removed block or failed seek; -48
  // empty kind or data that does not inflate to its length; -72 encrypted data
  // that does not decrypt to its length; -96 unknown mode; -120 checksum
  // mismatch; -144 a block larger than the load limit (cdc_settings.h);
  // -1048 stored bytes past the end of the file or no memory; -1791 no such
  // block.
  virtual int load(CDCBlock& block) = 0;
  // Records in use (removed ones included).
  virtual uint32_t getUsedBlocks() = 0;
  // Records in the table.
  virtual uint32_t getMaxBlocks() = 0;
  // Share of the stored bytes that belong to removed blocks, in percent.
  virtual float getFragmentation() = 0;
  // Writes a compacted copy (live blocks only, right after a table of `blocks`
  // records; 0 keeps the count) to `fd`, opened for writing. This container
  // and its file are not changed. `fd` is closed, except when the result is -1
  // (nothing to do). 0; -1 nothing to do; -24 a failed seek or write; -1048 no
  // memory, a short read, or live blocks that cannot all fit in the format.
  virtual int defragment(int fd, uint32_t blocks) = 0;
  // Locks the container with a key of 4 to 32 bytes. 0; -24 missing key or
  // read-only; -48 length outside 4 to 32 or already secure; or writeHeader's.
  virtual int setKey(const uint8_t* key, uint32_t keyLength) = 0;
  // Unlocks a secure container. 0; -24 read-only; -48 not secure; or
  // writeHeader's code.
  virtual int removeKey() = 0;
  // "Version: %s - File handler: %d - Read-only mode: '%s'" on the default log.
  virtual bool printState() = 0;
  virtual ~ArchiveCDC() = default;
};

}  // namespace Halvex
