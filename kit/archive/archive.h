#pragma once
// Archive: one open CDC container file, managed by ArchiveMgr. Its name is the
// file path; it owns the container, which keeps the file open for the
// archive's whole life.
#include "archive/archive_codes.h"
#include "core/base.h"

namespace Halvex {

class ArchiveCDC;
class ArchiveCDCv1;

class Archive final : public ObjectBase {
 public:
  // Made by ArchiveMgr, which hands over the container.
  Archive(uint32_t id, const String& name, ArchiveCDCv1* container);
  // Destroys the container, which closes the file.
  ~Archive() override;

  // "- CDC id %#6x '%s':" with the used and maximum blocks, the fragmentation,
  // the number of holders and the container's state. True.
  bool info(int id) override;

  // The container, for storing, loading, removing, restoring and finding
  // blocks and for setting or removing its key.
  ArchiveCDC* getContainer();
  // Holders of the archive: 1 plus the extra references of shared openings.
  int getRefCount();

  // Compacts the archive's file: the container is defragmented into a
  // temporary file beside it ("<file>.defrag", locked while it is written),
  // which is read back, synced to disk and then put in the place of the
  // archive's file; the archive continues on the new file. The file is the
  // one the archive has open, found at the path taken when it was opened
  // (links resolved, so through a link the file it leads to is replaced and
  // the link stays; a change of the current directory since does not
  // matter). Should that path now hold another file, or none (the archive was
  // moved away), nothing there is touched. Until the final step the original
  // file is untouched, so a failure loses nothing. A stale "<file>.defrag" of
  // an interrupted run is deleted first. `blocks` is the new record count (0
  // keeps it).
  // 0; -1 nothing to do; -24 read-only archive; -568 "<file>.defrag" is in
  // the way (a directory or something else that is not a file, or a file
  // another process holds; with a warning); -724 the temporary file cannot be
  // made; -824 it does not read back; -924 it cannot be synced or put in
  // place; -1692 the archive's file is no longer at its path (with a
  // warning); or the container's defragment code.
  int defragment(uint32_t blocks);

  class PIMPL;

 private:
  PIMPL* impl();
  friend class ArchiveMgr;
};

}  // namespace Halvex
