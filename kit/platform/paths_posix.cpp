#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/paths.h"

namespace Halvex::platform {

namespace {
std::string currentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (!getcwd(buffer.data(), buffer.size())) return {};
  return std::string(buffer.data());
}

// Removes "." and ".." components and doubled separators of an absolute path.
std::string normalise(const std::string& absolute) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : absolute) {
    if (c == '/') flush();
    else part += c;
  }
  flush();
  std::string result;
  for (const auto& p : parts) result += "/" + p;
  return result.empty() ? "/" : result;
}
}  // namespace

std::string absolutePath(const std::string& path) {
  if (path.empty()) return {};
  std::string unified = path;
  for (char& c : unified) {
    if (c == '\\') c = '/';
  }
  if (unified[0] != '/') {
    const std::string cwd = currentDirectory();
    if (cwd.empty()) return {};
    unified = cwd + "/" + unified;
  }
  std::string result = normalise(unified);
  if (result.size() >= PATH_MAX) return {};
  return result;
}

bool makeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  if (errno != EEXIST) return false;
  return fileStatus(path).isDirectory;
}

FileStatus fileStatus(const std::string& path) {
  FileStatus status;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return status;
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
  if (path.empty() || lstat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace Halvex::platform
