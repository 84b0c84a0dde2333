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

// One AES-256-ECB pass without padding; freed at scope end.
class EcbPass {
 public:
  EcbPass(const uint8_t* key, bool encrypt) {
    installCryptoMemoryFunctions();
    context_ = key ? EVP_CIPHER_CTX_new() : nullptr;
    ok_ = context_ &&
          EVP_CipherInit_ex(context_, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) ==
              1 &&
          EVP_CIPHER_CTX_set_padding(context_, 0) == 1;
  }
  ~EcbPass() { EVP_CIPHER_CTX_free(context_); }
  EcbPass(const EcbPass&) = delete;
  EcbPass& operator=(const EcbPass&) = delete;

  // Whole AES blocks only.
  bool run(const uint8_t* in, uint8_t* out, size_t length) {
    for (size_t done = 0; ok_ && done < length;) {
      const size_t slice = length - done < kMaxSlice ? length - done : kMaxSlice;
      int written = 0;
      ok_ = EVP_CipherUpdate(context_, out + done, &written, in + done, static_cast<int>(slice)) ==
                1 &&
            static_cast<size_t>(written) == slice;
      done += slice;
    }
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  EVP_CIPHER_CTX* context_ = nullptr;
  bool ok_ = false;
};

bool runWhole(bool encrypt, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
  if (length % kAesBlock != 0) return false;
  if (length && (!in || !out)) return false;
  EcbPass pass(key, encrypt);
  return pass.run(in, out, length);
}
}  // namespace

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
    : in_(in), length_(length) {
  installCryptoMemoryFunctions();
  if (length && !in) return;
  EVP_CIPHER_CTX* context = key ? EVP_CIPHER_CTX_new() : nullptr;
  context_ = context;
  ok_ = context && EVP_CipherInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr, 1) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1;
}

PaddedEncryptor::~PaddedEncryptor() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
}

bool PaddedEncryptor::encrypt(uint64_t offset, uint64_t size, uint8_t* out) {
  auto* context = static_cast<EVP_CIPHER_CTX*>(context_);
  auto run = [this, context](const uint8_t* from, uint8_t* to, size_t bytes) {
    for (size_t done = 0; ok_ && done < bytes;) {
      const size_t slice = bytes - done < kMaxSlice ? bytes - done : kMaxSlice;
      int written = 0;
      ok_ = EVP_CipherUpdate(context, to + done, &written, from + done, static_cast<int>(slice)) ==
                1 &&
            static_cast<size_t>(written) == slice;
      done += slice;
    }
    return ok_;
  };
  if (!ok_ || offset % kAesBlock != 0 || offset + size > paddedLength(length_)) return false;
  // Whole blocks of the data, then the last one filled up with zeros.
  const uint64_t whole = length_ & ~uint64_t{kAesBlock - 1};
  const uint64_t direct = offset >= whole ? 0 : (offset + size < whole ? size : whole - offset);
  if (direct % kAesBlock != 0 || !run(in_ + offset, out, direct)) return ok_ = false;
  if (direct == size) return true;
  uint8_t tail[kAesBlock] = {};
  std::memcpy(tail, in_ + whole, length_ - whole);
  return size - direct == kAesBlock && run(tail, out + direct, kAesBlock);
}

bool aesEncryptPadded(const uint8_t* key, const uint8_t* in, size_t length, uint8_t* out) {
  if (length && (!in || !out)) return false;
  PaddedEncryptor encryptor(key, in, length);
  return encryptor.encrypt(0, paddedLength(length), out);
}

}  // namespace Halvex::cdc
