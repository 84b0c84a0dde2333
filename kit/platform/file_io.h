#pragma once
// Unbuffered file descriptors, for the CDC containers: every read and write
// goes straight to the file at the current position, so a container decides
// exactly what reaches the disk and in which order. Also the safe way to
// replace a file's whole content. Every call may come from any thread.
#include <cstdint>
#include <string>

#include "platform/paths.h"

namespace Halvex::platform {

// NotRegular: a directory, pipe, device or socket, which a file open refuses.
enum class OpenError { None, AccessDenied, AlreadyExists, NotFound, NotRegular, Other };

// A short text for messages, e.g. "it is not a regular file (a directory, a
// pipe, a device or a socket)"; empty for None.
const char* openErrorText(OpenError error);

// Creates a new file for reading and writing (owner read/write permission);
// fails when the file exists. Returns the descriptor, or -1 with `error` set.
int createFileExclusive(const std::string& path, OpenError* error);

// Opens an existing regular file for reading, or for reading and writing.
// Returns the descriptor, or -1 with `error` set. Anything else (a directory,
// a pipe, a device, a socket) is refused at once with NotRegular: the open
// never waits (a pipe without a writer would wait forever) and is checked on
// what was really opened, so a file swapped for a pipe meanwhile is refused
// too. Every path loader of the kit opens its files through this call.
int openFile(const std::string& path, bool writable, OpenError* error);

// Reads the whole regular file at `path` (opened as openFile does) into
// `out`. False, with `reason` (when given) saying why, when it cannot be
// opened, holds more than `limit` bytes, cannot be read or memory is short.
bool readWholeFile(const std::string& path, uint64_t limit, String& out, std::string* reason);

// Closes a descriptor; -1 is ignored.
void closeFile(int fd);

// From now on a write to a pipe whose reader has gone fails with EPIPE instead
// of the signal ending the process. For programs whose output may be piped.
void ignoreBrokenPipes();

// Moves to an absolute offset; returns it, or -1 on failure.
int64_t seekFile(int fd, int64_t offset);
// Moves to the end; returns the file size, or -1 on failure.
int64_t seekFileEnd(int fd);
// The file's size without moving, or -1 on failure.
int64_t fileSize(int fd);

// Read or write `size` bytes at the current position, going on after partial
// transfers and interruptions. The result is the number of bytes moved: less
// than `size` at the end of the file or on an error.
uint64_t readFile(int fd, void* data, uint64_t size);
uint64_t writeFile(int fd, const void* data, uint64_t size);

// Writes pieces one after the other from `offset`, in as few system calls as
// the system allows, going on after partial transfers and interruptions; the
// file position does not move. True when every byte went out.
struct FilePiece {
  const void* data;
  uint64_t size;
};
bool writeFileAt(int fd, int64_t offset, const FilePiece* pieces, size_t count);

// Forces the file's data to the storage device.
bool syncFile(int fd);

// The identity (device and file number) of an open file; not valid for -1 or
// when it cannot be read.
FileIdentity descriptorIdentity(int fd);

// A second descriptor for the same open file (its position and its locks
// are shared); -1 on failure.
int duplicateFile(int fd);

// An advisory lock on a whole open file, taken without waiting: shared ones
// go together, an exclusive one excludes every other. The lock belongs to the
// open file (all its duplicates) and goes with its last close; other opens of
// the file, in this process or another, are held off. Busy: another open
// holds a conflicting lock. Failed: the file system cannot lock.
enum class LockResult { Locked, Busy, Failed };
LockResult lockFile(int fd, bool exclusive);

// Deletes one file (never a directory). True when it is gone afterwards, also
// when there was none.
bool removeFile(const std::string& path);

// Renames `from` over `to` (both in the same file system). True when done.
bool renameFile(const std::string& from, const std::string& to);
// Renames `from` over `to`, but only while the file at `to` is still
// `expected`: the two are exchanged in one step and, should the file found at
// `to` be another, exchanged back, so an unrelated file put at `to` is never
// lost. (Where the file system cannot exchange, the identity is compared just
// before a plain rename.) Done; Moved when nothing or another file is at `to`
// (`from` is then left where it was); Failed with `error` set otherwise.
enum class SwapResult { Done, Moved, Failed };
SwapResult renameOverSameFile(const std::string& from, const std::string& to,
                              const FileIdentity& expected, int* error);

// The file a path finally names, with every link resolved (absolute), or
// empty when it cannot be resolved (nothing there, say).
std::string resolvedPath(const std::string& path);

// Syncs the folder that holds `path`, so a rename or a new file in it survives
// a crash. True when done, or when the file system cannot sync folders.
bool syncFolderOf(const std::string& path);

// Replaces the whole content of the file at `path` with `size` bytes, so that
// the path always holds either the old content or the complete new one: the
// bytes go to a temporary file in the same folder (its name kept within the
// file-name limit), every write is checked, the file is synced and closed
// (also checked) and then renamed over `path`, and the folder is synced. An
// existing file's permissions are kept. On failure the temporary file is
// deleted, the old file is left exactly as it was, and `reason` (when given)
// says which step failed and why, e.g. "writing failed: File too large". The
// one late failure, a folder sync after the rename, also gives false: the new
// content is then in place but may not survive a crash, and `reason` says so.
//
// The rules for what is at `path`:
// - An existing file is replaced only when the caller could write it in
//   place (the kernel's own check): a read-only file is refused, "the file
//   may not be written: Permission denied", even where its folder would allow
//   the rename.
// - A writable file in a folder that cannot take the temporary file (or, in
//   a sticky folder, that only the file's owner may rename over) is written
//   in place instead, checked: room for the new content is reserved first, so
//   a full disk fails with the file unchanged; a failure after writing began
//   says "(the file is left damaged)".
// - A link is followed, link after link, to the file it names, and the link
//   stays. A link that leads nowhere creates the file it names (as writing
//   through it would), in that file's folder.
// - A file with several names (hard links) is replaced under the name given:
//   the other names keep the old content. Keeping every save whole matters
//   more here than keeping the names together.
// - Something that is not a regular file (a device, a pipe) is written as it
//   is, with every write checked; its open never waits, so a pipe that no
//   process reads fails at once, "opening failed: no process reads the pipe".
//   A directory is refused.
bool replaceFile(const std::string& path, const void* data, uint64_t size, std::string* reason);

}  // namespace Halvex::platform
