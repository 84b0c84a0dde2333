#pragma once
// The "<file>.defrag" an archive's defragment writes beside its file, and
// what may be done with one found there: a leftover of an interrupted run is
// deleted, but never one that another process is still writing (it holds the
// file's lock for the whole run) and never something that is not a file.
#include <string>

namespace Halvex::archive {

enum class Leftover {
  None,      // nothing there (any more)
  Removed,   // a stale leftover, deleted now
  InUse,     // a file another process holds, or one that cannot be checked
  NotAFile,  // a directory, a pipe, a device: left alone
};

// The temporary name of a defragment of the file at `archivePath`.
std::string leftoverPath(const std::string& archivePath);

// Deletes the file at `path` when it is a stale leftover; says what was found.
Leftover clearLeftover(const std::string& path);

}  // namespace Halvex::archive
