/*
 * Checks before a run that the output folder and the JSON file's folder can take new files,
 * creating the output folder one level deep when needed. It also replaces a file's contents
 * through a temporary sibling file. Writability is tested by creating and removing a probe file,
 * not by reading permissions.
 */
#include "output_paths.h"

#include <cstdio>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace Skelvar2 {

namespace {
// Trailing slashes are dropped before looking for the last slash: "a/b/" gives "a", "out" gives
// ".", and both "/x" and "/" give "/". The result is never empty.
std::string parentOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// folder must not be empty, since back() is read.
std::string joined(const std::string& folder, const char* name) {
  return folder + (folder.back() == '/' ? "" : "/") + name;
}
}  // namespace

bool folderAcceptsFiles(const std::string& folder) {
  const std::string probe = joined(folder, ".skelvar2-write-probe");
  Halvex::platform::OpenError error = Halvex::platform::OpenError::None;
  int fd = Halvex::platform::createFileExclusive(probe, &error);
  if (fd < 0 && error == Halvex::platform::OpenError::AlreadyExists) {
    // Left by a run that was killed between creating and removing it.
    std::remove(probe.c_str());
    fd = Halvex::platform::createFileExclusive(probe, &error);
  }
  if (fd < 0) return false;
  Halvex::platform::closeFile(fd);
  // True only if the probe could be both created and removed.
  return std::remove(probe.c_str()) == 0;
}

bool prepareOutputFolder(const std::string& folder, std::string& error) {
  const Halvex::platform::FileStatus status = Halvex::platform::fileStatus(folder.c_str());
  if (status.exists && !status.isDirectory) {
    error = "output folder '" + folder + "' is not a folder";
    return false;
  }
  // Only the last path component is created; a missing parent is refused, not created.
  if (!status.exists) {
    const std::string parent = parentOf(folder);
    if (!Halvex::platform::fileStatus(parent.c_str()).isDirectory) {
      error = "output folder '" + folder + "' does not exist, nor does its parent";
      return false;
    }
    if (!folderAcceptsFiles(parent) || !Halvex::platform::makeDirectory(folder.c_str())) {
      error = "output folder '" + folder + "' cannot be created";
      return false;
    }
  }
  // This check also covers a folder that already existed.
  if (!folderAcceptsFiles(folder)) {
    error = "output folder '" + folder + "' is not writable";
    return false;
  }
  return true;
}

bool checkResultFile(const std::string& path, std::string& error) {
  // A path that does not exist yet is accepted; only its folder has to exist and accept files.
  if (Halvex::platform::fileStatus(path.c_str()).isDirectory) {
    error = "JSON file '" + path + "' is a folder";
    return false;
  }
  const std::string folder = parentOf(path);
  if (!Halvex::platform::fileStatus(folder.c_str()).isDirectory) {
    error = "folder of the JSON file '" + path + "' does not exist";
    return false;
  }
  if (!folderAcceptsFiles(folder)) {
    error = "folder of the JSON file '" + path + "' is not writable";
    return false;
  }
  return true;
}

bool replaceFile(const std::string& path, const std::string& text) {
  namespace platform = Halvex::platform;
  const std::string temporary = path + ".tmp";
  std::remove(temporary.c_str());  // a leftover of an interrupted run
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::createFileExclusive(temporary, &error);
  if (fd < 0) return false;
  const bool written =
      platform::writeFile(fd, text.data(), text.size()) == text.size() && platform::syncFile(fd);
  platform::closeFile(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace Skelvar2
