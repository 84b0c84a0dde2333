#pragma once
// File-system calls the kit needs, behind one portable interface.
#include <cstdint>
#include <string>

namespace Halvex::platform {

// Absolute form of `path` with '/' separators; the file need not exist yet.
// Backslashes are taken as separators too. Empty on failure.
std::string absolutePath(const std::string& path);

// Creates one directory (its parent must exist). True when it was created or
// already exists as a directory.
bool makeDirectory(const std::string& path);

struct FileStatus {
  bool exists = false;
  bool isDirectory = false;
  uint64_t size = 0;
  int64_t modifiedTime = 0;  // seconds since the epoch
};
FileStatus fileStatus(const std::string& path);

}  // namespace Halvex::platform
