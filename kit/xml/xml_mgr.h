#pragma once
// XMLMgr: the manager of XML documents. A document is made in memory (an XML
// declaration and an empty root element named after it), or loaded from XML
// text or from a file. Result codes are in xml/xml_codes.h.
#include <cstddef>

#include "core/base.h"
#include "xml/xml_codes.h"

namespace Halvex {

class XML;

class XMLMgr final : public ManagerBase {
 public:
  XMLMgr();
  // Warns about documents left open, then destroys them.
  ~XMLMgr() override;

  // Report on the default log: the counters, then every document (id 0), the
  // document with that id, or none (-1).
  bool info(int id) override;
  // A new document in memory: declaration plus an empty root element named
  // `name` (used as is, even where it is not a valid XML name); `version` is
  // not read. The new id, or XR_EMPTY_NAME, XR_NAME_IN_USE,
  // XR_CREATE_FAILED, XR_DUPLICATE_ID.
  int create(const String& name, unsigned version) override;
  // Closes the document with that id, or every document for id 0. Always true.
  bool close(int id) override;
  // XR_OK (also when `name` is the document's own name), or
  // XR_RENAME_EMPTY_NAME, XR_RENAME_NOT_FOUND, XR_RENAME_IN_USE.
  int setName(uint32_t id, const String& name) override;

  // A document parsed from `length` bytes of XML text. `source` and
  // `sourceQualifier` say where the text came from (shown in reports; empty
  // means made in memory). The new id, or the create codes and XR_MALFORMED
  // (not well-formed, or no root element; a warning names the parser's error).
  int loadFromMemory(const String& name, const char* text, std::size_t length,
                     const String& source = String(), const String& sourceQualifier = String());
  // A document read from a file; its absolute path becomes the source. The new
  // id, or the codes of loadFromMemory and XR_FILE_UNREADABLE (with a warning
  // that says why; anything but a regular file, a pipe or a device say, is
  // refused at once).
  int loadFromFile(const String& name, const String& path);
  // A document read from the file `path` kept in the open archive `archiveId`
  // (ArchiveMgr): the block of kind "file" named by that path (at most 63
  // characters). The archive's file path becomes the source and `path` the
  // qualifier. The new id, or the codes of loadFromMemory, XR_NO_ARCHIVE,
  // XR_FILE_UNREADABLE (no such file, or it does not load) and
  // XR_FILE_TOO_LARGE (longer than kMaxArchivedDocumentBytes, refused before
  // it is loaded), each failure with one warning.
  static constexpr uint64_t kMaxArchivedDocumentBytes = uint64_t{64} << 20;
  int loadFromArchive(const String& name, uint32_t archiveId, const String& path);

  // The document with that id, or null.
  XML* get(int id);
};

}  // namespace Halvex
