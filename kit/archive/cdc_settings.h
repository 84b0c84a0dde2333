#pragma once
// Settings of the archive subsystem shared by every CDC container.
//
// Entry key: the AES-256 key of every encrypted (mode 3) block of every
// container, independent of a container's own key. The default is the 31
// characters "Halvex GDK CDC block entry key!" followed by their terminating
// zero byte (32 bytes). An application that wants its own sets it once, before
// any container is used: blocks stored under one entry key load only under the
// same key (any other gives a checksum mismatch).
//
// Load limit: the largest block, in bytes of its data, that a load may
// produce. A container is read from a file that may be hostile, and a few
// compressed bytes can stand for gigabytes of zeros, so a block whose record
// claims more is refused with -144 before anything is allocated or read. The
// default, kCDCDefaultLoadLimit, is 256 MiB: far above the assets a game keeps
// in one block, far below what would exhaust a machine. The limit binds loads
// only; a store of a larger block succeeds, and such a block loads once the
// limit is raised. Set it at start-up, before containers are used from other
// threads (reading it is safe from any thread).
//
// Checksum seed: every XXH32 digest of the format (the header checksum and each
// block's checksum) uses the seed kCDCChecksumSeed, 0x43444331 ("CDC1" read as
// big-endian text). Changing it makes every existing container unreadable.
#include <cstddef>
#include <cstdint>

namespace Halvex {

inline constexpr uint32_t kCDCChecksumSeed = 0x43444331u;
inline constexpr size_t kCDCKeySize = 32;
inline constexpr char kCDCDefaultEntryKey[kCDCKeySize] = "Halvex GDK CDC block entry key!";

inline constexpr uint64_t kCDCDefaultLoadLimit = uint64_t{256} << 20;

// Sets the load limit (at least 1 byte; 0 gives the default back).
void setCDCLoadLimit(uint64_t bytes);
// The current load limit in bytes.
uint64_t cdcLoadLimit();

// Sets the entry key from 1 to 32 bytes, zero-filled to 32. False (and nothing
// changed) for a null key or another length.
bool setCDCEntryKey(const void* key, size_t length);
// Goes back to the default entry key.
void resetCDCEntryKey();
// The 32 bytes of the current entry key.
const uint8_t* cdcEntryKey();

}  // namespace Halvex
