/*
 * Reads level files as bytes, either from disk or from a CDC archive, and ends every buffer with a
 * zero byte. FileSource::read calls the storage-specific readRaw, tries the path with ".gz"
 * appended when the plain path is simply missing, and inflates gzip content within the same load
 * limit. readDocument then turns JSON content into XML for the named root. readRaw reports through
 * notAFile_ why a path exists but cannot be read, and read clears it before each attempt. The path
 * helpers join and normalise slash-separated references.
 */
#include "tileengine/detail/tmx_source.h"

#include <cstring>
#include <string>

#include "archive/archive_cdc.h"
#include "core/memory.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "tileengine/tile_set.h"
#include "tileengine/tmx_codes.h"
#include "tileengine/detail/tmj_translate.h"
#include "tileengine/detail/tmx_inflate.h"
#include "tileengine/detail/tmx_xml.h"

namespace Halvex::tmx {

namespace {

// The CDC format's longest block name.
constexpr std::size_t kMaxBlockName = 63;

bool copyInto(Vector<char>& out, const void* data, std::size_t size) {
  try {
    // One extra byte holds the terminating zero that callers expect after the data.
    out.resize(size + 1);
  } catch (...) {
    return false;
  }
  if (size) std::memcpy(out.data(), data, size);
  out[size] = '\0';
  return true;
}

}  // namespace

int FileSource::read(const String& path, uint64_t limit, Vector<char>& out, String& why) {
  bool tooLarge = false;
  out.clear();
  // Cleared so a reason left from an earlier read is not reported for this path.
  notAFile_ = nullptr;
  bool found = readRaw(path, limit, out, tooLarge);
  const char* notAFile = notAFile_;
  // The ".gz" fallback is tried only when the plain path is absent. Example: a missing "map.tmx"
  // is retried as "map.tmx.gz".
  if (!found && !tooLarge && !notAFile) found = readRaw(path + ".gz", limit, out, tooLarge);
  const String name = quoted(path);
  if (tooLarge) {
    why = "'" + name + "' is larger than the load limit";
    return TMX_FILE_TOO_LARGE;
  }
  if (!found) {
    why = "'" + name + (notAFile ? String("' is ") + notAFile : String("' cannot be read"));
    return TMX_FILE_UNREADABLE;
  }
  // readRaw leaves the terminating zero after the bytes.
  const std::size_t size = out.size() - 1;
  // Gzip is recognised by content, not by name, so a plainly named gzip file is inflated too.
  if (!isGzip(out.data(), size)) return 0;
  Vector<char> inflated;
  std::size_t produced = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
  // `limit` bounds the inflated size as well as the file size.
  switch (inflateInto(bytes, size, limit, inflated, produced)) {
    case InflateResult::Ok:
    case InflateResult::Trailing:  // gzip tools pass over what follows the stream too
      break;
    case InflateResult::TooLarge:
      why = "'" + name + "' inflates beyond the load limit";
      return TMX_FILE_TOO_LARGE;
    case InflateResult::Broken:
      why = "'" + name + "' is a broken gzip file";
      return TMX_FILE_UNREADABLE;
  }
  try {
    inflated.resize(produced + 1);
  } catch (...) {
    why = "no memory for '" + name + "'";
    return TMX_NO_MEMORY;
  }
  inflated[produced] = '\0';
  out.swap(inflated);
  return 0;
}

int FileSource::readDocument(const String& path, const char* rootName, uint64_t limit,
                             Vector<char>& out, String& why) {
  if (int code = read(path, limit, out, why)) return code;
  const std::size_t size = out.size() - 1;
  // JSON is recognised by content, and anything else is passed on as it was read.
  if (!looksLikeJson(out.data(), size)) return 0;
  Vector<char> xml;
  if (int code = translateJson(path, out.data(), size, rootName, xml, why)) return code;
  out.swap(xml);
  return 0;
}

int32_t DiskSource::storage() const {
  return TSS_DISK;
}

bool DiskSource::readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) {
  const std::string name(path.data(), path.size());
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::openFile(name, false, &error);
  if (fd < 0) {
    if (error == platform::OpenError::NotRegular) {
      notAFile_ = "not a regular file (a directory, a pipe, a device or a socket)";
    }
    return false;
  }
  const int64_t size = platform::fileSize(fd);
  bool ok = size >= 0;
  // The reported size is checked against the limit before any memory is reserved.
  if (ok && static_cast<uint64_t>(size) > limit) {
    tooLarge = true;
    ok = false;
  }
  if (ok) {
    try {
      out.resize(static_cast<std::size_t>(size) + 1);
    } catch (...) {
      ok = false;
    }
  }
  if (ok) {
    // A file that changed size meanwhile gives what was really there.
    const uint64_t got = platform::readFile(fd, out.data(), static_cast<uint64_t>(size));
    out.resize(static_cast<std::size_t>(got) + 1);
    out[static_cast<std::size_t>(got)] = '\0';
    // A device gives bytes past the size it claims (none, for most).
    char more = 0;
    // The extra one-byte read is tried only after the full reported size has arrived. Any byte it
    // returns means the source gives more than it claims, and it is refused.
    if (got == static_cast<uint64_t>(size) && platform::readFile(fd, &more, 1) != 0) {
      notAFile_ = "a device, not a file";
      ok = false;
    }
  }
  platform::closeFile(fd);
  return ok;
}

int32_t ArchiveSource::storage() const {
  return TSS_CDC;
}

bool ArchiveSource::readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) {
  // An empty name, or one longer than a block name can hold, is treated as not found.
  if (path.empty() || path.size() > kMaxBlockName) return false;
  CDCBlock block;
  std::memcpy(block.name, path.data(), path.size());
  std::memcpy(block.kind, kArchiveKind, std::strlen(kArchiveKind));
  if (container_.find(block) < 0) return false;
  // The stored length is checked against the limit before the block is loaded.
  if (block.length > limit) {
    tooLarge = true;
    return false;
  }
  if (container_.load(block) != 0) return false;
  const bool ok = copyInto(out, block.data, block.length);
  // The loaded block is freed whether or not the copy succeeded.
  memFree(block.data);
  return ok;
}

String folderOf(const String& path) {
  const std::size_t slash = path.find_last_of('/');
  // The folder keeps its trailing slash, so folder + reference joins directly. "a/b/c.tmx" gives
  // "a/b/", and a bare name gives "".
  return slash == String::npos ? String() : path.substr(0, slash + 1);
}

String fileNameOf(const String& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == String::npos ? path : path.substr(slash + 1);
}

String resolvePath(const String& folder, const String& reference) {
  // A reference that starts with '/' ignores the folder. Example: folder "maps/sub/" with
  // "../tiles/./t.tsx" gives "maps/tiles/t.tsx".
  String joined = !reference.empty() && reference[0] == '/' ? reference : folder + reference;
  for (char& c : joined) {
    if (c == '\\') c = '/';
  }
  const bool absolute = !joined.empty() && joined[0] == '/';
  Vector<String> parts;
  std::size_t start = 0;
  // The `<=` test lets the text after the last slash be taken as a part; a trailing slash yields
  // an empty part, which is skipped.
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == String::npos) end = joined.size();
    String part = joined.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // A ".." removes the part before it. Leading ".." parts stay in relative paths ("../x" stays
    // "../x") and are dropped in absolute ones ("/../x" becomes "/x").
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    if (part == ".." && absolute) continue;
    parts.push_back(std::move(part));
  }
  String result = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  return result;
}

}  // namespace Halvex::tmx
