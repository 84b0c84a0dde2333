#include "archive/archive_leftover.h"

#include "platform/file_io.h"
#include "platform/paths.h"

namespace Halvex::archive {

std::string leftoverPath(const std::string& archivePath) {
  return archivePath + ".defrag";
}

Leftover clearLeftover(const std::string& path) {
  if (platform::pathMissing(path)) return Leftover::None;
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::openFile(path, false, &error);
  if (fd < 0) {
    if (error == platform::OpenError::NotFound) return Leftover::None;
    return error == platform::OpenError::NotRegular ? Leftover::NotAFile : Leftover::InUse;
  }
  // A defragment holds its file's lock from creation to rename: whoever gets
  // the lock has a file nobody writes. It must still be the file at the path.
  Leftover result = Leftover::InUse;
  if (platform::lockFile(fd, true) != platform::LockResult::Busy &&
      platform::descriptorIdentity(fd) == platform::fileIdentity(path) &&
      platform::removeFile(path))
    result = Leftover::Removed;
  platform::closeFile(fd);
  return result;
}

}  // namespace Halvex::archive
