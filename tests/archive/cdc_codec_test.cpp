// The containers' AES-256-ECB and zlib helpers: published AES vectors, the
// same bytes as zlib's own one-shot calls, and memory from the kit allocator.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/cdc_cipher.h"
#include "archive/cdc_zlib.h"
#include "cdc_test_support.h"
#include "core/memory.h"

namespace Halvex {
namespace {

using cdctest::Bytes;

// Parses the text two characters at a time as one hexadecimal byte, so "8ea2" gives the two bytes
// 0x8e and 0xa2. The loop needs both characters of a pair, so a lone last character is dropped.
Bytes hex(const std::string& text) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Each vector is encrypted into a fresh buffer and compared, then decrypted with input and output
// the same buffer. The second vector passes four 16-byte blocks in one call, so it matches only if
// every block is enciphered on its own.
TEST(CDCCipher, Aes256MatchesThePublishedVectors) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  } const vectors[] = {
      // FIPS-197, appendix C.3.
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      // NIST SP 800-38A, F.1.5 (ECB-AES256): four blocks, each on its own.
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
       "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
       "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
  };
  for (const Vector& v : vectors) {
    const Bytes key = hex(v.key), plain = hex(v.plain), cipher = hex(v.cipher);
    Bytes out(plain.size());
    ASSERT_TRUE(cdc::aesEncrypt(key.data(), plain.data(), out.data(), plain.size()));
    EXPECT_EQ(out, cipher);
    ASSERT_TRUE(cdc::aesDecrypt(key.data(), out.data(), out.data(), out.size()));  // in place
    EXPECT_EQ(out, plain);
  }
}

// aesEncryptPadded must equal zero-filling by hand to paddedLength and then a plain aesEncrypt.
// The lengths sit just below, at and just above the 16-byte block size.
TEST(CDCCipher, PaddedEncryptionFillsTheLastBlockWithZeros) {
  const Bytes key(32, 7);
  for (size_t length : {1u, 15u, 16u, 17u, 40u}) {
    const Bytes data = cdctest::sampleData(length, static_cast<unsigned>(length));
    Bytes filled = data;
    filled.resize(cdc::paddedLength(length), 0);
    Bytes expected(filled.size()), actual(filled.size());
    ASSERT_TRUE(cdc::aesEncrypt(key.data(), filled.data(), expected.data(), filled.size()));
    ASSERT_TRUE(cdc::aesEncryptPadded(key.data(), data.data(), length, actual.data()));
    EXPECT_EQ(actual, expected) << length;
  }
  // 20 bytes is not a whole number of 16-byte blocks, so the unpadded call must refuse it. A null
  // key is refused even with a valid length of 16.
  Bytes odd(20);
  EXPECT_FALSE(cdc::aesEncrypt(key.data(), odd.data(), odd.data(), odd.size()));
  EXPECT_FALSE(cdc::aesDecrypt(nullptr, odd.data(), odd.data(), 16));
}

// The helper's output must be byte for byte what compress2 gives at level 2, and its bound must
// equal compressBound. That way stored blocks stay plain zlib streams.
TEST(CDCZlib, CompressionGivesCompress2sBytesAndInflatesOnlyWholeStreams) {
  const Bytes data = cdctest::sampleData(50000, 1);
  uLongf expectedSize = compressBound(data.size());
  Bytes expected(expectedSize);
  ASSERT_EQ(compress2(expected.data(), &expectedSize, data.data(), data.size(), 2), Z_OK);
  expected.resize(expectedSize);

  uint64_t size = cdc::compressedBound(data.size());
  EXPECT_EQ(size, compressBound(data.size()));
  Bytes packed(size);
  ASSERT_EQ(cdc::compressBytes(packed.data(), &size, data.data(), data.size(), 2), Z_OK);
  packed.resize(size);
  EXPECT_EQ(packed, expected);

  // Inflating: the claimed length must be met exactly, whatever the first
  // size of the output buffer, which grows with what really inflates.
  auto inflated = [&packed](uint64_t claimed, uint64_t initial, size_t cut = 0,
                            const Bytes* other = nullptr) {
    // Inflates `packed`, or `other` when given, with `cut` bytes taken off its end. Output is
    // copied only on Z_OK, and `out` must be null exactly when the call fails.
    const Bytes& in = other ? *other : packed;
    uint8_t* out = nullptr;
    const int z = cdc::inflateClaimed(in.data(), in.size() - cut, claimed, initial, &out);
    Bytes back;
    if (z == Z_OK) back.assign(out, out + claimed);
    EXPECT_EQ(out == nullptr, z != Z_OK);
    memFree(out);
    return std::make_pair(z, back);
  };
  // The first buffer size runs from one byte to 1 GiB, and every result must be the same whatever
  // it is.
  for (uint64_t initial : {uint64_t{1}, uint64_t{4096}, uint64_t{data.size()}, uint64_t{1} << 30}) {
    SCOPED_TRACE(initial);
    EXPECT_EQ(inflated(data.size(), initial), std::make_pair(Z_OK, data));
    EXPECT_EQ(inflated(data.size() - 1, initial).first, Z_DATA_ERROR);  // more than claimed
    EXPECT_EQ(inflated(data.size() + 1, initial).first, Z_DATA_ERROR);  // less than claimed
    EXPECT_EQ(inflated(data.size(), initial, 10).first, Z_DATA_ERROR);  // cut short
  }
  const Bytes garbage = cdctest::sampleData(100, 2);
  EXPECT_EQ(inflated(data.size(), 4096, 0, &garbage).first, Z_DATA_ERROR);
  // A claimed length of zero gets its own code, Z_STREAM_ERROR, not the one used for damaged data.
  EXPECT_EQ(inflated(0, 4096).first, Z_STREAM_ERROR);
}

// The hooks are installed and tracking level 2 set before the first snapshots. Tracking goes back
// to 0 right after the second snapshots, so only the compression and the cipher call fall inside
// the window. Each must raise its own category's allocation count.
TEST(CDCMemory, ZlibAndOpenSSLTakeTheirMemoryFromTheKitAllocator) {
  const Bytes data = cdctest::sampleData(4096, 3);
  const Bytes key(32, 1);
  cdc::installCryptoMemoryFunctions();
  memSetTrackingLevel(2);
  const MemCategoryStats zlibBefore = memGetCategoryStats(MC_COMPRESS);
  const MemCategoryStats cryptoBefore = memGetCategoryStats(MC_CRYPTO);
  Bytes packed(cdc::compressedBound(data.size()));
  uint64_t size = packed.size();
  const int z = cdc::compressBytes(packed.data(), &size, data.data(), data.size(), 2);
  Bytes out(data.size());
  const bool ciphered = cdc::aesEncrypt(key.data(), data.data(), out.data(), data.size());
  const MemCategoryStats zlibAfter = memGetCategoryStats(MC_COMPRESS);
  const MemCategoryStats cryptoAfter = memGetCategoryStats(MC_CRYPTO);
  memSetTrackingLevel(0);
  EXPECT_EQ(z, Z_OK);
  EXPECT_TRUE(ciphered);
  EXPECT_GT(zlibAfter.allocations, zlibBefore.allocations);
  EXPECT_GT(cryptoAfter.allocations, cryptoBefore.allocations);
}

}  // namespace
}  // namespace Halvex
