// ArchiveCDCv1: writing blocks (store), and marking them removed or live again.
//
// Order of writes: a store puts its data in the file first and rewrites header
// and table last, and it marks a replaced record removed only together with
// that final table. A store that fails part-way (a full disk, say) therefore
// leaves the table on disk as it was: every block stored before stays
// loadable, one being replaced by a block that moves to the end included. A
// replacement that fits is written over the old bytes, as the format wants;
// only that block is at risk when such a write fails.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "archive/archive_cdc_v1.h"
#include "archive/cdc_cipher.h"
#include "archive/cdc_settings.h"
#include "archive/cdc_zlib.h"
#include "core/memory.h"
#include "platform/file_io.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
// The bytes a block occupies in the file, prepared once per store: the
// caller's own for raw blocks, the container's scratch buffer otherwise.
struct StoredBytes {
  explicit StoredBytes(cdc::ScratchBuffer& buffer) : scratch(buffer) {}
  ~StoredBytes() { scratch.trim(); }
  StoredBytes(const StoredBytes&) = delete;
  StoredBytes& operator=(const StoredBytes&) = delete;

  cdc::ScratchBuffer& scratch;
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
};

// Codes of store's two compression sites: before deciding on an in-place
// replacement, and for data that goes to the end of the file.
struct CompressionCodes {
  int noMemory;
  int failed;
};
constexpr CompressionCodes kBeforeInPlace = {CDR_STORE_NO_MEMORY, CDR_STORE_ZERO_LENGTH};
constexpr CompressionCodes kAtEnd = {CDR_STORE_NO_MEMORY, CDR_STORE_EMPTY_NAME};

// Encrypted blocks written at the end of the file go out in pieces of this
// size (a multiple of 16).
constexpr uint64_t kPieceBytes = uint64_t{256} << 10;

int compress(const CDCBlock& block, StoredBytes& out, CompressionCodes codes) {
  uint64_t capacity = cdc::compressedBound(block.length);
  uint8_t* buffer = out.scratch.get(capacity);
  if (!buffer) return codes.noMemory;
  const int z = cdc::compressBytes(buffer, &capacity, block.data, block.length, cdc::kZlibLevel);
  if (z == Z_MEM_ERROR) return codes.noMemory;
  if (z != Z_OK) return codes.failed;
  out.bytes = buffer;
  out.size = capacity;
  return 0;
}

// Codes for a failed write of the stored bytes, by mode.
int writeFailureCode(uint32_t mode) {
  switch (mode) {
    case CDC_RAW:
      return CDR_STORE_REFUSED;
    case CDC_COMPRESSED:
      return CDR_STORE_ZERO_LENGTH;
    default:
      return CDR_STORE_NO_RECORD;
  }
}

bool copyName(char (&field)[64], const char* source) {
  std::memset(field, 0, sizeof field);
  return Tool::copyString(field, source, sizeof field);
}
bool copyKind(char (&field)[16], const char* source) {
  std::memset(field, 0, sizeof field);
  return Tool::copyString(field, source, sizeof field);
}
}  // namespace

int ArchiveCDCv1::store(CDCBlock& block) {
  if (readOnly_ || !block.data) return CDR_STORE_REFUSED;
  if (block.length == 0) return CDR_STORE_ZERO_LENGTH;
  if (std::memcmp(block.kind, cdc::kRemovedMarker, sizeof cdc::kRemovedMarker) == 0)
    return CDR_STORE_NO_RECORD;
  // A block of an unknown mode could never be loaded back: refused up front.
  if (block.mode < CDC_RAW || block.mode > CDC_ENCRYPTED) return CDR_STORE_EMPTY_NAME;
  char name[64];
  char kind[16];
  if (!copyName(name, block.name)) return CDR_STORE_EMPTY_NAME;
  if (!copyKind(kind, block.kind)) return CDR_STORE_EMPTY_KIND;
  return storeChecked(block, name, kind);
}

int ArchiveCDCv1::storeChecked(CDCBlock& block, const char* name, const char* kind) {
  const int freeIndex = firstFreeRecord();
  const int existing = findRecord(name, kind);
  // A block that may replace another needs its checksum first, to tell
  // unchanged data. A new encrypted one has it taken piece by piece as its
  // bytes are encrypted (appendInPieces), while they are in the cache. (A raw
  // block goes out in one write: more, smaller writes cost more than the
  // second pass over its bytes.)
  const bool checksumOnTheWay = existing < 0 && block.mode == CDC_ENCRYPTED;
  uint32_t checksum =
      checksumOnTheWay ? 0 : Tool::hash32(block.data, block.length, kCDCChecksumSeed);
  if (existing >= 0 && table_[existing].checksum == checksum && table_[existing].mode == block.mode)
    return 0;  // unchanged: nothing is written

  StoredBytes stored(scratch_);
  const int64_t fileSize = currentFileSize();
  if (fileSize < 0) return writeFailureCode(block.mode);
  bool inPlace = false;
  if (existing >= 0 && block.length <= table_[existing].length) {
    if (block.mode == CDC_COMPRESSED) {
      if (int code = compress(block, stored, kBeforeInPlace); code != 0) return code;
    }
    const cdc::Record& e = table_[existing];
    const uint64_t newSize = block.mode == CDC_COMPRESSED  ? stored.size
                             : block.mode == CDC_ENCRYPTED ? cdc::paddedLength(block.length)
                                                           : block.length;
    // A damaged record could point into the table or past the file: such a
    // block is appended instead of overwriting whatever lies there.
    const bool recordSound = e.offset >= cdc::dataStart(header_.blockCount) &&
                             uint64_t{e.offset} + e.storedSize <= static_cast<uint64_t>(fileSize);
    inPlace = newSize <= e.storedSize && recordSound;
  }
  if (!inPlace && freeIndex < 0) return CDR_STORE_NO_RECORD;

  if (block.mode == CDC_COMPRESSED && !stored.bytes) {
    if (int code = compress(block, stored, kAtEnd); code != 0) return code;
  } else if (block.mode == CDC_RAW) {
    stored.bytes = block.data;
    stored.size = block.length;
  } else if (block.mode == CDC_ENCRYPTED) {
    stored.size = cdc::paddedLength(block.length);
    // Encrypted whole before anything is written over the old bytes; at the
    // end of the file it goes out piece by piece (appendInPieces).
    if (inPlace) {
      uint8_t* buffer = scratch_.get(stored.size);
      if (!buffer) return CDR_STORE_NO_MEMORY;
      if (!cdc::aesEncryptPadded(cdcEntryKey(), block.data, block.length, buffer))
        return CDR_STORE_EMPTY_KIND;
      stored.bytes = buffer;
    }
  }

  const int64_t position = inPlace ? int64_t{table_[existing].offset} : fileSize;
  // Offsets are 32-bit: a block that would end past 4 GiB cannot be recorded.
  if (static_cast<uint64_t>(position) + stored.size > UINT32_MAX)
    return writeFailureCode(block.mode);
  if (checksumOnTheWay) {
    if (int code = appendInPieces(block, position, stored.size, &checksum); code != 0) return code;
  } else if (block.mode == CDC_ENCRYPTED && !inPlace) {
    if (int code = appendInPieces(block, position, stored.size, nullptr); code != 0) return code;
  } else {
    const platform::FilePiece piece{stored.bytes, stored.size};
    if (!platform::writeFileAt(fd_, position, &piece, 1)) return writeFailureCode(block.mode);
  }

  if (existing >= 0 && !inPlace) std::memcpy(table_[existing].kind, cdc::kRemovedMarker, 4);
  cdc::Record& r = table_[inPlace ? existing : freeIndex];
  std::memcpy(r.name, name, sizeof r.name);
  std::memcpy(r.kind, kind, sizeof r.kind);
  r.mode = block.mode;
  r.length = block.length;
  r.offset = static_cast<uint32_t>(position);
  r.storedSize = static_cast<uint32_t>(stored.size);
  r.checksum = checksum;
  block.storedSize = r.storedSize;
  block.checksum = checksum;
  return writeHeader(-1);
}

// An encrypted block for the end of the file goes out a piece at a time:
// each piece is checksummed (when `checksum` is given), encrypted and written
// while it is still in the cache, and no buffer as large as the block is
// needed. Whatever a failure part-way leaves lies past every block
// the table names.
int ArchiveCDCv1::appendInPieces(const CDCBlock& block, int64_t position, uint64_t size,
                                 uint32_t* checksum) {
  cdc::PaddedEncryptor encryptor(cdcEntryKey(), block.data, block.length);
  if (!encryptor.ok()) return CDR_STORE_EMPTY_KIND;
  const uint64_t pieceSize = size < kPieceBytes ? size : kPieceBytes;
  uint8_t* buffer = scratch_.get(pieceSize);
  if (!buffer) return CDR_STORE_NO_MEMORY;
  HashStream* hash = checksum ? Tool::hashCreate(kCDCChecksumSeed) : nullptr;
  if (checksum && !hash) return CDR_STORE_NO_MEMORY;

  int result = 0;
  for (uint64_t done = 0; done < size && result == 0; done += pieceSize) {
    const uint64_t piece = size - done < pieceSize ? size - done : pieceSize;
    // The last piece ends in the zero fill, which the checksum leaves out.
    if (hash) Tool::hashUpdate(hash, block.data + done, std::min(piece, block.length - done));
    if (!encryptor.encrypt(done, piece, buffer)) {
      result = CDR_STORE_EMPTY_KIND;
    } else {
      const platform::FilePiece out{buffer, piece};
      if (!platform::writeFileAt(fd_, position + static_cast<int64_t>(done), &out, 1))
        result = CDR_STORE_NO_RECORD;
    }
  }
  if (hash) {
    *checksum = Tool::hashDigest(hash);
    Tool::hashDestroy(hash);
  }
  return result;
}

int ArchiveCDCv1::remove(CDCBlock& block) {
  if (readOnly_) return CDR_REMOVE_REFUSED;
  char name[64];
  char kind[16];
  if (!copyName(name, block.name)) return CDR_REMOVE_REFUSED;
  if (!copyKind(kind, block.kind)) return CDR_REMOVE_EMPTY_KIND;
  if (header_.blockCount == 0) return CDR_REMOVE_NOT_FOUND;
  const int index = findRecord(name, kind);
  if (index < 0) return CDR_REMOVE_NOT_FOUND;
  std::memcpy(table_[index].kind, cdc::kRemovedMarker, sizeof cdc::kRemovedMarker);
  return writeHeader(-1);
}

int ArchiveCDCv1::restore(uint32_t index, CDCBlock& block) {
  if (index >= header_.blockCount) return CDR_RESTORE_BAD_INDEX;
  cdc::Record& r = table_[index];
  if (cdc::isFree(r) || !cdc::isRemoved(r)) return CDR_RESTORE_NOT_REMOVED;
  char name[64];
  char kind[16];
  if (!copyName(name, block.name)) return CDR_RESTORE_EMPTY_NAME;
  if (!copyKind(kind, block.kind)) return CDR_RESTORE_EMPTY_KIND;
  if (findRecord(name, kind) >= 0) return CDR_RESTORE_BAD_INDEX;
  std::memcpy(r.name, name, sizeof r.name);
  std::memcpy(r.kind, kind, sizeof r.kind);
  if (int code = writeHeader(-1); code != 0) return code;
  block.mode = r.mode;
  block.length = r.length;
  block.storedSize = r.storedSize;
  block.checksum = r.checksum;
  return 0;
}

}  // namespace Halvex
