#pragma once
// Unbuffered file descriptors, for the CDC containers: every read and write
// goes straight to the file at the current position, so a container decides
// exactly what reaches the disk and in which order.
#include <cstdint>
#include <string>

namespace Halvex::platform {

enum class OpenError { None, AccessDenied, AlreadyExists, NotFound, Other };

// Creates a new file for reading and writing (owner read/write permission);
// fails when the file exists. Returns the descriptor, or -1 with `error` set.
int createFileExclusive(const std::string& path, OpenError* error);

// Opens an existing file for reading, or for reading and writing. Returns the
// descriptor, or -1 with `error` set.
int openFile(const std::string& path, bool writable, OpenError* error);

// Closes a descriptor; -1 is ignored.
void closeFile(int fd);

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

// Forces the file's data to the storage device.
bool syncFile(int fd);

}  // namespace Halvex::platform
