#pragma once
// ArchiveMgr: the manager of CDC archives (container files). It creates new
// container files, opens existing ones (also a second time, as a shared
// archive that counts its holders), closes them and reports on them.
#include <cstdint>

#include "archive/archive_codes.h"
#include "core/base.h"

namespace Halvex {

class Archive;

class ArchiveMgr final : public ManagerBase {
 public:
  // Routes OpenSSL's memory to the kit allocator before anything uses OpenSSL.
  ArchiveMgr();
  // Warns about archives left open; each remaining archive closes its file.
  ~ArchiveMgr() override;

  // The manager report: unique and shared counters, then the archives.
  bool info(int id) override;

  // Creates a new, empty container file of max(blocks, 64) records and returns
  // the archive id. The name is the file path: backslashes become '/', ".cdc"
  // is appended unless the name already ends in exactly ".cdc", and missing
  // directories are created. Codes: -412 empty name; -156 the directories
  // cannot be made; -56 the file exists; -668 access refused; -568 something
  // of that name is in the way (a directory, or a file made and locked
  // meanwhile by another process); -724
  // another open failure; -1436 no container could be made; -924 the first
  // header write failed; -212 id already registered. After -1436, -924 and
  // -212 the new file is deleted again.
  int create(const String& name, unsigned blocks) override;

  // Opens an existing container file (the name is completed as for create)
  // for reading and writing, or read-only; a secure container needs its key.
  // A file that is already open as an archive, under whatever spelling of its
  // path (relative or absolute, through "." or "..", a link), is the same
  // archive: it is shared instead, its id is returned and it counts one more
  // holder (the key must match for a secure one). A read-only request may
  // share an archive open for writing; a request for writing is refused while
  // the file is open read-only. A "<file>.defrag" left by an interrupted
  // defragment is deleted when a file is opened or created (not while
  // another process's defragment still writes it).
  //
  // Between processes an advisory lock keeps one writer: an archive open for
  // writing holds its file's lock exclusively, one open read-only holds it
  // shared. So any number of processes may read an archive together, but
  // while one writes it every other open fails with -1468 and a warning, as
  // does an open for writing while another process reads it. (Locks are
  // advisory: programs that do not take them are not held off.) Codes: -412 empty
  // name; -1692 no such file; -668 access refused; -468 the file is already
  // open read-only and writing was asked for (with a warning); -724 something
  // that is not a regular file (a directory, a pipe, a device; refused at once,
  // with a warning) or another open failure; -1436 no container could be
  // made; -824 the container does not read (damaged, another version, wrong
  // or missing key); -212 id already registered; -1468 another process holds
  // the file (see above).
  int open(const String& name, bool readOnly = false, const uint8_t* key = nullptr,
           uint32_t keyLength = 0);

  // Closes every archive for id 0 (shared ones too); otherwise releases one
  // holder of a shared archive, or closes the archive. False for an id that is
  // not registered.
  bool close(int id) override;

  // An archive keeps its file path as name: changes nothing, returns 0.
  int setName(uint32_t id, const String& name) override;

  // The archive with that id, or null.
  Archive* get(uint32_t id);

 private:
  // The open archive whose file is the one at `path` (same device and file
  // number), or null.
  Archive* findOpenFile(const String& path);
};

}  // namespace Halvex
