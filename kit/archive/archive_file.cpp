/*
 * Loads one file out of an open archive and words its failures for a loader's warning.
 * readArchiveFile walks from the current Main through the archive manager to the archive's
 * container, and any missing link means NoArchive. It looks the path up as a block of kind "file",
 * checks its length against the caller's limit, and only then loads it, handing the buffer to the
 * ArchiveFile, whose destructor frees it.
 */
#include "archive/archive_file.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"
#include "core/format.h"
#include "core/main.h"
#include "core/memory.h"

namespace Halvex {

namespace {
constexpr const char* kFileKind = "file";
// The longest path is one byte short of the name field, so the field's last byte stays free.
constexpr std::size_t kMaxPath = sizeof(CDCBlock::name) - 1;
}  // namespace

ArchiveFile::~ArchiveFile() {
  memFree(data);
}

ArchiveFileResult readArchiveFile(uint32_t archiveId, const String& path, uint64_t maxBytes,
                                  ArchiveFile& file) {
  Main* main = Main::Current();
  ArchiveMgr* archives = main ? main->getArchiveMgr() : nullptr;
  Archive* archive = archives ? archives->get(archiveId) : nullptr;
  ArchiveCDC* container = archive ? archive->getContainer() : nullptr;
  if (!container) return ArchiveFileResult::NoArchive;
  // This is set before the path checks, so a warning about a bad path still names the archive.
  file.archiveName = archive->getName();
  if (path.empty() || path.size() > kMaxPath || path.find('\0') != String::npos) {
    return ArchiveFileResult::NoBlock;
  }
  CDCBlock block;
  std::memcpy(block.name, path.data(), path.size());
  std::memcpy(block.kind, kFileKind, std::strlen(kFileKind));
  // find fills the block's length from its record, so the size limit is checked before any bytes
  // are read.
  if (container->find(block) < 0) return ArchiveFileResult::NoBlock;
  if (block.length > maxBytes) return ArchiveFileResult::TooLarge;
  if (container->load(block) != 0) {
    memFree(block.data);
    return ArchiveFileResult::Unreadable;
  }
  // Earlier contents of the same ArchiveFile are freed before it takes the new buffer.
  memFree(file.data);
  file.data = block.data;
  file.length = block.length;
  return ArchiveFileResult::Ok;
}

String describeArchiveFileResult(ArchiveFileResult result, uint32_t archiveId,
                                 const String& path, uint64_t maxBytes) {
  switch (result) {
    case ArchiveFileResult::Ok:
      return "no failure";
    case ArchiveFileResult::NoArchive:
      return formatText("no archive is open with id %#x", archiveId);
    case ArchiveFileResult::NoBlock:
      return formatText("the archive %#x holds no file '%s'", archiveId, path.c_str());
    case ArchiveFileResult::TooLarge:
      return formatText("the file '%s' of the archive %#x is larger than %llu bytes", path.c_str(),
                        archiveId, static_cast<unsigned long long>(maxBytes));
    case ArchiveFileResult::Unreadable:
      break;
  }
  return formatText(
      "the file '%s' of the archive %#x does not load (damaged, truncated, locked, or memory "
      "is short)",
      path.c_str(), archiveId);
}

}  // namespace Halvex
