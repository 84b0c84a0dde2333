// ArchiveCDCv1::load: reading a block back. The record comes from a file that
// may be damaged or hostile, so its sizes are checked against the file and
// against each other before anything is allocated or read.
#include <zlib.h>

#include <algorithm>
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
// Deflate cannot expand one byte into more than 1032 (a 258-byte match in two
// bits); a longer claimed length cannot be genuine.
constexpr uint64_t kMaxInflateRatio = 1032;

// A compressed block's output buffer starts at its claimed length only while
// that is within this multiple of its stored size (or below the floor); above
// it, the buffer starts there and grows with what really inflates. Ordinary
// data stays within the multiple, so it is inflated into one buffer.
constexpr uint64_t kTrustedInflateRatio = 8;
constexpr uint64_t kTrustedInflateFloor = uint64_t{256} << 10;

// The code for a record whose sizes cannot belong to its mode, or 0.
int checkSizes(const cdc::Record& r) {
  switch (r.mode) {
    case CDC_RAW:
      return r.storedSize == r.length ? 0 : CDR_LOAD_CHECKSUM;
    case CDC_COMPRESSED:
      if (r.storedSize == 0) return CDR_LOAD_NOT_INFLATED;
      return uint64_t{r.length} <= (uint64_t{r.storedSize} + 1) * kMaxInflateRatio
                 ? 0
                 : CDR_LOAD_NOT_INFLATED;
    case CDC_ENCRYPTED:
      return r.storedSize == cdc::paddedLength(r.length) ? 0 : CDR_LOAD_NOT_DECRYPTED;
    default:
      return CDR_LOAD_BAD_MODE;
  }
}
}  // namespace

int ArchiveCDCv1::load(CDCBlock& block) {
  char name[sizeof block.name] = {};
  char kind[sizeof block.kind] = {};
  if (!Tool::copyString(name, block.name, sizeof name)) return CDR_LOAD_REFUSED;
  if (!Tool::copyString(kind, block.kind, sizeof kind)) return CDR_LOAD_NOT_INFLATED;
  const int index = findRecord(name, kind);
  if (index < 0) return CDR_LOAD_NOT_FOUND;
  const cdc::Record& r = table_[index];
  if (cdc::isRemoved(r)) return CDR_LOAD_REFUSED;

  const int64_t fileSize = currentFileSize();
  if (fileSize < 0 || uint64_t{r.offset} + r.storedSize > static_cast<uint64_t>(fileSize))
    return CDR_LOAD_NO_MEMORY;
  if (int code = checkSizes(r); code != 0) return code;
  if (r.length > cdcLoadLimit()) return CDR_LOAD_TOO_LARGE;
  if (platform::seekFile(fd_, r.offset) != int64_t{r.offset}) return CDR_LOAD_REFUSED;

  // Raw bytes go straight into the caller's buffer; the others are read into
  // the container's (already mapped) scratch buffer and decoded from there
  // into the caller's, so the new buffer is written once.
  const bool direct = r.mode == CDC_RAW;
  uint8_t* stored = direct ? static_cast<uint8_t*>(memAlloc(r.storedSize, MC_OBJECT))
                           : scratch_.get(r.storedSize);
  if (!stored) return CDR_LOAD_NO_MEMORY;
  if (platform::readFile(fd_, stored, r.storedSize) != r.storedSize) {
    if (direct) memFree(stored);
    scratch_.trim();
    return CDR_LOAD_NO_MEMORY;
  }
  uint8_t* data = nullptr;
  const int code = decode(r, stored, direct, data);
  scratch_.trim();
  if (code != 0) {
    block.data = nullptr;
    return code;
  }
  if (Tool::hash32(data, r.length, kCDCChecksumSeed) != r.checksum) {
    memFree(data);
    block.data = nullptr;
    return CDR_LOAD_CHECKSUM;
  }
  block.mode = r.mode;
  block.length = r.length;
  block.storedSize = r.storedSize;
  block.checksum = r.checksum;
  std::memcpy(block.name, name, sizeof block.name);
  std::memcpy(block.kind, kind, sizeof block.kind);
  block.data = data;
  return 0;
}

// Decodes the stored bytes into `data`, a new buffer of (at least) `length`
// bytes for the caller. A `direct` (raw) buffer becomes `data` itself;
// otherwise `stored` is the scratch buffer. A compressed block's buffer grows
// with its real output, never straight to the length its record claims.
int ArchiveCDCv1::decode(const cdc::Record& r, uint8_t* stored, bool direct, uint8_t*& data) {
  if (direct) {
    data = stored;
    return 0;
  }
  if (r.mode == CDC_COMPRESSED) {
    const uint64_t initial =
        std::max(uint64_t{r.storedSize} * kTrustedInflateRatio, kTrustedInflateFloor);
    const int z = cdc::inflateClaimed(stored, r.storedSize, r.length, initial, &data);
    if (z == Z_OK) return 0;
    data = nullptr;
    return z == Z_MEM_ERROR ? CDR_LOAD_NO_MEMORY : CDR_LOAD_NOT_INFLATED;
  }
  // Encrypted: whole AES blocks straight into the caller's buffer; the padded
  // last block through a small one, without its zero fill.
  data = static_cast<uint8_t*>(memAlloc(r.length, MC_OBJECT));
  if (!data) return CDR_LOAD_NO_MEMORY;
  const uint32_t whole = r.length & ~uint32_t{cdc::kAesBlock - 1};
  uint8_t tail[cdc::kAesBlock];
  const bool ok = cdc::aesDecrypt(cdcEntryKey(), stored, data, whole) &&
                  (whole == r.length ||
                   cdc::aesDecrypt(cdcEntryKey(), stored + whole, tail, cdc::kAesBlock));
  if (!ok) {
    memFree(data);
    data = nullptr;
    return CDR_LOAD_NOT_DECRYPTED;
  }
  if (whole != r.length) std::memcpy(data + whole, tail, r.length - whole);
  return 0;
}

}  // namespace Halvex
