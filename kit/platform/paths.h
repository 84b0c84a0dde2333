#pragma once
// File-system calls the kit needs, behind one portable interface.
#include <cstdint>
#include <string_view>

#include "core/stl_allocator.h"

namespace Halvex::platform {

// Absolute form of `path` with '/' separators; the file need not exist yet.
// Backslashes are taken as separators too. Empty on failure, also when the
// memory for it cannot be had.
String absolutePath(std::string_view path);

// Creates one directory (its parent must exist). True when it was created or
// already exists as a directory.
bool makeDirectory(const char* path);

struct FileStatus {
  bool exists = false;
  bool isDirectory = false;
  uint64_t size = 0;
  int64_t modifiedTime = 0;  // seconds since the epoch
};
FileStatus fileStatus(const char* path);

}  // namespace Halvex::platform
