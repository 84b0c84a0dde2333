#pragma once
// Where a level's files come from: the disk or an open CDC archive (tests and
// the fuzzer add their own sources).
// Every file is read whole, held to a size limit, and inflated when it is a
// gzip file (told by its magic, not by its name). A file that is missing under
// its own name is also looked for with ".gz" added, as packagers compress
// level files and leave the references inside them as they were.
#include <cstddef>
#include <cstdint>

#include "core/stl_allocator.h"

namespace Halvex {
class ArchiveCDC;
}

namespace Halvex::tmx {

// The kind under which a level's files are stored in a CDC archive; the block
// name is the file's path inside the archive.
inline constexpr const char* kArchiveKind = "file";

class FileSource {
 public:
  virtual ~FileSource() = default;

  // Reads the file at `path` into `out` (with a terminating zero after its
  // bytes, not counted in its size). TMX_OK, or TMX_FILE_UNREADABLE or
  // TMX_FILE_TOO_LARGE with `why` saying what went wrong.
  int read(const String& path, uint64_t limit, Vector<char>& out, String& why);
  // Reads a level, tile set or template file like read(); a JSON file
  // (.tmj, .tsj, .tj: told by its first byte, not by its name) comes out as
  // the equivalent XML text, its root named `rootName` unless the file says
  // otherwise. Malformed JSON is TMX_MALFORMED_XML, `why` naming the line and
  // byte where it breaks.
  int readDocument(const String& path, const char* rootName, uint64_t limit, Vector<char>& out,
                   String& why);

  // TSS_DISK or TSS_CDC, and the archive's name (empty on disk).
  virtual int32_t storage() const = 0;
  virtual String archiveName() const { return String(); }

 protected:
  // The raw bytes of one file; false when there is none or it cannot be read.
  // `tooLarge` is set for a file beyond `limit`.
  virtual bool readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) = 0;
  // Set by readRaw when the path names something that is no file to read (a
  // directory, a device); says what it is.
  const char* notAFile_ = nullptr;
};

// Files on disk, by their path.
class DiskSource final : public FileSource {
 public:
  int32_t storage() const override;

 protected:
  bool readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) override;
};

// Blocks of an open CDC archive, of kind kArchiveKind.
class ArchiveSource final : public FileSource {
 public:
  ArchiveSource(ArchiveCDC& container, const String& name) : container_(container), name_(name) {}
  int32_t storage() const override;
  String archiveName() const override { return name_; }

 protected:
  bool readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) override;

 private:
  ArchiveCDC& container_;
  String name_;
};

// The folder part of a path with its trailing '/', or empty.
String folderOf(const String& path);
// The last component of a path.
String fileNameOf(const String& path);
// `reference` taken relative to `folder` (unless absolute), with "." and ".."
// components resolved as far as the path allows.
String resolvePath(const String& folder, const String& reference);

}  // namespace Halvex::tmx
