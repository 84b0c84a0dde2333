#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// A path that names a link is replaced at the file the link leads to.
std::string followLinks(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Something that is not a regular file (a device, a pipe) is written in place:
// there is no old content to keep, only errors to report.
bool writeInPlace(const std::string& path, const void* data, uint64_t size, std::string* reason) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(reason, "opening", errno);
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

// Creates a new temporary file beside `target`, with the default permissions
// for new files; -1 with errno set when none can be made.
int createTemporary(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)) + ".tmp";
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
  const std::string target = followLinks(path);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return fail(reason, "opening", EISDIR);
  if (existed && !S_ISREG(old.st_mode)) return writeInPlace(target, data, size, reason);

  std::string temporary;
  const int fd = createTemporary(target, temporary);
  if (fd < 0) return fail(reason, "creating a temporary file", errno);
  auto discard = [&temporary, reason](const char* step, int error) {
    ::unlink(temporary.c_str());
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
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard("renaming over the file", errno);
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
