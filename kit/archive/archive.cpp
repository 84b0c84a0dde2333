#include "archive/archive.h"

#include <new>
#include <string>

#include "archive/archive_leftover.h"
#include "archive/archive_pimpl.h"
#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"

namespace Halvex {

Archive::Archive(uint32_t id, const String& name, ArchiveCDCv1* container)
    : ObjectBase(new (std::nothrow) PIMPL(id, name, container)) {}

Archive::~Archive() = default;

Archive::PIMPL* Archive::impl() {
  return static_cast<PIMPL*>(pimpl);
}

ArchiveCDC* Archive::getContainer() {
  return impl()->container;
}

int Archive::getRefCount() {
  return impl()->extraReferences + 1;
}

bool Archive::info(int) {
  PIMPL& p = *impl();
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- CDC id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent(2);
  kitMsg(LL_INFO, "Used/Max blocks: %d/%d - Defragmentation: %4.2f%% \n",
         p.container->getUsedBlocks(), p.container->getMaxBlocks(),
         static_cast<double>(p.container->getFragmentation()));
  kitMsg(LL_INFO, "RefCount: %d\n", p.extraReferences + 1);
  return p.container->printState();
}

int Archive::defragment(uint32_t blocks) {
  PIMPL& p = *impl();
  if (p.container->isReadOnly()) return AR_READ_ONLY;
  // The file's own path, taken at open (links resolved): the current
  // directory may have changed since.
  const std::string target(p.filePath.c_str());
  const std::string temporaryPath = archive::leftoverPath(target);
  const archive::Leftover leftover = archive::clearLeftover(temporaryPath);
  if (leftover == archive::Leftover::NotAFile || leftover == archive::Leftover::InUse) {
    kitMsg(LL_WARNING, "\n[ArchiveMgr] Warning: couldn't defragment '%s' as '%s' is in the way (%s).\n",
           p.name.c_str(), temporaryPath.c_str(),
           leftover == archive::Leftover::NotAFile ? "not a regular file" : "a file in use");
    return AR_IN_THE_WAY;
  }
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::createFileExclusive(temporaryPath, &error);
  if (fd < 0) return error == platform::OpenError::AlreadyExists ? AR_IN_THE_WAY : AR_OPEN_FAILED;
  // Locked from the start, so no other process takes it for a stale leftover.
  // The lock belongs to the open file: the duplicate keeps it once the
  // container's defragment has closed its descriptor.
  const int kept = platform::lockFile(fd, true) == platform::LockResult::Busy
                       ? -1
                       : platform::duplicateFile(fd);
  const platform::FileIdentity written = platform::descriptorIdentity(fd);
  // Deletes the temporary file, but only while it is still the one written here.
  auto discard = [&temporaryPath, written](int code) {
    if (platform::fileIdentity(temporaryPath) == written) platform::removeFile(temporaryPath);
    return code;
  };
  if (kept < 0) {
    platform::closeFile(fd);
    return discard(AR_OPEN_FAILED);
  }
  const int result = p.container->defragment(fd, blocks);
  if (result == -1) platform::closeFile(fd);  // nothing to do keeps the descriptor open
  if (result != 0) {
    platform::closeFile(kept);
    return discard(result);
  }

  // The new file must read back under the same key before it replaces the old one.
  ArchiveCDCv1* fresh = new (std::nothrow) ArchiveCDCv1(0);
  const bool secure = p.container->isSecure();
  if (!fresh ||
      fresh->readHeader(kept, secure ? p.container->getKey() : nullptr, secure ? 32 : 0) != 0) {
    if (!fresh || fresh->getDescriptor() != kept) platform::closeFile(kept);
    delete fresh;
    return discard(AR_UNREADABLE);
  }
  if (!platform::syncFile(kept)) {
    delete fresh;
    return discard(AR_WRITE_FAILED);
  }
  // Only the file this archive has open is replaced: should its path now hold
  // another file (the archive was moved away), that file stays untouched.
  int renameError = 0;
  switch (platform::renameOverSameFile(temporaryPath, target, p.identity, &renameError)) {
    case platform::SwapResult::Done:
      break;
    case platform::SwapResult::Moved:
      delete fresh;
      kitMsg(LL_WARNING,
             "\n[ArchiveMgr] Warning: couldn't defragment '%s' as its file is no longer at '%s'.\n",
             p.name.c_str(), target.c_str());
      return discard(AR_NO_FILE);
    case platform::SwapResult::Failed:
      delete fresh;
      return discard(AR_WRITE_FAILED);
  }
  // Both files are whole and synced: should the folder not reach the disk, a
  // crash brings back the old, equally valid file.
  platform::syncFolderOf(target);
  delete p.container;
  p.container = fresh;
  p.identity = platform::descriptorIdentity(kept);
  return 0;
}

}  // namespace Halvex
