#pragma once
// Files kept in archives. A loader that reads a file from an open archive finds
// it as the block of kind "file" named by the file's path inside the archive
// (at most 63 characters); the tile engine's levels follow the same rule.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Archive;

enum class ArchiveFileResult {
  Ok,
  NoArchive,   // no archive is open with that id
  NoBlock,     // no file of that path (an empty path or one of more than 63 characters included)
  TooLarge,    // the file is longer than the caller's limit
  Unreadable,  // the block does not load (damaged, truncated, wrong key, or no memory)
};

// The file's bytes, owned by the kit allocator.
struct ArchiveFile {
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  uint8_t* data = nullptr;
  uint32_t length = 0;
  String archiveName;  // the archive's file path
};

// Reads the file `path` of the open archive `archiveId` (ArchiveMgr) into
// `file`. A file longer than `maxBytes` is refused before it is loaded. Main
// thread, like the archive manager.
ArchiveFileResult readArchiveFile(uint32_t archiveId, const String& path, uint64_t maxBytes,
                                  ArchiveFile& file);

// Words for a failure, for a loader's warning, e.g. "the archive 0x2000000
// holds no file 'a.wav'".
String describeArchiveFileResult(ArchiveFileResult result, uint32_t archiveId,
                                 const String& path, uint64_t maxBytes);

}  // namespace Halvex
