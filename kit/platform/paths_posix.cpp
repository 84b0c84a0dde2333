/*
 * Implements paths.h on POSIX. absolutePath replaces backslashes with '/', prefixes the working
 * directory to relative paths, then resolves "." and ".." as text only, without following links.
 * The other calls each read one stat or lstat result.
 */
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/paths.h"

namespace Halvex::platform {

namespace {
String currentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return {};
  return String(buffer);
}

// Removes "." and ".." components and doubled separators of an absolute path.
String normalise(std::string_view absolute) {
  Vector<std::string_view> parts;
  std::size_t start = 0;
  // Using "<=" lets the text after the last slash count as a component; for "/a/b" the parts are
  // "", "a" and "b", and start reaches 5 to end the loop.
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string_view::npos) end = absolute.size();
    const std::string_view part = absolute.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  String result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  // When every component is removed, as for "/." or "/..", the root "/" remains.
  return result.empty() ? String("/") : result;
}
}  // namespace

String absolutePath(std::string_view path) {
  if (path.empty()) return {};
  try {
    String unified(path);
    for (char& c : unified) {
      if (c == '\\') c = '/';
    }
    if (unified[0] != '/') {
      String joined = currentDirectory();
      if (joined.empty()) return {};
      joined += '/';
      joined += unified;
      unified.swap(joined);
    }
    String result = normalise(unified);
    // A result of PATH_MAX bytes or more gives empty, the same as any other failure.
    if (result.size() >= PATH_MAX) return {};
    return result;
  } catch (const std::exception&) {
    return {};
  }
}

bool makeDirectory(const char* path) {
  if (mkdir(path, 0755) == 0) return true;
  // EEXIST is also set when a plain file holds the name, so the entry must be checked as a
  // directory.
  if (errno != EEXIST) return false;
  return fileStatus(path).isDirectory;
}

FileStatus fileStatus(const char* path) {
  FileStatus status;
  struct stat info {};
  if (stat(path, &info) != 0) return status;
  status.exists = true;
  status.isDirectory = S_ISDIR(info.st_mode);
  status.size = static_cast<uint64_t>(info.st_size);
  status.modifiedTime = static_cast<int64_t>(info.st_mtime);
  return status;
}

FileIdentity fileIdentity(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return identity;
  identity.valid = true;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  return identity;
}

bool pathMissing(const std::string& path) {
  struct stat info {};
  // lstat counts a dangling link as present, so it is not reported missing.
  if (path.empty() || lstat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace Halvex::platform
