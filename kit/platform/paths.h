#pragma once
// File-system calls the kit needs, behind one portable interface. Every call
// may come from any thread.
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

// What makes a file the same file under every path that leads to it (relative,
// absolute, through links): its device and its file number on that device.
struct FileIdentity {
  bool valid = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return valid && other.valid && device == other.device && inode == other.inode;
  }
};
// The identity of the file at `path` (links followed); not valid when there is
// none or it cannot be read.
FileIdentity fileIdentity(const std::string& path);

// True only when nothing exists at `path` (no such entry, or a component that
// is not a directory); false when something is there or when that cannot be
// told (a folder on the way that may not be searched, say).
bool pathMissing(const std::string& path);

}  // namespace Halvex::platform
