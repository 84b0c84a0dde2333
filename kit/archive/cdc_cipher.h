#pragma once
// AES-256 in ECB mode without padding (each 16-byte block on its own, no
// initialisation vector), through OpenSSL's EVP interface, which uses the
// processor's AES instructions where it has them.
#include <cstddef>
#include <cstdint>

namespace Halvex::cdc {

// Routes OpenSSL's allocations to the kit allocator (crypto category). OpenSSL
// accepts this only before its first allocation, so it must run before anything
// else in the process uses OpenSSL: ArchiveMgr's constructor calls it, and so
// does the first cipher call. Later calls do nothing.
void installCryptoMemoryFunctions();

// Encrypts or decrypts `length` bytes (a multiple of 16) from `in` to `out`,
// which may be the same buffer. False on a cipher failure, including a length
// that is not a multiple of 16.
bool aesEncrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length);
bool aesDecrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length);

// Encrypts `length` bytes of any count, zero-filled to the next multiple of 16,
// into `out`, which must hold paddedLength(length) bytes and must not overlap `in`.
bool aesEncryptPadded(const uint8_t* key, const uint8_t* in, size_t length, uint8_t* out);

// Bytes in one AES block.
inline constexpr size_t kAesBlock = 16;

// One AES-256-ECB pass without padding under one key set-up; freed at scope
// end.
class EcbPass {
 public:
  EcbPass(const uint8_t* key, bool encrypt);
  ~EcbPass();
  EcbPass(const EcbPass&) = delete;
  EcbPass& operator=(const EcbPass&) = delete;

  // Whole AES blocks only. False on a cipher failure, which also ends the pass.
  bool run(const uint8_t* in, uint8_t* out, size_t length);
  // False when the cipher could not be set up or a run failed.
  bool ok() const { return ok_; }

 private:
  void* context_ = nullptr;
  bool ok_ = false;
};

// The encryption of aesEncryptPadded, a piece at a time under one key set-up:
// a caller can write each piece out while it is still in the cache instead of
// encrypting everything into one large buffer first.
class PaddedEncryptor {
 public:
  // `in` holds `length` bytes and must stay valid while pieces are made.
  PaddedEncryptor(const uint8_t* key, const uint8_t* in, size_t length);

  // False when the cipher could not be set up (or a piece failed).
  bool ok() const { return pass_.ok(); }
  // Encrypts the padded bytes [offset, offset + size) into `out` (not
  // overlapping the input). `offset` is a multiple of 16, and `size` is too
  // or reaches the padded end. False on a cipher failure.
  bool encrypt(uint64_t offset, uint64_t size, uint8_t* out);

 private:
  EcbPass pass_;
  const uint8_t* in_;
  size_t length_;
};

// `length` rounded up to a multiple of the AES block (16).
constexpr uint64_t paddedLength(uint64_t length) {
  return (length + (kAesBlock - 1)) & ~uint64_t{kAesBlock - 1};
}

}  // namespace Halvex::cdc
