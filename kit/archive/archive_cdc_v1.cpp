// ArchiveCDCv1: construction, header and table I/O, keys, lookups and figures.
#include "archive/archive_cdc_v1.h"

#include <cstring>

#include "archive/cdc_cipher.h"
#include "archive/cdc_settings.h"
#include "core/main.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/version.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
// Uses the running Main's notice when there is one, and the built-in notice line otherwise.
const char* noticeLine() {
  Main* main = Main::Current();
  return main ? main->getNotice().c_str() : kNoticeLine;
}

// The field is zero-filled before the copy, so bytes past the text are always zero; this matters
// because the whole header goes into the checksum.
void stampTime(char (&field)[32]) {
  String now;
  Tool::getDateTime(now);
  std::memset(field, 0, sizeof field);
  Tool::copyString(field, now.c_str(), sizeof field);
}

uint8_t* tableBytes(cdc::Record* table) {
  return reinterpret_cast<uint8_t*>(table);
}

// Copies a record text into the caller's field of the same size. A damaged
// record may lack its zero, so the copy is cut to leave room for one.
template <size_t N>
void copyRecordText(char (&out)[N], const char (&field)[N]) {
  std::memset(out, 0, N);
  Tool::copyString(out, field, N);
}

bool secureMagic(const cdc::Header& header) {
  return std::memcmp(header.magic, cdc::kSecureMagic, sizeof cdc::kSecureMagic) == 0;
}
}  // namespace

// A count of 0 leaves the container with no table, as defragment's copy(0) needs; any other count
// is raised to cdc::kMinBlocks, and usable_ records whether that table could be allocated.
ArchiveCDCv1::ArchiveCDCv1(uint32_t blocks) {
  std::memset(&header_, 0, sizeof header_);
  std::memcpy(header_.magic, cdc::kOpenMagic, sizeof cdc::kOpenMagic);
  Tool::copyString(header_.notice, noticeLine(), sizeof header_.notice);
  stampTime(header_.created);
  stampTime(header_.modified);
  std::memcpy(version_, cdc::kVersion, sizeof version_);
  if (blocks != 0) usable_ = resetTable(blocks > cdc::kMinBlocks ? blocks : cdc::kMinBlocks);
}

ArchiveCDCv1::~ArchiveCDCv1() {
  memFree(table_);
  platform::closeFile(fd_);
}

// Builds the new table before touching the old one: if the allocation fails, table_ and blockCount
// stay as they were. A count of 0 gives a null table.
bool ArchiveCDCv1::resetTable(uint32_t count) {
  cdc::Record* table = nullptr;
  if (count != 0) {
    table = static_cast<cdc::Record*>(memCalloc(count, sizeof(cdc::Record), MC_OBJECT));
    if (!table) return false;
    for (uint32_t i = 0; i < count; ++i)
      table[i].mode = CDC_COMPRESSED;  // never-written records hold 2
  }
  // The old table is freed only after the new one exists.
  memFree(table_);
  table_ = table;
  header_.blockCount = count;
  return true;
}

bool ArchiveCDCv1::isSecure() const {
  return secureMagic(header_);
}

// Hashes version_, the header, then the plaintext table, in that order. Callers pass a header
// whose checksum field is 0 and whose key field holds the key. A file read back with a wrong key,
// or written with other version bytes, therefore fails the comparison in readHeader.
bool ArchiveCDCv1::computeChecksum(const cdc::Header& header, const cdc::Record* table,
                                   uint32_t& checksum) const {
  HashStream* stream = Tool::hashCreate(kCDCChecksumSeed);
  if (!stream) return false;
  bool ok = Tool::hashUpdate(stream, version_, sizeof version_) == 0 &&
            Tool::hashUpdate(stream, &header, sizeof header) == 0 &&
            Tool::hashUpdate(stream, table, sizeof(cdc::Record) * header.blockCount) == 0;
  // The digest is taken even when an update failed, but ok then makes the call report failure.
  checksum = Tool::hashDigest(stream);
  Tool::hashDestroy(stream);
  return ok;
}

// An fd of -1 means the container's own descriptor. Any other descriptor is written to and then
// adopted, so the destructor closes it.
int ArchiveCDCv1::writeHeader(int fd) {
  const int target = fd == -1 ? fd_ : fd;
  if (readOnly_ || target < 0) return CDR_WRITE_REFUSED;
  stampTime(header_.modified);
  uint32_t checksum = 0;
  if (!computeChecksum(header_, table_, checksum)) return CDR_WRITE_REFUSED;
  header_.checksum = checksum;

  const uint64_t tableSize = sizeof(cdc::Record) * header_.blockCount;
  const bool secure = isSecure();
  uint8_t key[kCDCKeySize];
  if (secure) {
    // The table is encrypted in place for the write and decrypted again below. The key is kept
    // aside and zeroed in the header, so the file never holds it.
    if (!cdc::aesEncrypt(header_.key, tableBytes(table_), tableBytes(table_), tableSize)) {
      header_.checksum = 0;
      return CDR_TABLE_ENCRYPT;
    }
    std::memcpy(key, header_.key, sizeof key);
    std::memset(header_.key, 0, sizeof header_.key);
  }

  // One system call for version, header and table.
  const platform::FilePiece pieces[] = {
      {version_, sizeof version_}, {&header_, sizeof header_}, {table_, tableSize}};
  // Version, header and table are written one after another from offset 0.
  const bool written = platform::writeFileAt(target, 0, pieces, 3);

  int result = written ? 0 : CDR_WRITE_REFUSED;
  if (secure) {
    std::memcpy(header_.key, key, sizeof key);
    if (!cdc::aesDecrypt(header_.key, tableBytes(table_), tableBytes(table_), tableSize))
      result = CDR_TABLE_DECRYPT;
  }
  // The descriptor is adopted even when the write failed.
  fd_ = target;
  // The in-memory header keeps checksum 0 between writes, which is what computeChecksum expects.
  header_.checksum = 0;
  return result;
}

// An fd of -1 rereads the container's own file. The header and table are read back to back from
// cdc::kHeaderOffset. The version bytes are not read; the checksum check covers them.
int ArchiveCDCv1::readHeader(int fd, const uint8_t* key, uint32_t keyLength) {
  const int source = fd == -1 ? fd_ : fd;
  const int64_t size = platform::fileSize(source);
  if (size < 0) return CDR_DAMAGED;

  // Everything is read into locals and checked; the container changes only on success.
  cdc::Header header;
  if (platform::seekFile(source, cdc::kHeaderOffset) != static_cast<int64_t>(cdc::kHeaderOffset) ||
      platform::readFile(source, &header, sizeof header) != sizeof header)
    return CDR_DAMAGED;
  // Rejects a block count whose table could not fit in the file before allocating anything, so a
  // damaged count cannot force a huge allocation.
  if (cdc::dataStart(header.blockCount) > static_cast<uint64_t>(size)) return CDR_DAMAGED;

  const uint64_t tableSize = sizeof(cdc::Record) * header.blockCount;
  cdc::Record* table = nullptr;
  if (tableSize != 0) {
    table = static_cast<cdc::Record*>(memAlloc(tableSize, MC_OBJECT));
    if (!table) return CDR_TABLE_NO_MEMORY;
    if (platform::readFile(source, table, tableSize) != tableSize) {
      memFree(table);
      return CDR_DAMAGED;
    }
  }
  auto fail = [table](int code) {
    memFree(table);
    return code;
  };

  // The stored checksum is set aside and zeroed, so the header is hashed the same way writeHeader
  // hashed it.
  const uint32_t storedChecksum = header.checksum;
  header.checksum = 0;
  if (secureMagic(header)) {
    if (!key || keyLength < 4 || keyLength > kCDCKeySize) return fail(CDR_KEY_LENGTH);
    // The file's key field was written as zeros, so copying only keyLength bytes leaves the same
    // zero tail that setKey produced.
    std::memcpy(header.key, key, keyLength);
    if (!cdc::aesDecrypt(header.key, tableBytes(table), tableBytes(table), tableSize))
      return fail(CDR_TABLE_CIPHER);
  }
  uint32_t checksum = 0;
  if (!computeChecksum(header, table, checksum) || checksum != storedChecksum)
    return fail(CDR_DAMAGED);

  // Nothing in the container changes until every check has passed; the descriptor read from is
  // then adopted.
  memFree(table_);
  table_ = table;
  header_ = header;
  fd_ = source;
  return 0;
}

// The key's length must be 4 to kCDCKeySize bytes. From this write on, the table is stored
// encrypted.
int ArchiveCDCv1::setKey(const uint8_t* key, uint32_t keyLength) {
  if (!key) return CDR_KEY_REFUSED;
  if (keyLength < 4 || keyLength > kCDCKeySize) return CDR_KEY_STATE;
  if (readOnly_) return CDR_KEY_REFUSED;
  if (isSecure()) return CDR_KEY_STATE;
  std::memset(header_.key, 0, sizeof header_.key);
  std::memcpy(header_.key, key, keyLength);
  std::memset(header_.magic, 0, sizeof header_.magic);
  std::memcpy(header_.magic, cdc::kSecureMagic, sizeof cdc::kSecureMagic);
  return writeHeader(-1);
}

// The next write stores the table in plaintext.
int ArchiveCDCv1::removeKey() {
  if (readOnly_) return CDR_KEY_REFUSED;
  if (!isSecure()) return CDR_KEY_STATE;
  std::memset(header_.key, 0, sizeof header_.key);
  // Only "OpenCDC " and its zero are written: the rest of the field keeps its bytes.
  std::memcpy(header_.magic, cdc::kOpenMagic, sizeof cdc::kOpenMagic);
  return writeHeader(-1);
}

bool ArchiveCDCv1::printState() {
  kitMsg(LL_INFO, "Version: %s - File handler: %d - Read-only mode: '%s'\n", version_, fd_,
         readOnly_ ? "yes" : "no");
  return true;
}

// Only free records are skipped. A removed record carries the removed marker as its kind, so it
// matches only that kind, which store refuses.
int ArchiveCDCv1::findRecord(const char* name, const char* kind) const {
  for (uint32_t i = 0; i < header_.blockCount; ++i) {
    const cdc::Record& r = table_[i];
    if (cdc::isFree(r)) continue;
    // The comparisons are bounded by the field sizes, so a record without a terminating zero is
    // not read past its field.
    if (std::strncmp(r.name, name, sizeof r.name) == 0 &&
        std::strncmp(r.kind, kind, sizeof r.kind) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

int ArchiveCDCv1::firstFreeRecord() const {
  for (uint32_t i = 0; i < header_.blockCount; ++i) {
    if (cdc::isFree(table_[i])) return static_cast<int>(i);
  }
  return -1;
}

int64_t ArchiveCDCv1::currentFileSize() const {
  return platform::fileSize(fd_);
}

// On success this returns the record's index rather than 0.
int ArchiveCDCv1::find(CDCBlock& block) {
  char name[sizeof block.name] = {};
  char kind[sizeof block.kind] = {};
  if (!Tool::copyString(name, block.name, sizeof name)) return CDR_FIND_EMPTY_NAME;
  if (!Tool::copyString(kind, block.kind, sizeof kind)) return CDR_FIND_EMPTY_KIND;
  const int index = findRecord(name, kind);
  if (index < 0) return CDR_FIND_NOT_FOUND;
  const cdc::Record& r = table_[index];
  block.mode = r.mode;
  block.length = r.length;
  block.storedSize = r.storedSize;
  block.checksum = r.checksum;
  return index;
}

// Removed records are reported too, with the removed marker as their kind.
int ArchiveCDCv1::getBlock(uint32_t index, CDCBlock& block) {
  if (index >= header_.blockCount) return CDR_GET_BAD_INDEX;
  const cdc::Record& r = table_[index];
  if (cdc::isFree(r)) return CDR_GET_FREE;
  block.mode = r.mode;
  copyRecordText(block.name, r.name);
  copyRecordText(block.kind, r.kind);
  block.storedSize = r.storedSize;
  block.length = r.length;
  block.checksum = r.checksum;
  return 0;
}

// Counts removed records as used, since their slots are not free.
uint32_t ArchiveCDCv1::getUsedBlocks() {
  uint32_t used = 0;
  for (uint32_t i = 0; i < header_.blockCount; ++i) used += cdc::isFree(table_[i]) ? 0 : 1;
  return used;
}

uint32_t ArchiveCDCv1::getMaxBlocks() {
  return header_.blockCount;
}

// Returns the share of stored bytes held by removed records, as a percentage from 0 to 100. For
// example, 300 removed and 700 live bytes give 300 × 100 / 1000 = 30.0.
float ArchiveCDCv1::getFragmentation() {
  uint32_t removed = 0;
  uint32_t live = 0;
  // The scan stops at the first free record.
  for (uint32_t i = 0; i < header_.blockCount && !cdc::isFree(table_[i]); ++i) {
    if (cdc::isRemoved(table_[i]))
      removed += table_[i].storedSize;
    else
      live += table_[i].storedSize;
  }
  const uint32_t total = removed + live;
  // An empty table, or one whose records store no bytes, counts as not fragmented.
  if (total == 0) return 0.0f;
  return static_cast<float>(removed) * 100.0f / static_cast<float>(total);
}

}  // namespace Halvex
