#include "archive/archive.h"

#include <new>

#include "archive/archive_pimpl.h"
#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "tool/tool.h"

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
  if (p.container->isReadOnly()) return -24;
  // The path taken at open: the current directory may have changed since.
  const std::string target(p.filePath.c_str());
  const std::string temporaryPath = target + ".defrag";
  if (Tool::fileExists(temporaryPath.c_str()))
    platform::removeFile(temporaryPath);  // a leftover of an interrupted run
  const int fd = platform::createFileExclusive(temporaryPath, nullptr);
  if (fd < 0) return -724;

  auto discard = [&temporaryPath](int code) {
    platform::removeFile(temporaryPath);
    return code;
  };
  const int result = p.container->defragment(fd, blocks);
  if (result == -1) platform::closeFile(fd);  // nothing to do keeps the descriptor open
  if (result != 0) return discard(result);

  // The new file must read back under the same key before it replaces the old one.
  const int reopened = platform::openFile(temporaryPath, true, nullptr);
  ArchiveCDCv1* fresh = reopened < 0 ? nullptr : new (std::nothrow) ArchiveCDCv1(0);
  const bool secure = p.container->isSecure();
  if (!fresh ||
      fresh->readHeader(reopened, secure ? p.container->getKey() : nullptr, secure ? 32 : 0) != 0) {
    if (!fresh || fresh->getDescriptor() != reopened) platform::closeFile(reopened);
    delete fresh;
    return discard(-824);
  }
  if (!platform::syncFile(reopened) || !platform::renameFile(temporaryPath, target)) {
    delete fresh;
    return discard(-924);
  }
  // Both files are whole and synced: should the folder not reach the disk, a
  // crash brings back the old, equally valid file.
  platform::syncFolderOf(target);
  delete p.container;
  p.container = fresh;
  p.identity = platform::descriptorIdentity(reopened);
  return 0;
}

}  // namespace Halvex
