// XML documents read from files kept in archives.
#include "archive/archive_file.h"
#include "core/report.h"
#include "log/log.h"
#include "xml/xml_mgr.h"

namespace Halvex {

int XMLMgr::loadFromArchive(const String& name, uint32_t archiveId, const String& path) {
  ArchiveFile file;
  // The size limit goes to the reader so that an oversized file is refused before it is loaded.
  const ArchiveFileResult read =
      readArchiveFile(archiveId, path, kMaxArchivedDocumentBytes, file);
  if (read != ArchiveFileResult::Ok) {
    kitMsg(LL_WARNING, "\n[XMLMgr] Warning: couldn't load XML '%s' as %s.\n", name.c_str(),
           describeArchiveFileResult(read, archiveId, path, kMaxArchivedDocumentBytes).c_str());
    // NoArchive and TooLarge keep their own codes; every other read failure becomes
    // XR_FILE_UNREADABLE.
    return read == ArchiveFileResult::NoArchive  ? XR_NO_ARCHIVE
           : read == ArchiveFileResult::TooLarge ? XR_FILE_TOO_LARGE
                                                 : XR_FILE_UNREADABLE;
  }
  // The archive's name becomes the source and the path inside it the qualifier; parse failures
  // come back as loadFromMemory's codes.
  return loadFromMemory(name, reinterpret_cast<const char*>(file.data), file.length,
                        file.archiveName, path);
}

}  // namespace Halvex
