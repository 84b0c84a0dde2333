// Damaged and hostile container files: every operation answers with a code,
// reads nothing past its buffers and allocates nothing the file cannot justify.
// The records are edited and the header checksum sealed again, as an attacker
// would, so the damage reaches the block operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "cdc_test_support.h"

namespace Halvex {
namespace {

using namespace cdctest;

// A sealed container with a raw, a compressed and an encrypted block.
class CDCBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t mode : {CDC_RAW, CDC_COMPRESSED, CDC_ENCRYPTED}) {
      CDCBlock b = makeBlock(kNames[mode - 1], "k", mode, data_);
      ASSERT_EQ(box_.cdc->store(b), 0);
    }
    image_ = readAll(box_.path);
  }

  // Writes the image with record `index` edited and sealed; then reopens it.
  ContainerPtr edited(size_t index, const std::function<void(std::string&, size_t)>& edit) {
    std::string image = image_;
    edit(image, recordAt(index));
    reseal(image);
    writeAll(box_.path, image);
    int code = 0;
    ContainerPtr c = box_.reopen(nullptr, 0, &code);
    EXPECT_EQ(code, 0);
    return c;
  }

  static constexpr const char* kNames[] = {"raw", "packed", "locked"};
  const Bytes data_ = sampleData(5000, 1);
  ScratchContainer box_;
  std::string image_;
};

TEST_F(CDCBadInput, TruncatedOrOversizedHeadersDoNotOpen) {
  for (size_t length :
       {size_t{0}, size_t{7}, size_t{100}, size_t{263}, size_t{264}, size_t{8455}}) {
    writeAll(box_.path, image_.substr(0, length));
    int code = 0;
    EXPECT_FALSE(box_.reopen(nullptr, 0, &code)) << length;
    EXPECT_EQ(code, -72) << length;
  }
  // A block count the file cannot hold is refused before any table is allocated.
  for (uint32_t count : {1000u, 100000u, 0xFFFFFFFFu}) {
    std::string image = image_;
    putU32(image, kBlockCountAt, count);
    writeAll(box_.path, image);
    int code = 0;
    EXPECT_FALSE(box_.reopen(nullptr, 0, &code)) << count;
    EXPECT_EQ(code, -72) << count;
  }
  // Damage anywhere in header or table shows as a checksum mismatch.
  for (size_t at :
       {size_t{3}, size_t{8 + 20}, size_t{8 + 200}, recordAt(0) + 20, recordAt(63) + 127}) {
    std::string image = image_;
    image[at] ^= 0x40;
    writeAll(box_.path, image);
    int code = 0;
    EXPECT_EQ(box_.reopen(nullptr, 0, &code) == nullptr, at != 3)
        << at;  // the version record is not read
  }
}

TEST_F(CDCBadInput, RecordsThatCannotBeTrueGiveTheirCodes) {
  const uint32_t fileEnd = static_cast<uint32_t>(image_.size());
  struct Case {
    const char* what;
    size_t record;
    std::function<void(std::string&, size_t)> edit;
    int code;
  } const cases[] = {
      {"offset past the end", 0,
       [&](std::string& i, size_t r) { putU32(i, r + kOffsetField, fileEnd); }, -1048},
      {"stored size past the end", 0,
       [](std::string& i, size_t r) { putU32(i, r + kStoredField, 0xFFFFFFFFu); }, -1048},
      {"offset and size wrap", 0,
       [](std::string& i, size_t r) {
         putU32(i, r + kOffsetField, 0xFFFFFF00u);
         putU32(i, r + kStoredField, 0x200u);
       },
       -1048},
      {"raw length differs", 0, [](std::string& i, size_t r) { putU32(i, r + kLengthField, 5001); },
       -120},
      {"raw bytes damaged", 0,
       [](std::string& i, size_t r) { i[u32At(i, r + kOffsetField) + 10] ^= 1; }, -120},
      {"inflates shorter", 1, [](std::string& i, size_t r) { putU32(i, r + kLengthField, 5001); },
       -48},
      {"inflates longer", 1, [](std::string& i, size_t r) { putU32(i, r + kLengthField, 4999); },
       -48},
      {"absurd inflated length", 1,
       [](std::string& i, size_t r) { putU32(i, r + kLengthField, 0xFFFFFFFFu); }, -48},
      {"compressed bytes damaged", 1,
       [](std::string& i, size_t r) { i[u32At(i, r + kOffsetField) + 40] ^= 0x55; }, -48},
      {"encrypted size not whole blocks", 2,
       [](std::string& i, size_t r) {
         putU32(i, r + kStoredField, u32At(i, r + kStoredField) - 3);
       },
       -72},
      {"encrypted length beyond its blocks", 2,
       [](std::string& i, size_t r) {
         putU32(i, r + kLengthField, u32At(i, r + kStoredField) + 1);
       },
       -72},
      {"unknown mode", 0, [](std::string& i, size_t r) { putU32(i, r + kModeField, 9); }, -96},
      {"mode zero", 2, [](std::string& i, size_t r) { putU32(i, r + kModeField, 0); }, -96},
  };
  const char* names[] = {"raw", "packed", "locked"};
  // No case may make the container take more memory than a file of this size
  // justifies (the allocator keeps the peak of its big blocks; a build on the
  // system allocator keeps none, and there only the codes are checked).
  const uint64_t peakBefore = memGetBlockStats().bigPeakBytes;
  for (const Case& c : cases) {
    ContainerPtr cdc = edited(c.record, c.edit);
    ASSERT_TRUE(cdc) << c.what;
    int code = 0;
    EXPECT_TRUE(loadBytes(*cdc, names[c.record], "k", &code).empty()) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    // The other blocks are not affected.
    for (size_t other = 0; other < 3; ++other) {
      if (other != c.record) {
        EXPECT_EQ(loadBytes(*cdc, names[other], "k"), data_) << c.what;
      }
    }
  }
  EXPECT_LE(memGetBlockStats().bigPeakBytes, std::max<uint64_t>(peakBefore, uint64_t{8} << 20));
}

// A compressed record may claim up to 1032 times its stored size: a file of
// about 100 KB can claim a block of about 100 MB. Memory follows what really
// inflates, so the load fails having taken a small multiple of the file.
TEST(CDCHostileSizes, AClaimedLengthFarAboveTheRealOneTakesNoMoreThanTheFile) {
  ScratchContainer box;
  const Bytes data = sampleData(400000, 5);
  CDCBlock b = makeBlock("big", "k", CDC_COMPRESSED, data);
  ASSERT_EQ(box.cdc->store(b), 0);
  std::string image = readAll(box.path);
  const uint32_t stored = u32At(image, recordAt(0) + kStoredField);
  ASSERT_GT(stored, 80000u);
  box.cdc.reset();

  // Just below the limit, a little above the real length, and shorter.
  const uint32_t claims[] = {(stored + 1) * 1032 - 1, static_cast<uint32_t>(data.size()) + 1,
                             static_cast<uint32_t>(data.size()) - 1};
  for (const uint32_t claim : claims) {
    SCOPED_TRACE(claim);
    putU32(image, recordAt(0) + kLengthField, claim);
    reseal(image);
    writeAll(box.path, image);
    ContainerPtr cdc = box.reopen();
    ASSERT_TRUE(cdc);
    // The allocator keeps the peak of its big blocks (above 512 KiB) since the
    // process began; each test runs in its own process under CTest.
    const uint64_t peakBefore = memGetBlockStats().bigPeakBytes;
    int code = 0;
    EXPECT_TRUE(loadBytes(*cdc, "big", "k", &code).empty());
    EXPECT_EQ(code, -48);
    EXPECT_LE(memGetBlockStats().bigPeakBytes, std::max<uint64_t>(peakBefore, 16 * image.size()));
  }
  // The true length still loads.
  putU32(image, recordAt(0) + kLengthField, static_cast<uint32_t>(data.size()));
  reseal(image);
  writeAll(box.path, image);
  ContainerPtr cdc = box.reopen();
  ASSERT_TRUE(cdc);
  EXPECT_EQ(loadBytes(*cdc, "big", "k"), data);
}

// A few kilobytes of compressed zeros stand for megabytes: the load limit
// refuses a block past it, in every mode.
TEST(CDCHostileSizes, ALoadPastTheLoadLimitIsRefused) {
  ScratchContainer box;
  const Bytes zeros(uint64_t{8} << 20, 0);
  for (const uint32_t mode : {CDC_RAW, CDC_COMPRESSED, CDC_ENCRYPTED}) {
    CDCBlock b = makeBlock(indexed("zeros", static_cast<int>(mode)).c_str(), "k", mode, zeros);
    ASSERT_EQ(box.cdc->store(b), 0);
  }
  CDCBlock compressed = makeBlock("zeros2", "k", 0, {});
  ASSERT_GE(box.cdc->find(compressed), 0);
  EXPECT_LT(compressed.storedSize, 64u << 10);  // a small file holds the large block
  EXPECT_EQ(cdcLoadLimit(), kCDCDefaultLoadLimit);

  struct Limit {
    uint64_t bytes;
    int code;
  };
  const Limit limits[] = {{uint64_t{1} << 20, -144}, {zeros.size() - 1, -144}, {zeros.size(), 0}};
  for (const Limit& limit : limits) {
    setCDCLoadLimit(limit.bytes);
    for (const uint32_t mode : {CDC_RAW, CDC_COMPRESSED, CDC_ENCRYPTED}) {
      SCOPED_TRACE(std::to_string(limit.bytes) + " bytes, mode " + std::to_string(mode));
      int code = 1;
      const Bytes loaded = loadBytes(*box.cdc, indexed("zeros", static_cast<int>(mode)).c_str(),
                                     "k", &code);
      EXPECT_EQ(code, limit.code);
      EXPECT_EQ(loaded.size(), limit.code == 0 ? zeros.size() : 0u);
      if (limit.code == 0) {
        EXPECT_EQ(loaded, zeros);
      }
    }
  }
  setCDCLoadLimit(0);  // back to the default
  EXPECT_EQ(cdcLoadLimit(), kCDCDefaultLoadLimit);
}

TEST_F(CDCBadInput, TextsWithoutTheirZeroAreReadWithinTheirFields) {
  ContainerPtr cdc = edited(0, [](std::string& i, size_t r) {
    i.replace(r, 16, std::string(16, 'K'));
    i.replace(r + 16, 64, std::string(64, 'N'));
  });
  ASSERT_TRUE(cdc);
  CDCBlock seen;
  ASSERT_EQ(cdc->getBlock(0, seen), 0);
  EXPECT_EQ(std::string(seen.name), std::string(63, 'N'));
  EXPECT_EQ(std::string(seen.kind), std::string(15, 'K'));
  CDCBlock lookup = makeBlock(std::string(63, 'N').c_str(), std::string(15, 'K').c_str(), 0, {});
  EXPECT_EQ(cdc->find(lookup), -1);  // a full field is longer than any name a caller can give

  // A caller's texts without their zero are cut the same way.
  CDCBlock unterminated;
  std::memset(unterminated.name, 'N', sizeof unterminated.name);
  std::memset(unterminated.kind, 'K', sizeof unterminated.kind);
  EXPECT_EQ(cdc->find(unterminated), -1);
  int code = 0;
  EXPECT_EQ(cdc->load(unterminated), -1791);
  unterminated.data = const_cast<uint8_t*>(data_.data());
  unterminated.length = 10;
  unterminated.mode = CDC_RAW;
  EXPECT_EQ(cdc->store(unterminated), 0);  // stored under the cut texts
  EXPECT_EQ(
      loadBytes(*cdc, std::string(63, 'N').c_str(), std::string(15, 'K').c_str(), &code).size(),
      10u);
}

TEST_F(CDCBadInput, AReplacementNeverWritesWhereADamagedRecordPoints) {
  // The raw record claims to lie over the table: its replacement is appended.
  ContainerPtr cdc = edited(0, [](std::string& i, size_t r) { putU32(i, r + kOffsetField, 300); });
  ASSERT_TRUE(cdc);
  const Bytes small = sampleData(100, 9);
  CDCBlock b = makeBlock("raw", "k", CDC_RAW, small);
  ASSERT_EQ(cdc->store(b), 0);
  const std::string image = readAll(box_.path);
  EXPECT_EQ(u32At(image, recordAt(3) + kOffsetField), image_.size());
  ContainerPtr again = box_.reopen();
  ASSERT_TRUE(again);
  EXPECT_EQ(loadBytes(*again, "raw", "k"), small);
  EXPECT_EQ(loadBytes(*again, "packed", "k"), data_);
}

TEST_F(CDCBadInput, DefragmentRefusesBlocksOutsideTheFileBeforeWritingAnything) {
  const uint32_t fileEnd = static_cast<uint32_t>(image_.size());
  ContainerPtr cdc =
      edited(2, [fileEnd](std::string& i, size_t r) { putU32(i, r + kOffsetField, fileEnd - 8); });
  ASSERT_TRUE(cdc);
  CDCBlock r = makeBlock("raw", "k", 0, {});
  ASSERT_EQ(cdc->remove(r), 0);
  const std::string target = testing::scratchPath("defrag_bad");
  const int fd = platform::createFileExclusive(target, nullptr);
  EXPECT_EQ(cdc->defragment(fd, 0), -1048);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed as on every failure
  EXPECT_EQ(readAll(target).size(), 0u);
  std::remove(target.c_str());
}

}  // namespace
}  // namespace Halvex
