#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"

namespace Halvex::platform {

namespace {
OpenError classify(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenError::AccessDenied;
    case EEXIST:
      return OpenError::AlreadyExists;
    case ENOENT:
      return OpenError::NotFound;
    case EISDIR:  // a directory opened for writing
    case ENXIO:   // a pipe without a reader, a socket, a missing device
      return OpenError::NotRegular;
    default:
      return OpenError::Other;
  }
}

int openWith(const std::string& path, int flags, OpenError* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  if (error) *error = fd < 0 ? classify(errno) : OpenError::None;
  return fd;
}

// One system call moves at most this much; larger transfers loop.
constexpr uint64_t kMaxTransfer = 1u << 30;

// Writes everything or returns the error number (0 when all went out).
int writeAll(int fd, const void* data, uint64_t size) {
  const char* bytes = static_cast<const char*>(data);
  uint64_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, std::min(size - done, kMaxTransfer));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    done += static_cast<uint64_t>(put);
  }
  return 0;
}

// 0, or the error number of a failed close. A close interrupted by a signal
// has released the descriptor on Linux and must not be repeated.
int closeChecked(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

bool fail(std::string* reason, const char* step, int error) {
  if (reason) *reason = std::string(step) + " failed: " + std::strerror(error);
  return false;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 0, or the error number of a failed sync of the folder. A file system that
// cannot sync folders (EINVAL) has nothing to make durable there.
int syncFolder(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return synced == EINVAL ? 0 : synced;
}

bool failWith(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// The file a path finally names: its links followed one after the other (a
// relative one from the folder of the link). A link that leads nowhere gives
// the missing path it names. False with `error` set for a loop of links.
bool resolveLinks(const std::string& path, std::string& target, int& error) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char next[PATH_MAX];
    const ssize_t length = ::readlink(target.c_str(), next, sizeof next - 1);
    if (length <= 0) {
      error = length < 0 ? errno : ENOENT;
      return false;
    }
    const std::string named(next, static_cast<size_t>(length));
    const size_t slash = target.rfind('/');
    target = named[0] == '/' || slash == std::string::npos ? named : target.substr(0, slash + 1) + named;
  }
  error = ELOOP;
  return false;
}

// Opens what exists at `target` for writing without waiting and without
// changing it, which is the kernel's own check that the file may be written
// in place. -1 with `reason` set when it may not or cannot be.
int openForWriting(const std::string& target, std::string* reason) {
  int fd;
  do {
    fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat info {};
  if (error == ENXIO && ::stat(target.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    failWith(reason, "opening failed: no process reads the pipe");
  } else if (error == EACCES || error == EPERM || error == EROFS) {
    failWith(reason, std::string("the file may not be written: ") + std::strerror(error));
  } else {
    fail(reason, "opening", error);
  }
  return -1;
}

// Something that is not a regular file (a device, a pipe) is written as it
// is: there is no old content to keep, only errors to report. Writes wait as
// usual from here on; only the open had to be kept from waiting.
bool writeToSpecial(int fd, const void* data, uint64_t size, std::string* reason) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (const int error = writeAll(fd, data, size); error != 0) {
    ::close(fd);
    return fail(reason, "writing", error);
  }
  // Devices and pipes that cannot be synced say so with EINVAL or EROFS.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int error = errno;
    ::close(fd);
    return fail(reason, "syncing", error);
  }
  if (const int error = closeChecked(fd); error != 0) return fail(reason, "closing", error);
  return true;
}

// The checked write in place, for a file its folder cannot take a temporary
// file beside: room for the new content is reserved first, so a full disk is
// found while the old content is still whole; then the content is written
// from the start, the file cut to its length and synced. A failure after the
// first byte was written is reported as leaving the file damaged.
bool writeInPlace(int fd, const void* data, uint64_t size, std::string* reason) {
  auto close = [fd] { return closeChecked(fd); };
  const int reserved = size == 0 ? 0 : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    const int error = errno;
    close();
    return failWith(reason, std::string("reserving room for a write in place failed: ") +
                                std::strerror(error) + " (the file is unchanged)");
  }
  auto damaged = [&](const char* step, int error) {
    close();
    return failWith(reason, std::string(step) + " in place failed: " + std::strerror(error) +
                                " (the file is left damaged)");
  };
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    close();
    return fail(reason, "seeking", error);
  }
  if (const int error = writeAll(fd, data, size); error != 0) return damaged("writing", error);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return damaged("cutting the file", errno);
  if (::fsync(fd) != 0) return damaged("syncing", errno);
  if (const int error = close(); error != 0) return damaged("closing", error);
  return true;
}

// Creates a new temporary file beside `target`, with the default permissions
// for new files; -1 with errno set when none can be made.
int createTemporary(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    const size_t suffixLength = static_cast<size_t>(std::snprintf(
        suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1)));
    // The name stays within the file-name limit: a long base name is cut (at
    // a character's start, so the name stays valid UTF-8).
    size_t keep = std::min(base.size(), size_t{NAME_MAX} - 1 - suffixLength);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
      --keep;
    temporary = folder;
    temporary += '.';
    temporary.append(base, 0, keep);
    temporary.append(suffix, suffixLength);
    int fd;
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

int createFileExclusive(const std::string& path, OpenError* error) {
  return openWith(path, O_RDWR | O_CREAT | O_EXCL, error);
}

const char* openErrorText(OpenError error) {
  switch (error) {
    case OpenError::None:
      return "";
    case OpenError::AccessDenied:
      return "access is denied";
    case OpenError::AlreadyExists:
      return "it already exists";
    case OpenError::NotFound:
      return "there is no such file";
    case OpenError::NotRegular:
      return "it is not a regular file (a directory, a pipe, a device or a socket)";
    case OpenError::Other:
      break;
  }
  return "it cannot be opened";
}

int openFile(const std::string& path, bool writable, OpenError* error) {
  OpenError ignored = OpenError::None;
  OpenError& result = error ? *error : ignored;
  // Looked at before opening, as opening a device can have effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    result = OpenError::NotRegular;
    return -1;
  }
  // Non-blocking, so a pipe put there meanwhile cannot hold the open up; what
  // was opened is checked again.
  const int fd = openWith(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY, &result);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = S_ISREG(info.st_mode) ? OpenError::Other : OpenError::NotRegular;
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    result = OpenError::Other;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readWholeFile(const std::string& path, uint64_t limit, String& out, std::string* reason) {
  OpenError error = OpenError::None;
  const int fd = openFile(path, false, &error);
  if (fd < 0) {
    if (reason) *reason = error == OpenError::Other ? std::strerror(errno) : openErrorText(error);
    return false;
  }
  const int64_t size = fileSize(fd);
  bool ok = size >= 0;
  if (!ok && reason) *reason = std::string("reading its size failed: ") + std::strerror(errno);
  if (ok && static_cast<uint64_t>(size) > limit) {
    ok = false;
    if (reason) *reason = "it is larger than the limit of " + std::to_string(limit) + " bytes";
  }
  if (ok) {
    try {
      out.resize(static_cast<std::size_t>(size));
    } catch (...) {
      ok = false;
      if (reason) *reason = "memory is short";
    }
  }
  // A file that shrank meanwhile gives what was really there; one that grew,
  // the size it had.
  uint64_t done = 0;
  while (ok && done < out.size()) {
    const ssize_t got = ::read(fd, out.data() + done, std::min(out.size() - done, kMaxTransfer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      if (reason) *reason = std::string("reading failed: ") + std::strerror(errno);
    }
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  ::close(fd);
  if (ok) out.resize(done);
  return ok;
}

void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

void closeFile(int fd) {
  if (fd >= 0) ::close(fd);
}

int64_t seekFile(int fd, int64_t offset) {
  if (fd < 0 || offset < 0) return -1;
  return ::lseek(fd, offset, SEEK_SET);
}

int64_t seekFileEnd(int fd) {
  if (fd < 0) return -1;
  return ::lseek(fd, 0, SEEK_END);
}

int64_t fileSize(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

uint64_t readFile(int fd, void* data, uint64_t size) {
  uint64_t done = 0;
  char* bytes = static_cast<char*>(data);
  while (done < size) {
    const ssize_t got = ::read(fd, bytes + done, std::min(size - done, kMaxTransfer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  return done;
}

uint64_t writeFile(int fd, const void* data, uint64_t size) {
  uint64_t done = 0;
  const char* bytes = static_cast<const char*>(data);
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, std::min(size - done, kMaxTransfer));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<uint64_t>(put);
  }
  return done;
}

bool writeFileAt(int fd, int64_t offset, const FilePiece* pieces, size_t count) {
  constexpr size_t kMostPieces = 8;
  if (fd < 0 || offset < 0 || count > kMostPieces) return false;
  iovec parts[kMostPieces];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].size == 0) continue;
    if (pieces[i].size > kMaxTransfer) return false;
    parts[used++] = {const_cast<void*>(pieces[i].data), static_cast<size_t>(pieces[i].size)};
  }
  iovec* next = parts;
  while (used > 0) {
    const ssize_t put = ::pwritev(fd, next, static_cast<int>(used), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    offset += put;
    // Steps past what went out: whole pieces, then into a partly written one.
    for (size_t left = static_cast<size_t>(put); left > 0;) {
      if (left >= next->iov_len) {
        left -= next->iov_len;
        ++next;
        --used;
      } else {
        next->iov_base = static_cast<char*>(next->iov_base) + left;
        next->iov_len -= left;
        left = 0;
      }
    }
  }
  return true;
}

bool syncFile(int fd) {
  return fd >= 0 && ::fsync(fd) == 0;
}

FileIdentity descriptorIdentity(int fd) {
  FileIdentity identity;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return identity;
  identity.valid = true;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  return identity;
}

int duplicateFile(int fd) {
  return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

LockResult lockFile(int fd, bool exclusive) {
  int result;
  do {
    result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return LockResult::Locked;
  return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
}

SwapResult renameOverSameFile(const std::string& from, const std::string& to,
                              const FileIdentity& expected, int* error) {
  int ignored = 0;
  int& failure = error ? *error : ignored;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    if (fileIdentity(from) == expected) {
      ::unlink(from.c_str());  // the old file, now under the temporary name
      return SwapResult::Done;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
      failure = errno;
      return SwapResult::Failed;
    }
    return SwapResult::Moved;
  }
  if (errno == ENOENT) {
    if (pathMissing(to)) return SwapResult::Moved;
    failure = ENOENT;
    return SwapResult::Failed;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    failure = errno;
    return SwapResult::Failed;
  }
  if (!(fileIdentity(to) == expected)) return SwapResult::Moved;
  if (::rename(from.c_str(), to.c_str()) == 0) return SwapResult::Done;
  failure = errno;
  return SwapResult::Failed;
}

std::string resolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return !path.empty() && ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool syncFolderOf(const std::string& path) {
  return syncFolder(folderOf(path)) == 0;
}

bool replaceFile(const std::string& path, const void* data, uint64_t size, std::string* reason) {
  if (path.empty()) return fail(reason, "opening", ENOENT);
  std::string target;
  if (int error = 0; !resolveLinks(path, target, error)) return fail(reason, "following the link", error);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return fail(reason, "opening", EISDIR);
  // An existing file must be one the caller could write in place: the rename
  // below would otherwise replace a read-only file.
  int writable = -1;
  if (existed) {
    writable = openForWriting(target, reason);
    if (writable < 0) return false;
    if (::fstat(writable, &old) != 0) {
      const int error = errno;
      ::close(writable);
      return fail(reason, "opening", error);
    }
    if (!S_ISREG(old.st_mode)) return writeToSpecial(writable, data, size, reason);
  }

  std::string temporary;
  const int fd = createTemporary(target, temporary);
  if (fd < 0) {
    const int error = errno;
    // A folder that may not be written, holding a file that may: in place.
    if (writable >= 0 && (error == EACCES || error == EPERM))
      return writeInPlace(writable, data, size, reason);
    closeFile(writable);
    return fail(reason, "creating a temporary file", error);
  }
  auto discard = [&temporary, writable, reason](const char* step, int error) {
    ::unlink(temporary.c_str());
    closeFile(writable);
    return fail(reason, step, error);
  };
  if (existed) {
    // The new file keeps the old one's permissions, and its owner where the
    // process may give it away (a save by root keeps a user's file theirs).
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      const int error = errno;
      ::close(fd);
      return discard("setting permissions", error);
    }
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
  }
  if (const int error = writeAll(fd, data, size); error != 0) {
    ::close(fd);
    return discard("writing", error);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return discard("syncing", error);
  }
  if (const int error = closeChecked(fd); error != 0) return discard("closing", error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    // A sticky folder lets only the owner replace the file; its writer may
    // still write it in place.
    if (writable >= 0 && (error == EACCES || error == EPERM)) {
      ::unlink(temporary.c_str());
      return writeInPlace(writable, data, size, reason);
    }
    return discard("renaming over the file", error);
  }
  closeFile(writable);
  if (const int error = syncFolder(folderOf(target)); error != 0) {
    if (reason) {
      *reason = std::string("syncing the folder failed: ") + std::strerror(error) +
                " (the new content is in place)";
    }
    return false;
  }
  return true;
}

}  // namespace Halvex::platform
