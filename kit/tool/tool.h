#pragma once
// Tool: the kit's random generators and the small utilities the rest of the kit
// shares (files, date text, strings, buffer XOR, checksums).
#include <cstddef>
#include <cstdint>

#include "core/base.h"

namespace Halvex {

// Opaque streaming checksum state (xxHash32).
struct HashStream;

class Tool final : public Base {
 public:
  Tool();
  ~Tool();

  // Prints "- Nothing to display" in a Tool report.
  bool info(int id) override;

  // --- Random generators ---------------------------------------------------
  // Complement-multiply-with-carry generator, lag 4096.
  uint32_t randMWC();
  void seedMWC(uint32_t seed);
  // WELL512a on the internal state, or on the caller's index and 16-word state
  // where those pointers are not null (the index must not lie inside the state).
  uint32_t randWELL(uint32_t* index = nullptr, uint32_t* state = nullptr);
  // Seeds the internal state (and resets its index) when `state` is null,
  // otherwise only the caller's 16 words.
  void seedWELL(uint32_t seed, uint32_t* state = nullptr);

  // --- Utilities (files, text, buffers, checksums) -------------------------
  // Paths may use '\\' or '/'; backslashes are read as '/'. The utilities that
  // need no state of the Tool are static, so code that runs without Main (the
  // containers' fuzz target, for one) can use them too.

  // Makes the directory part of `path` (up to its last '/') exist, creating
  // missing parents one level after another. True when it exists afterwards;
  // a path without '/' has no directory part and gives true.
  static bool makeDirs(const String& path);
  // True when a file (not a directory) exists at `path`.
  static bool fileExists(const String& path);
  // `extension` receives the text after the last '.', or becomes empty when
  // there is none. False only for an empty path.
  static bool getExtension(const String& path, String& extension);
  // True when the text after the last '.' equals `extension` exactly (case
  // matters); false when either is empty or the path has no '.'.
  static bool hasExtension(const String& path, const String& extension);
  // Deletes one file, or every entry matching a pattern with '*' or '?' in its
  // last component. True only when no matching file can remain: every
  // deletion succeeded, nothing matched, or the folder does not exist. False
  // when any deletion failed or the folder cannot be listed (no permission to
  // read it, say).
  static bool removeFiles(const String& path);
  // The local time as "Sun Dec 14 10:17:00 2025". Always true.
  static bool getDateTime(String& text);
  // Upper-cases every character in place. Always true.
  static bool toUpper(String& text);
  // Copies `source` into a buffer of `size` bytes: cut to size - 1 characters
  // and zero-ended when longer, zero-filled to the end otherwise. An empty (or
  // missing) source, or a size of 0, returns false and leaves `destination` alone.
  static bool copyString(char* destination, const char* source, size_t size);
  // XORs every byte of the buffer with `value`. Returns 0.
  static int xorBuffer(void* buffer, size_t count, uint8_t value);

  // xxHash32 of `length` bytes with `seed`.
  static uint32_t hash32(const void* data, size_t length, uint32_t seed);
  // A new streaming xxHash32 state reset with `seed` (null when no memory);
  // release it with hashDestroy.
  static HashStream* hashCreate(uint32_t seed);
  // Adds bytes to a stream: 0 on success, the library's error code otherwise.
  static int hashUpdate(HashStream* stream, const void* data, size_t length);
  // xxHash32 of everything added so far (the stream stays usable).
  static uint32_t hashDigest(HashStream* stream);
  // Releases a stream (null is allowed). Returns 0.
  static int hashDestroy(HashStream* stream);

  // CRC-32 (reflected polynomial 0xEDB88320, the zlib/PNG checksum) of the
  // bytes; pass a previous result as `crc` to continue over more data.
  uint32_t crc32(const void* data, size_t length, uint32_t crc = 0);
  // Standard base64 with '=' padding, appended to `text` after clearing it;
  // false, with `text` empty, when it cannot be had in memory.
  bool base64Encode(const void* data, size_t length, String& text);
  // Decodes padded base64 into `bytes` (cleared first). False, with `bytes`
  // empty, for a length that is not a multiple of 4, a character outside the
  // alphabet or misplaced padding.
  bool base64Decode(const String& text, Vector<uint8_t>& bytes);

  class PIMPL;

 private:
  PIMPL* pimpl;
};

}  // namespace Halvex
