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
// Checksum seed: every XXH32 digest of the format (the header checksum and each
// block's checksum) uses the seed kCDCChecksumSeed, 0x43444331 ("CDC1" read as
// big-endian text). Changing it makes every existing container unreadable.
#include <cstddef>
#include <cstdint>

namespace Halvex {

inline constexpr uint32_t kCDCChecksumSeed = 0x43444331u;
inline constexpr size_t kCDCKeySize = 32;
inline constexpr char kCDCDefaultEntryKey[kCDCKeySize] = "Halvex GDK CDC block entry key!";

// Sets the entry key from 1 to 32 bytes, zero-filled to 32. False (and nothing
// changed) for a null key or another length.
bool setCDCEntryKey(const void* key, size_t length);
// Goes back to the default entry key.
void resetCDCEntryKey();
// The 32 bytes of the current entry key.
const uint8_t* cdcEntryKey();

}  // namespace Halvex
