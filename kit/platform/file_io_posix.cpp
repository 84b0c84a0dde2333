#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
}  // namespace

int createFileExclusive(const std::string& path, OpenError* error) {
  return openWith(path, O_RDWR | O_CREAT | O_EXCL, error);
}

int openFile(const std::string& path, bool writable, OpenError* error) {
  return openWith(path, writable ? O_RDWR : O_RDONLY, error);
}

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

}  // namespace Halvex::platform
