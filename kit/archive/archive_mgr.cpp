#include "archive/archive_mgr.h"

#include <cstring>
#include <new>
#include <string>

#include "archive/archive_leftover.h"
#include "archive/archive_pimpl.h"
#include "archive/cdc_cipher.h"
#include "archive/cdc_settings.h"
#include "core/manager_ops.h"
#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
constexpr uint32_t kArchiveTag = 0x02000000;

void sharedLine(const PIMPL_M& registry, Log& log) {
  log.msg(LL_INFO, "Shared elements: opened %d and closed %d\n", registry.sharedOpened,
          registry.sharedClosed);
}

const ManagerDescriptor kArchiveManager = {
    .className = "ArchiveMgr",
    .kindWord = "CDC",
    .reportHeading = "Archive Manager",
    .emptyLine = "- There is not any CDC created.\n",
    .duplicateIdCode = AR_DUPLICATE_ID,
    .totalLine = "Total unique elements opened: %d\n",
    .maximumLine = "Maximum unique elements opened: %d\n",
    .currentLine = "Current unique elements opened: %d\n",
    .extraCounterLines = sharedLine,
};

// An archive's name is its path with '/' separators and the ".cdc" extension.
String archivePath(const String& name) {
  String path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (!Tool::hasExtension(path, "cdc")) path += ".cdc";
  return path;
}

int openFailureCode(platform::OpenError error) {
  switch (error) {
    case platform::OpenError::AccessDenied:
      return AR_ACCESS_REFUSED;
    case platform::OpenError::AlreadyExists:
      return AR_IN_THE_WAY;
    default:
      return AR_OPEN_FAILED;
  }
}

// The exact path, never a pattern: a name may hold '*' or '?'.
void deleteFile(const String& path) {
  platform::removeFile(std::string(path.c_str()));
}

std::string plain(const String& text) {
  return std::string(text.data(), text.size());
}

// Gives a new archive its file: the absolute path for every later file
// operation and the identity by which other spellings of the path find it.
// A "<file>.defrag" left behind by an interrupted defragment goes now.
// Links are resolved now: a defragment replaces the file itself, never a link.
// The leftover goes only once the archive's lock is held: a defragment of
// another process holds that lock too, so its file is never taken for one.
void adoptFile(Archive::PIMPL& archive, const String& path, int fd) {
  const std::string resolved = platform::resolvedPath(plain(path));
  const String absolute = platform::absolutePath(path);
  archive.filePath = !resolved.empty() ? String(resolved.c_str()) : absolute.empty() ? path : absolute;
  archive.identity = platform::descriptorIdentity(fd);
  archive::clearLeftover(archive::leftoverPath(plain(archive.filePath)));
}

// Opens the archive's file and takes its lock, shared for reading and
// exclusive for writing, so no two processes write one archive. The lock
// must be on the file the path names now: another process's defragment may
// have put a new file there since the open, which is then opened afresh.
// The descriptor, or -1 with `code` set.
int openLocked(const String& path, bool readOnly, int& code) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    platform::OpenError error = platform::OpenError::None;
    const int fd = platform::openFile(plain(path), !readOnly, &error);
    if (fd < 0) {
      switch (error) {
        case platform::OpenError::NotFound:
          code = AR_NO_FILE;
          break;
        case platform::OpenError::AccessDenied:
          code = AR_ACCESS_REFUSED;
          break;
        case platform::OpenError::NotRegular:
          kitMsg(LL_WARNING, "\n[ArchiveMgr] Warning: couldn't open '%s' as %s.\n", path.c_str(),
                 platform::openErrorText(error));
          code = AR_OPEN_FAILED;
          break;
        default:
          code = AR_OPEN_FAILED;
      }
      return -1;
    }
    // A file system without locks leaves the archive unlocked.
    if (platform::lockFile(fd, !readOnly) == platform::LockResult::Busy) {
      platform::closeFile(fd);
      if (readOnly) {
        kitMsg(LL_WARNING,
               "\n[ArchiveMgr] Warning: couldn't open '%s' for reading as another process has "
               "it open for writing.\n",
               path.c_str());
      } else {
        kitMsg(LL_WARNING,
               "\n[ArchiveMgr] Warning: couldn't open '%s' for writing as another process has "
               "it open.\n",
               path.c_str());
      }
      code = AR_LOCKED;
      return -1;
    }
    if (platform::descriptorIdentity(fd) == platform::fileIdentity(plain(path))) return fd;
    platform::closeFile(fd);
  }
  code = AR_OPEN_FAILED;
  return -1;
}

bool sameKey(const ArchiveCDCv1& container, const uint8_t* key, uint32_t keyLength) {
  if (!key || keyLength < 4 || keyLength > kCDCKeySize) return false;
  uint8_t padded[kCDCKeySize] = {};
  std::memcpy(padded, key, keyLength);
  return std::memcmp(padded, container.getKey(), kCDCKeySize) == 0;
}
}  // namespace

ArchiveMgr::ArchiveMgr() : ManagerBase(new (std::nothrow) PIMPL_M(kArchiveTag)) {
  cdc::installCryptoMemoryFunctions();
}

ArchiveMgr::~ArchiveMgr() {
  warnLeaks(*this, kArchiveManager, pimpl->currentOpened);
}

bool ArchiveMgr::info(int id) {
  return reportManager(*pimpl, kArchiveManager, id);
}

Archive* ArchiveMgr::findOpenFile(const String& path) {
  const platform::FileIdentity identity = platform::fileIdentity(plain(path));
  if (!identity.valid) return nullptr;
  for (const auto& [id, object] : pimpl->elements) {
    Archive* archive = static_cast<Archive*>(object);
    if (archive->impl()->identity == identity) return archive;
  }
  return nullptr;
}

int ArchiveMgr::create(const String& name, unsigned blocks) {
  if (name.empty()) return AR_EMPTY_NAME;
  if (blocks < 64) blocks = 64;
  String path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (!Tool::makeDirs(path)) return AR_NO_DIRECTORY;
  path = archivePath(path);
  if (Tool::fileExists(path)) return AR_FILE_EXISTS;

  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::createFileExclusive(std::string(path.c_str()), &error);
  if (fd < 0) return openFailureCode(error);
  // Another process that opened the new file first holds it: not ours to use.
  if (platform::lockFile(fd, true) == platform::LockResult::Busy) {
    platform::closeFile(fd);
    return AR_IN_THE_WAY;
  }

  const uint32_t id = pimpl->nextId();
  ArchiveCDCv1* container = new (std::nothrow) ArchiveCDCv1(blocks);
  if (!container || !container->isUsable()) {
    delete container;
    platform::closeFile(fd);
    deleteFile(path);
    return AR_NO_CONTAINER;
  }
  if (container->writeHeader(fd) != 0) {
    if (container->getDescriptor() != fd) platform::closeFile(fd);
    delete container;
    deleteFile(path);
    return AR_WRITE_FAILED;
  }
  Archive* archive = new (std::nothrow) Archive(id, path, container);
  if (!archive || !archive->pimpl) {  // without its PIMPL the archive does not own the container
    delete archive;
    delete container;
    deleteFile(path);
    return AR_NO_CONTAINER;
  }
  adoptFile(*archive->impl(), path, fd);
  const int result = registerObject(*pimpl, kArchiveManager, id, archive);
  if (result < 0) deleteFile(path);
  return result;
}

int ArchiveMgr::open(const String& name, bool readOnly, const uint8_t* key, uint32_t keyLength) {
  if (name.empty()) return AR_EMPTY_NAME;
  const String path = archivePath(name);
  if (Archive* open = findOpenFile(path)) {
    Archive::PIMPL& shared = *open->impl();
    if (shared.container->isSecure() && !sameKey(*shared.container, key, keyLength))
      return AR_UNREADABLE;
    if (!readOnly && shared.container->isReadOnly()) {
      kitMsg(LL_WARNING,
             "\n[ArchiveMgr] Warning: couldn't open '%s' for writing as it is already open "
             "read-only (CDC id %#6x '%s').\n",
             path.c_str(), shared.id, shared.name.c_str());
      return AR_OPEN_READ_ONLY;
    }
    ++shared.extraReferences;
    ++pimpl->sharedOpened;
    return static_cast<int>(shared.id);
  }
  int code = 0;
  const int fd = openLocked(path, readOnly, code);
  if (fd < 0) return code;

  const uint32_t id = pimpl->nextId();
  ArchiveCDCv1* container = new (std::nothrow) ArchiveCDCv1(0);
  if (!container) {
    platform::closeFile(fd);
    return AR_NO_CONTAINER;
  }
  if (container->readHeader(fd, key, keyLength) != 0) {
    platform::closeFile(fd);  // not adopted on failure
    delete container;
    return AR_UNREADABLE;
  }
  container->setReadOnly(readOnly);
  Archive* archive = new (std::nothrow) Archive(id, path, container);
  if (!archive || !archive->pimpl) {  // without its PIMPL the archive does not own the container
    delete archive;
    delete container;
    return AR_NO_CONTAINER;
  }
  adoptFile(*archive->impl(), path, fd);
  return registerObject(*pimpl, kArchiveManager, id, archive);
}

bool ArchiveMgr::close(int id) {
  if (id == 0) {
    pimpl->sharedClosed = pimpl->sharedOpened;
    return closeObjects(*pimpl, 0);
  }
  Archive* archive = get(static_cast<uint32_t>(id));
  if (!archive) return false;
  Archive::PIMPL& p = *archive->impl();
  if (p.extraReferences >= 1) {
    --p.extraReferences;
    ++pimpl->sharedClosed;
    return true;
  }
  destroyObject(*pimpl, static_cast<uint32_t>(id));
  return true;
}

int ArchiveMgr::setName(uint32_t, const String&) {
  return 0;
}

Archive* ArchiveMgr::get(uint32_t id) {
  return static_cast<Archive*>(pimpl->find(id));
}

}  // namespace Halvex
