// ArchiveCDCv1::defragment: a compacted copy of the container in another file,
// live blocks only, one after the other right behind the new table. This
// container and its file are never changed, so a failure loses nothing.
#include <cstring>

#include "archive/archive_cdc_v1.h"
#include "core/memory.h"
#include "platform/file_io.h"

namespace Halvex {

namespace {
// Stored bytes are copied through a buffer of at most this size.
constexpr uint64_t kCopyChunk = uint64_t{1} << 20;

bool isLive(const cdc::Record& r) {
  return !cdc::isFree(r) && !cdc::isRemoved(r);
}
}  // namespace

int ArchiveCDCv1::defragment(int fd, uint32_t blocks) {
  uint32_t target =
      blocks == 0 ? header_.blockCount : (blocks > cdc::kMinBlocks ? blocks : cdc::kMinBlocks);
  const uint32_t used = getUsedBlocks();
  if (target < used) target = used;
  if (getFragmentation() < 0.01f && target == header_.blockCount) return CDR_DEFRAG_NOTHING_TO_DO;

  ArchiveCDCv1 copy(0);
  auto fail = [&copy, fd](int code) {
    if (copy.fd_ != fd) platform::closeFile(fd);  // adopted descriptors close with `copy`
    return code;
  };
  if (!copy.resetTable(target)) return fail(CDR_DEFRAG_NO_MEMORY);
  copy.header_ = header_;
  copy.header_.blockCount = target;

  // Every live block must lie inside this file, and the compacted offsets must
  // stay 32-bit; checked before anything is written.
  const int64_t fileSize = currentFileSize();
  if (fileSize < 0) return fail(CDR_DEFRAG_IO);
  uint64_t next = cdc::dataStart(target);
  uint32_t placed = 0;
  for (uint32_t i = 0; i < header_.blockCount; ++i) {
    const cdc::Record& r = table_[i];
    if (!isLive(r)) continue;
    if (uint64_t{r.offset} + r.storedSize > static_cast<uint64_t>(fileSize) || next > UINT32_MAX)
      return fail(CDR_DEFRAG_NO_MEMORY);
    cdc::Record& moved = copy.table_[placed++];
    moved = r;
    moved.offset = static_cast<uint32_t>(next);
    next += r.storedSize;
  }
  if (next > uint64_t{UINT32_MAX} + 1) return fail(CDR_DEFRAG_NO_MEMORY);

  if (copy.writeHeader(fd) != 0) return fail(CDR_DEFRAG_IO);
  return copyLiveBlocks(copy, fd);  // `copy` closes fd on the way out
}

int ArchiveCDCv1::copyLiveBlocks(const ArchiveCDCv1& target, int fd) {
  uint64_t largest = 0;
  for (uint32_t i = 0; i < target.header_.blockCount; ++i) {
    if (target.table_[i].storedSize > largest) largest = target.table_[i].storedSize;
  }
  const uint64_t chunk = largest < kCopyChunk ? largest : kCopyChunk;
  uint8_t* buffer = chunk ? static_cast<uint8_t*>(memAlloc(chunk, MC_OBJECT)) : nullptr;
  if (chunk && !buffer) return CDR_DEFRAG_NO_MEMORY;

  // The blocks follow the new table, which was written without moving fd.
  const int64_t start = static_cast<int64_t>(cdc::dataStart(target.header_.blockCount));
  int result = platform::seekFile(fd, start) == start ? 0 : CDR_DEFRAG_IO;
  for (uint32_t i = 0; i < header_.blockCount && result == 0; ++i) {
    const cdc::Record& r = table_[i];
    if (!isLive(r)) continue;
    if (platform::seekFile(fd_, r.offset) != int64_t{r.offset}) {
      result = CDR_DEFRAG_IO;
      break;
    }
    for (uint64_t left = r.storedSize; left > 0 && result == 0;) {
      const uint64_t piece = left < chunk ? left : chunk;
      if (platform::readFile(fd_, buffer, piece) != piece)
        result = CDR_DEFRAG_NO_MEMORY;
      else if (platform::writeFile(fd, buffer, piece) != piece)
        result = CDR_DEFRAG_IO;
      left -= piece;
    }
  }
  memFree(buffer);
  return result;
}

}  // namespace Halvex
