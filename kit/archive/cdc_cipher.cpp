/*
 * Wraps OpenSSL's AES-256 in ECB mode without padding, and routes OpenSSL's allocations to the kit
 * allocator. EcbPass holds one cipher context and runs whole-block lengths through it. aesEncrypt
 * and aesDecrypt make one pass over a buffer. PaddedEncryptor encrypts, piece by piece by offset,
 * a buffer whose last partial block is filled with zeros.
 */
#include "archive/cdc_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <mutex>

#include "core/memory.h"

namespace Halvex::cdc {

namespace {
void* cryptoMalloc(size_t size, const char*, int) {
  return memAlloc(size ? size : 1, MC_CRYPTO);
}
void* cryptoRealloc(void* ptr, size_t size, const char*, int) {
  if (size == 0) {  // OpenSSL's own realloc frees on a size of 0
    memFree(ptr);
    return nullptr;
  }
  return memRealloc(ptr, size, MC_CRYPTO);
}
void cryptoFree(void* ptr, const char*, int) {
  memFree(ptr);
}

// EVP counts in int; larger buffers go through in slices of whole AES blocks.
constexpr size_t kMaxSlice = size_t{1} << 30;

bool runWhole(bool encrypt, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
  // Without padding the output is as long as the input, so only whole AES blocks are accepted. A
  // length of 0 passes even with null buffers.
  if (length % kAesBlock != 0) return false;
  if (length && (!in || !out)) return false;
  EcbPass pass(key, encrypt);
  return pass.run(in, out, length);
}
}  // namespace

EcbPass::EcbPass(const uint8_t* key, bool encrypt) {
  installCryptoMemoryFunctions();
  EVP_CIPHER_CTX* context = key ? EVP_CIPHER_CTX_new() : nullptr;
  context_ = context;
  ok_ = context &&
        EVP_CipherInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1;
}

EcbPass::~EcbPass() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
}

bool EcbPass::run(const uint8_t* in, uint8_t* out, size_t length) {
  auto* context = static_cast<EVP_CIPHER_CTX*>(context_);
  // ok_ stays false after a failed slice, so every later run on the same pass fails too. For
  // example, 3 GiB goes through as three slices of 2^30 bytes, and each must come out whole.
  for (size_t done = 0; ok_ && done < length;) {
    const size_t slice = length - done < kMaxSlice ? length - done : kMaxSlice;
    int written = 0;
    ok_ = EVP_CipherUpdate(context, out + done, &written, in + done, static_cast<int>(slice)) == 1 &&
          static_cast<size_t>(written) == slice;
    done += slice;
  }
  return ok_;
}

void installCryptoMemoryFunctions() {
  static std::once_flag once;
  std::call_once(once, [] { CRYPTO_set_mem_functions(cryptoMalloc, cryptoRealloc, cryptoFree); });
}

bool aesEncrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
  return runWhole(true, key, in, out, length);
}

bool aesDecrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
  return runWhole(false, key, in, out, length);
}

PaddedEncryptor::PaddedEncryptor(const uint8_t* key, const uint8_t* in, size_t length)
    : pass_(length && !in ? nullptr : key, true), in_(in), length_(length) {}

bool PaddedEncryptor::encrypt(uint64_t offset, uint64_t size, uint8_t* out) {
  if (!pass_.ok() || offset % kAesBlock != 0 || offset + size > paddedLength(length_)) return false;
  // Whole blocks of the data, then the last one filled up with zeros.
  const uint64_t whole = length_ & ~uint64_t{kAesBlock - 1};
  // direct is the part of the range inside the data's whole blocks. With 37 bytes, whole is 32: a
  // range at offset 16 of 32 bytes encrypts 16 bytes straight from the data, then a tail of the
  // last 5 bytes and 11 zeros.
  const uint64_t direct = offset >= whole ? 0 : (offset + size < whole ? size : whole - offset);
  if (!pass_.run(in_ + offset, out, direct)) return false;
  if (direct == size) return true;
  uint8_t tail[kAesBlock] = {};
  std::memcpy(tail, in_ + whole, length_ - whole);
  // The tail block must be requested whole. ECB encrypts each block on its own, so pieces need not
  // come in order.
  return size - direct == kAesBlock && pass_.run(tail, out + direct, kAesBlock);
}

bool aesEncryptPadded(const uint8_t* key, const uint8_t* in, size_t length, uint8_t* out) {
  if (length && (!in || !out)) return false;
  PaddedEncryptor encryptor(key, in, length);
  return encryptor.encrypt(0, paddedLength(length), out);
}

}  // namespace Halvex::cdc
