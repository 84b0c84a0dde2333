#pragma once
// Test helper: a new archive holding files, each a block of kind "file" named
// by its path, the way the kit's loaders look files up in archives.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"

namespace Halvex::testing {

struct ArchivedFile {
  std::string path;
  std::string bytes;
  std::string kind = "file";
  uint32_t mode = CDC_RAW;
};

// Creates the archive at `archivePath` and stores the files. The archive
// id, or a negative value when creating or storing failed.
inline int makeArchive(ArchiveMgr& archives, const std::string& archivePath,
                       const std::vector<ArchivedFile>& files) {
  const int id = archives.create(String(archivePath.c_str()), 64);
  if (id < 0) return id;
  ArchiveCDC* container = archives.get(static_cast<uint32_t>(id))->getContainer();
  for (const ArchivedFile& file : files) {
    std::string bytes = file.bytes;
    CDCBlock block;
    block.mode = file.mode;
    block.data = reinterpret_cast<uint8_t*>(bytes.data());
    block.length = static_cast<uint32_t>(bytes.size());
    std::strncpy(block.name, file.path.c_str(), sizeof block.name - 1);
    std::strncpy(block.kind, file.kind.c_str(), sizeof block.kind - 1);
    if (container->store(block) != 0) return -1;
  }
  return id;
}

}  // namespace Halvex::testing
