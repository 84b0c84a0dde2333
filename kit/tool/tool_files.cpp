// Tool's file-system and date utilities.
#include <SDL3/SDL.h>

#include <ctime>
#include <string>

#include "platform/paths.h"
#include "platform/system_info.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
// Every path is handled with '/' separators, whatever the caller wrote.
String slashed(const String& path) {
  // Works on a copy so the caller's string stays as written, e.g. "a\b/c" becomes "a/b/c".
  String copy = path;
  for (char& c : copy) {
    if (c == '\\') c = '/';
  }
  return copy;
}

bool directoryExists(const String& path) {
  // An empty path asks about the current directory.
  return platform::fileStatus(path.empty() ? "." : path.c_str()).isDirectory;
}

bool hasWildcard(const String& path) {
  // Only '*' and '?' count as wildcards; a path holding neither is removed as a single entry.
  return path.find_first_of("*?") != String::npos;
}

bool makeDirectoryPart(const String& path) {
  // Only the part up to and including the last slash is made, so the name after it is treated as a
  // file: "out/log.txt" makes "out/". A path without a slash needs no directory and succeeds.
  const size_t lastSlash = path.rfind('/');
  if (lastSlash == String::npos) return true;
  const String directory = path.substr(0, lastSlash + 1);
  if (platform::makeDirectory(directory.c_str())) return true;
  // Only a missing parent is worth a second attempt: make it, then retry once.
  const String withoutSlash = path.substr(0, lastSlash);
  const size_t parentSlash = withoutSlash.rfind('/');
  // Gives up when there is no parent to make, or when the parent already exists, since the first
  // failure then had another cause. For "a/b/c.txt": making "a/b/" fails, "a/" is missing, so the
  // recursion on "a/b" makes "a/", and then "a/b/" is tried again.
  if (withoutSlash.empty() || parentSlash == String::npos) return false;
  if (directoryExists(withoutSlash.substr(0, parentSlash + 1))) return false;
  if (!makeDirectoryPart(withoutSlash)) return false;
  return platform::makeDirectory(directory.c_str());
}
}  // namespace

bool Tool::makeDirs(const String& path) {
  // An empty path is refused rather than read as the current directory.
  if (path.empty()) return false;
  return makeDirectoryPart(slashed(path));
}

bool Tool::fileExists(const String& path) {
  if (path.empty()) return false;
  const platform::FileStatus status = platform::fileStatus(slashed(path).c_str());
  // A directory at the path yields false, as does a path that doesn't exist.
  return status.exists && !status.isDirectory;
}

bool Tool::getExtension(const String& path, String& extension) {
  if (path.empty()) return false;
  const size_t dot = path.rfind('.');
  // A path with no dot gives an empty extension and still returns true; "a.tar.gz" gives "gz" and
  // "file." gives an empty one.
  extension = dot == String::npos ? String() : path.substr(dot + 1);
  return true;
}

bool Tool::hasExtension(const String& path, const String& extension) {
  if (path.empty() || extension.empty()) return false;
  const size_t dot = path.rfind('.');
  if (dot == String::npos) return false;
  // Compares case-sensitively with everything after the last dot, so "x.TXT" doesn't match "txt"
  // and "a.tar.gz" matches "gz" but not "tar.gz".
  return path.compare(dot + 1, String::npos, extension) == 0;
}

bool Tool::removeFiles(const String& path) {
  if (path.empty()) return false;
  const String unified = slashed(path);
  if (!hasWildcard(unified)) return SDL_RemovePath(unified.c_str());

  const size_t lastSlash = unified.rfind('/');
  const String directory = lastSlash == String::npos ? String(".") : unified.substr(0, lastSlash);
  const String pattern = lastSlash == String::npos ? unified : unified.substr(lastSlash + 1);
  int count = 0;
  char** entries = SDL_GlobDirectory(directory.c_str(), pattern.c_str(), 0, &count);
  // A listing that fails proves nothing deleted unless the folder is not there
  // at all: an unreadable one may still hold matching files.
  if (!entries) return platform::pathMissing(std::string(directory.data(), directory.size()));
  bool allRemoved = true;
  // Every entry is tried even after a failure, and the result is false if any removal failed; an
  // empty match list leaves it true.
  for (int i = 0; i < count; ++i) {
    const String entryPath = directory + "/" + entries[i];
    if (!SDL_RemovePath(entryPath.c_str())) allRemoved = false;
  }
  // The list comes as one SDL allocation, freed once the last entry has been used.
  SDL_free(entries);
  return allRemoved;
}

bool Tool::getDateTime(String& text) {
  // On an empty result the caller's text is left unchanged.
  String now = platform::asctimeText(std::time(nullptr));
  if (!now.empty()) text.swap(now);  // empty only without memory
  return true;
}

}  // namespace Halvex
