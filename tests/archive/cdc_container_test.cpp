// CDC containers on disk: the layout byte by byte, the three storage modes,
// replacement and appending, removal, restore, fragmentation, defragment,
// secure containers and read-only ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <regex>

#include "archive/cdc_cipher.h"
#include "cdc_test_support.h"
#include "core/version.h"

namespace Halvex {
namespace {

using namespace cdctest;

// Returns `size` bytes of the image from offset `at`, for comparing fixed-width fields.
std::string field(const std::string& image, size_t at, size_t size) {
  return image.substr(at, size);
}
// Pads text with zero bytes to a field width, as fixed-width text fields hold it. It needs
// text.size() <= size.
std::string padded(const std::string& text, size_t size) {
  return text + std::string(size - text.size(), '\0');
}

// The header takes 264 bytes and each of the 64 records takes 128, so 264 + 64 * 128 = 8456 bytes
// before any block data.
TEST(CDCLayout, ANewContainerIs8456BytesWithItsHeaderFieldsInPlace) {
  ScratchContainer box(10);  // fewer than 64 requested: 64 records
  const std::string image = readAll(box.path);
  ASSERT_EQ(image.size(), 8456u);
  EXPECT_EQ(field(image, 0, 8), std::string("CDCv1.1\0", 8));
  EXPECT_EQ(field(image, 8, 16), padded("OpenCDC ", 16));
  EXPECT_EQ(field(image, 8 + 16, 32), padded(std::string(kNoticeLine).substr(0, 31), 32));
  // Both date fields must hold asctime-style text such as "Mon Jan  1 00:00:00 2024", with no
  // trailing newline.
  const std::regex asctimeForm("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9:]{8} [0-9]{4}");
  for (size_t at : {8 + 48, 8 + 80}) {
    // c_str() cuts the field at its first zero, so `text` is only the printed date.
    const std::string text = field(image, at, 32).c_str();
    EXPECT_TRUE(std::regex_match(text, asctimeForm)) << text;
    // Past the date, the rest of the 32-byte field must be zeros.
    EXPECT_EQ(field(image, at, 32), padded(text, 32));
  }
  EXPECT_EQ(u32At(image, kBlockCountAt), 64u);
  EXPECT_EQ(field(image, kKeyAt, 32 + 104), std::string(136, '\0'));  // key and reserved

  // Sealing the untouched image again must give the same checksum, so reseal computes the same
  // seal that the container writes.
  std::string resealed = image;
  reseal(resealed);
  EXPECT_EQ(u32At(image, kChecksumAt), u32At(resealed, kChecksumAt));

  // A never-written record is all zeros except its mode field, which holds 2.
  std::string emptyRecord(128, '\0');
  putU32(emptyRecord, kModeField, 2);  // never-written records hold mode 2
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(field(image, recordAt(i), 128), emptyRecord) << i;
  EXPECT_EQ(box.cdc->getMaxBlocks(), 64u);
  EXPECT_EQ(box.cdc->getUsedBlocks(), 0u);
}

// The expected stored bytes for each mode are rebuilt here with zlib and the cipher helper. The
// test checks them against the file, together with every record field.
TEST(CDCBlocks, EveryModeStoresByteExactRecordsAndLoadsTheSameBytes) {
  struct Case {
    uint32_t mode;
    size_t length;
  } const cases[] = {
      {CDC_RAW, 1},       {CDC_RAW, 3000},     {CDC_COMPRESSED, 1},  {CDC_COMPRESSED, 20000},
      {CDC_ENCRYPTED, 1}, {CDC_ENCRYPTED, 20}, {CDC_ENCRYPTED, 4096},
      // Encrypted blocks are written in pieces: exactly one, and several
      // with a filled-up last block.
      {CDC_ENCRYPTED, 256 << 10}, {CDC_ENCRYPTED, 600003}};
  ScratchContainer box;
  // Block data starts right after the 64-record table, at 8456. Each store appends at the current
  // end.
  uint64_t end = 8456;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Bytes data = sampleData(c.length, static_cast<unsigned>(i));
    const std::string name = indexed("block", static_cast<int>(i));
    CDCBlock block = makeBlock(name.c_str(), "kind", c.mode, data);
    ASSERT_EQ(box.cdc->store(block), 0) << i;

    // The stored bytes, as the format defines them for each mode.
    std::string stored;
    // Raw blocks are stored as given. Compressed ones are compress2 at level 2.
    if (c.mode == CDC_RAW) {
      stored.assign(data.begin(), data.end());
    } else if (c.mode == CDC_COMPRESSED) {
      uLongf size = compressBound(data.size());
      stored.resize(size);
      ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&stored[0]), &size, data.data(), data.size(), 2),
                Z_OK);
      stored.resize(size);
    } else {
      // Encrypted blocks are zero-filled to whole 16-byte blocks under the default entry key, so
      // 20 bytes become 32 and 600003 become 600016.
      stored.assign(data.begin(), data.end());
      stored.resize((c.length + 15) / 16 * 16, '\0');
      ASSERT_TRUE(cdc::aesEncrypt(reinterpret_cast<const uint8_t*>(kCDCDefaultEntryKey),
                                  reinterpret_cast<const uint8_t*>(stored.data()),
                                  reinterpret_cast<uint8_t*>(&stored[0]), stored.size()));
    }
    // The record's checksum is XXH32 over the original data, not the stored bytes, using the
    // container's seed.
    const uint32_t digest = XXH32(data.data(), data.size(), kCDCChecksumSeed);
    EXPECT_EQ(block.storedSize, stored.size()) << i;
    EXPECT_EQ(block.checksum, digest) << i;

    const std::string image = readAll(box.path);
    const size_t r = recordAt(i);
    EXPECT_EQ(field(image, r, 16), padded("kind", 16));
    EXPECT_EQ(field(image, r + 16, 64), padded(name, 64));
    EXPECT_EQ(u32At(image, r + kModeField), c.mode);
    EXPECT_EQ(u32At(image, r + kLengthField), c.length);
    EXPECT_EQ(u32At(image, r + kStoredField), stored.size());
    // The block lies at the end of the file as it was before this store. `end` then moves on by
    // the stored size.
    EXPECT_EQ(u32At(image, r + kOffsetField), end) << i;
    EXPECT_EQ(u32At(image, r + kSumField), digest);
    EXPECT_EQ(field(image, r + 100, 28), std::string(28, '\0'));
    // Each block is the last one written so far, so everything from its offset to the file's end
    // is its stored bytes.
    EXPECT_EQ(image.substr(end), stored) << i;
    end += stored.size();

    int code = 1;
    EXPECT_EQ(loadBytes(*box.cdc, name.c_str(), "kind", &code), data) << i;
    EXPECT_EQ(code, 0);
  }
  // Everything reads back the same from the file alone.
  ContainerPtr again = box.reopen();
  ASSERT_TRUE(again);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(loadBytes(*again, indexed("block", static_cast<int>(i)).c_str(), "kind"),
              sampleData(cases[i].length, static_cast<unsigned>(i)));
}

// Each bad request returns its own code. In order: null data, zero length, a kind starting with
// the removal marker "?SD_", empty name, empty kind, unknown mode 7.
TEST(CDCBlocks, StoreRefusesBadRequestsWithTheirCodes) {
  ScratchContainer box;
  const Bytes data = sampleData(10, 1);
  struct Case {
    const char* name;
    const char* kind;
    uint32_t mode;
    uint32_t length;
    bool withData;
    int code;
  } const cases[] = {
      {"n", "k", CDC_RAW, 10, false, -24},    {"n", "k", CDC_RAW, 0, true, -48},
      {"n", "?SD_x", CDC_RAW, 10, true, -72}, {"", "k", CDC_RAW, 10, true, -96},
      {"n", "", CDC_RAW, 10, true, -120},     {"n", "k", 7, 10, true, -96},
  };
  // The file must stay byte-equal, so none of the refusals writes anything.
  const std::string before = readAll(box.path);
  for (const Case& c : cases) {
    CDCBlock b = makeBlock(c.name, c.kind, c.mode, data);
    b.length = c.length;
    if (!c.withData) b.data = nullptr;
    EXPECT_EQ(box.cdc->store(b), c.code) << c.name << "/" << c.kind;
  }
  EXPECT_EQ(readAll(box.path), before);
}

// Empty texts give different codes for name and kind. A missing block gives -1 from find but -1791
// from load and remove.
TEST(CDCBlocks, LookupsRefuseEmptyTextsAndMissingBlocks) {
  ScratchContainer box;
  const Bytes data = sampleData(50, 2);
  CDCBlock stored = makeBlock("here", "kind", CDC_RAW, data);
  ASSERT_EQ(box.cdc->store(stored), 0);
  struct Case {
    const char* name;
    const char* kind;
    int find, load, remove;
  } const cases[] = {
      {"", "kind", -24, -24, -24},
      {"here", "", -48, -48, -48},
      {"gone", "kind", -1, -1791, -1791},
      {"here", "KIND", -1, -1791, -1791},  // case matters
  };
  for (const Case& c : cases) {
    CDCBlock b = makeBlock(c.name, c.kind, 0, {});
    EXPECT_EQ(box.cdc->find(b), c.find) << c.name << "/" << c.kind;
    EXPECT_EQ(box.cdc->load(b), c.load) << c.name << "/" << c.kind;
    EXPECT_EQ(box.cdc->remove(b), c.remove) << c.name << "/" << c.kind;
  }
  // A successful find fills in the stored length and mode of the caller's block.
  CDCBlock b = makeBlock("here", "kind", 0, {});
  EXPECT_EQ(box.cdc->find(b), 0);
  EXPECT_EQ(b.length, 50u);
  EXPECT_EQ(b.mode, static_cast<uint32_t>(CDC_RAW));
  EXPECT_EQ(box.cdc->getBlock(0, b), 0);
  // Index 1 was never used, so it gives a different code from index 64, which is past the
  // 64-record table.
  EXPECT_EQ(box.cdc->getBlock(1, b), -1791);  // a free record
  EXPECT_EQ(box.cdc->getBlock(64, b), -24);
}

// An identical store is detected without writing anything. A changed mode counts as a change even
// with the same data.
TEST(CDCBlocks, AnUnchangedStoreWritesNothing) {
  ScratchContainer box;
  const Bytes data = sampleData(500, 3);
  CDCBlock b = makeBlock("same", "kind", CDC_COMPRESSED, data);
  ASSERT_EQ(box.cdc->store(b), 0);
  // Mark the file: a rewrite of the header would restore the modified field.
  std::string image = readAll(box.path);
  // Overwrites part of the second date field. Any header rewrite would put a fresh date there and
  // the file comparison would fail.
  image.replace(8 + 80, 4, "XXXX");
  writeAll(box.path, image);

  CDCBlock again = makeBlock("same", "kind", CDC_COMPRESSED, data);
  EXPECT_EQ(box.cdc->store(again), 0);
  EXPECT_EQ(readAll(box.path), image);

  CDCBlock otherMode = makeBlock("same", "kind", CDC_RAW, data);  // same data, new mode: a change
  EXPECT_EQ(box.cdc->store(otherMode), 0);
  EXPECT_NE(readAll(box.path), image);
}

// A shrinking block is written over its old bytes. A growing one is appended in a new record while
// the old record is marked removed.
TEST(CDCBlocks, ReplacementsThatFitStayInPlaceOthersMoveToTheEnd) {
  ScratchContainer box;
  const Bytes big = sampleData(1000, 4), small = sampleData(600, 5), bigger = sampleData(2000, 6);
  CDCBlock first = makeBlock("a", "k", CDC_RAW, big);
  ASSERT_EQ(box.cdc->store(first), 0);
  const uint64_t size = readAll(box.path).size();

  CDCBlock shrink = makeBlock("a", "k", CDC_RAW, small);
  ASSERT_EQ(box.cdc->store(shrink), 0);
  std::string image = readAll(box.path);
  // 600 stored bytes fit in the old 1000, so the offset stays 8456 and the file keeps its size.
  EXPECT_EQ(image.size(), size);  // written over the old bytes
  EXPECT_EQ(u32At(image, recordAt(0) + kOffsetField), 8456u);
  EXPECT_EQ(u32At(image, recordAt(0) + kStoredField), 600u);
  EXPECT_EQ(box.cdc->getUsedBlocks(), 1u);

  CDCBlock grow = makeBlock("a", "k", CDC_RAW, bigger);
  ASSERT_EQ(box.cdc->store(grow), 0);
  image = readAll(box.path);
  // 2000 bytes do not fit, so the file grows by exactly 2000. The new record points at the old
  // end.
  EXPECT_EQ(image.size(), size + 2000);
  EXPECT_EQ(field(image, recordAt(0), 4), "?SD_");  // the old record is marked removed
  EXPECT_EQ(u32At(image, recordAt(1) + kOffsetField), size);
  // The used count includes the removed record, so it is 2, not 1.
  EXPECT_EQ(box.cdc->getUsedBlocks(), 2u);
  EXPECT_EQ(loadBytes(*box.cdc, "a", "k"), bigger);
}

// With all 64 records in use, a new name is refused with -72. A replacement that fits in place
// needs no new record and succeeds.
TEST(CDCBlocks, AFullTableRefusesNewBlocksButStillReplacesInPlace) {
  ScratchContainer box;
  const Bytes data = sampleData(100, 7);
  for (int i = 0; i < 64; ++i) {
    CDCBlock b = makeBlock(indexed("b", i).c_str(), "k", CDC_RAW, data);
    ASSERT_EQ(box.cdc->store(b), 0) << i;
  }
  CDCBlock extra = makeBlock("extra", "k", CDC_RAW, data);
  EXPECT_EQ(box.cdc->store(extra), -72);

  const Bytes fits = sampleData(80, 8);
  CDCBlock inPlace = makeBlock("b5", "k", CDC_RAW, fits);
  EXPECT_EQ(box.cdc->store(inPlace), 0);
  EXPECT_EQ(loadBytes(*box.cdc, "b5", "k"), fits);

  // A replacement that has to move finds no record: the old block stays.
  const Bytes tooBig = sampleData(500, 9);
  CDCBlock moving = makeBlock("b6", "k", CDC_RAW, tooBig);
  // Moving needs a free record, so the store fails before the old record is marked removed.
  // Nothing is removed, so fragmentation stays 0.
  EXPECT_EQ(box.cdc->store(moving), -72);
  EXPECT_EQ(loadBytes(*box.cdc, "b6", "k"), data);
  EXPECT_EQ(box.cdc->getFragmentation(), 0.0f);
}

// Removal keeps the record and its bytes, and restore puts them back under new texts.
TEST(CDCBlocks, RemovalFragmentsAndRestoreGivesTheRecordBack) {
  ScratchContainer box;
  const Bytes hundred = sampleData(100, 10), threeHundred = sampleData(300, 11);
  CDCBlock a = makeBlock("a", "k", CDC_RAW, hundred),
           b = makeBlock("b", "k", CDC_RAW, threeHundred);
  ASSERT_EQ(box.cdc->store(a), 0);
  ASSERT_EQ(box.cdc->store(b), 0);
  CDCBlock removeA = makeBlock("a", "k", 0, {});
  ASSERT_EQ(box.cdc->remove(removeA), 0);
  EXPECT_EQ(box.cdc->getUsedBlocks(), 2u);
  // Removed stored bytes over all stored bytes: 100 / (100 + 300) = 25 percent.
  EXPECT_FLOAT_EQ(box.cdc->getFragmentation(), 25.0f);
  int code = 0;
  loadBytes(*box.cdc, "a", "k", &code);
  EXPECT_EQ(code, -1791);

  CDCBlock seen;
  // getBlock still lists the removed record. Its kind field begins with the marker "?SD_" while
  // the name is kept.
  ASSERT_EQ(box.cdc->getBlock(0, seen), 0);  // removed records are listed with their marker
  EXPECT_STREQ(seen.name, "a");
  EXPECT_EQ(std::string(seen.kind, 4), "?SD_");

  struct Case {
    uint32_t index;
    const char* name;
    const char* kind;
    int code;
  } const refusals[] = {
      {64, "x", "k", -24}, {1, "x", "k", -1791}, {2, "x", "k", -1791},  // out of range, live, free
      {0, "", "k", -48},   {0, "x", "", -72},    {0, "b", "k", -24},    // empty texts, pair in use
  };
  for (const Case& c : refusals) {
    CDCBlock r = makeBlock(c.name, c.kind, 0, {});
    EXPECT_EQ(box.cdc->restore(c.index, r), c.code) << c.index << " " << c.name;
  }
  CDCBlock back = makeBlock("a2", "k2", 0, {});
  // Restore fills in the block's lengths and clears the fragmentation. The new texts survive
  // reopening the file.
  ASSERT_EQ(box.cdc->restore(0, back), 0);
  EXPECT_EQ(back.length, 100u);
  EXPECT_EQ(back.storedSize, 100u);
  EXPECT_EQ(box.cdc->getFragmentation(), 0.0f);
  EXPECT_EQ(loadBytes(*box.cdc, "a2", "k2"), hundred);
  ContainerPtr again = box.reopen();
  ASSERT_TRUE(again);
  EXPECT_EQ(loadBytes(*again, "a2", "k2"), hundred);
}

// With nothing removed, defragment returns -1 and leaves the descriptor open and the target empty,
// whatever record count is asked.
TEST(CDCDefragment, WithoutRemovedBlocksThereIsNothingToDo) {
  ScratchContainer box;
  const Bytes data = sampleData(100, 12);
  CDCBlock b = makeBlock("a", "k", CDC_RAW, data);
  ASSERT_EQ(box.cdc->store(b), 0);
  const std::string target = testing::scratchPath("defrag_none");
  const int fd = platform::createFileExclusive(target, nullptr);
  EXPECT_EQ(box.cdc->defragment(fd, 0), -1);
  EXPECT_EQ(box.cdc->defragment(fd, 64), -1);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
  EXPECT_EQ(readAll(target).size(), 0u);
  close(fd);
  std::remove(target.c_str());
}

// Defragment copies only live blocks, in record order, into a new file. Requests below 64 records
// become 64.
TEST(CDCDefragment, TheNewFileHoldsEveryLiveBlockRightAfterTheNewTable) {
  ScratchContainer box;
  const uint32_t modes[] = {CDC_RAW, CDC_COMPRESSED, CDC_ENCRYPTED, CDC_RAW, CDC_COMPRESSED};
  for (int i = 0; i < 5; ++i) {
    const Bytes data = sampleData(700 + 100 * i, 20 + i);
    CDCBlock b = makeBlock(indexed("b", i).c_str(), "k", modes[i], data);
    ASSERT_EQ(box.cdc->store(b), 0);
  }
  for (const char* gone : {"b1", "b3"}) {
    CDCBlock r = makeBlock(gone, "k", 0, {});
    ASSERT_EQ(box.cdc->remove(r), 0);
  }
  const std::string before = readAll(box.path);

  struct Case {
    uint32_t asked, records;
  } const cases[] = {{0, 64}, {100, 100}, {10, 64}};
  for (const Case& c : cases) {
    const std::string target = testing::scratchPath("defrag") + ".cdc";
    const int fd = platform::createFileExclusive(target, nullptr);
    ASSERT_EQ(box.cdc->defragment(fd, c.asked), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed with the copy
    EXPECT_EQ(readAll(box.path), before);

    const std::string image = readAll(target);
    ASSERT_EQ(u32At(image, kBlockCountAt), c.records);
    // With 64 records, data begins at 264 + 128 * 64 = 8456. With 100 records it begins at 13064.
    uint64_t next = 264 + 128 * uint64_t{c.records};
    const char* live[] = {"b0", "b2", "b4"};
    for (size_t i = 0; i < 3; ++i) {
      const size_t r = recordAt(i);
      EXPECT_EQ(field(image, r + 16, 64), padded(live[i], 64));
      EXPECT_EQ(u32At(image, r + kOffsetField), next);
      next += u32At(image, r + kStoredField);
    }
    // Only three records are filled, so the fourth has no length.
    EXPECT_EQ(u32At(image, recordAt(3) + kLengthField), 0u);
    // The file ends right after the last live block, so no removed bytes were copied.
    EXPECT_EQ(image.size(), next);

    ContainerPtr compact = ScratchContainer::open(target);
    ASSERT_TRUE(compact);
    EXPECT_EQ(compact->getUsedBlocks(), 3u);
    EXPECT_EQ(compact->getFragmentation(), 0.0f);
    for (int i : {0, 2, 4})
      EXPECT_EQ(loadBytes(*compact, indexed("b", i).c_str(), "k"),
                sampleData(700 + 100 * i, 20 + i));
    std::remove(target.c_str());
  }
}

// setKey refuses a null key (-24) and lengths 3 and 33 (-48). It also refuses a second call, and
// removeKey on a container without a key.
TEST(CDCSecure, KeysLockTheTableOnDiskAndOpenItAgain) {
  ScratchContainer box;
  const Bytes data = sampleData(300, 30);
  CDCBlock b = makeBlock("secret", "k", CDC_RAW, data);
  ASSERT_EQ(box.cdc->store(b), 0);
  const std::string plain = readAll(box.path);
  const uint8_t key[] = "open sesame";  // 11 bytes used

  EXPECT_EQ(box.cdc->setKey(nullptr, 8), -24);
  EXPECT_EQ(box.cdc->setKey(key, 3), -48);
  EXPECT_EQ(box.cdc->setKey(key, 33), -48);
  EXPECT_EQ(box.cdc->removeKey(), -48);  // not secure yet
  ASSERT_EQ(box.cdc->setKey(key, 11), 0);
  EXPECT_EQ(box.cdc->setKey(key, 11), -48);  // already secure

  const std::string locked = readAll(box.path);
  EXPECT_EQ(field(locked, 8, 16), padded("SecureCDC ", 16));
  EXPECT_EQ(field(locked, kKeyAt, 32), std::string(32, '\0'));
  // Only the record table is enciphered. The header's key field stays zero and the block data is
  // unchanged.
  EXPECT_NE(field(locked, 264, 64 * 128), field(plain, 264, 64 * 128));
  EXPECT_EQ(locked.substr(8456), plain.substr(8456));  // block data is not touched

  int code = 0;
  // A key too short to accept gives -24, while a wrong key of a valid length gives -72.
  EXPECT_FALSE(box.reopen(key, 3, &code));
  EXPECT_EQ(code, -24);
  EXPECT_FALSE(box.reopen(reinterpret_cast<const uint8_t*>("open sesamE"), 11, &code));
  EXPECT_EQ(code, -72);
  EXPECT_FALSE(box.reopen(reinterpret_cast<const uint8_t*>("open sesame!"), 12, &code));
  EXPECT_EQ(code, -72);
  // Keys are zero-filled to their full size, so trailing zero bytes make no difference.
  EXPECT_TRUE(
      box.reopen(reinterpret_cast<const uint8_t*>("open sesame\0\0"), 13));  // keys are zero-filled
  ContainerPtr unlocked = box.reopen(key, 11, &code);
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(loadBytes(*unlocked, "secret", "k"), data);

  ASSERT_EQ(unlocked->removeKey(), 0);
  const std::string reopened = readAll(box.path);
  std::string magic = padded("OpenCDC ", 16);
  // "SecureCDC " has a space at index 9. Writing "OpenCDC " and its zero covers only indexes 0 to
  // 8, so the space stays.
  magic[9] = ' ';  // only "OpenCDC " and its zero are written over "SecureCDC "
  EXPECT_EQ(field(reopened, 8, 16), magic);
  EXPECT_EQ(field(reopened, 264, 64 * 128), field(plain, 264, 64 * 128));
  ContainerPtr open = box.reopen();
  ASSERT_TRUE(open);
  EXPECT_EQ(loadBytes(*open, "secret", "k"), data);
}

// reseal is given the other version text, so the seal is consistent for it. Opening still fails
// with -72, while the same bytes sealed as this version open.
TEST(CDCSecure, AFileOfAnotherVersionDoesNotOpen) {
  ScratchContainer box;
  std::string image = readAll(box.path);
  image.replace(0, 8, std::string("CDCv1.2\0", 8));
  reseal(image, "CDCv1.2");  // consistent for a writer of that version
  writeAll(box.path, image);
  int code = 0;
  EXPECT_FALSE(box.reopen(nullptr, 0, &code));
  EXPECT_EQ(code, -72);
  reseal(image);  // the same bytes sealed as this version reads fine
  writeAll(box.path, image);
  EXPECT_TRUE(box.reopen(nullptr, 0, &code));
}

// Once read-only, every writing call returns -24 and the file stays byte-equal. Loading still
// works.
TEST(CDCReadOnly, EveryChangeIsRefused) {
  ScratchContainer box;
  const Bytes data = sampleData(64, 40);
  CDCBlock b = makeBlock("a", "k", CDC_RAW, data);
  ASSERT_EQ(box.cdc->store(b), 0);
  box.cdc->setReadOnly(true);
  const std::string before = readAll(box.path);
  CDCBlock other = makeBlock("b", "k", CDC_RAW, data);
  EXPECT_EQ(box.cdc->store(other), -24);
  CDCBlock removal = makeBlock("a", "k", 0, {});
  EXPECT_EQ(box.cdc->remove(removal), -24);
  EXPECT_EQ(box.cdc->setKey(reinterpret_cast<const uint8_t*>("abcd"), 4), -24);
  EXPECT_EQ(box.cdc->removeKey(), -24);
  EXPECT_EQ(box.cdc->writeHeader(-1), -24);
  EXPECT_EQ(readAll(box.path), before);
  EXPECT_EQ(loadBytes(*box.cdc, "a", "k"), data);
}

// printState writes one line per call to the kit's output with version, descriptor and flag, and
// the first call returns true.
TEST(CDCState, PrintStateShowsVersionDescriptorAndReadOnlyFlag) {
  testing::KitSession kit;
  ScratchContainer box;
  const int fd = box.cdc->getDescriptor();
  EXPECT_TRUE(box.cdc->printState());
  box.cdc->setReadOnly(true);
  box.cdc->printState();
  EXPECT_EQ(kit.text(), "Version: CDCv1.1 - File handler: " + std::to_string(fd) +
                            " - Read-only mode: 'no'\nVersion: CDCv1.1 - File handler: " +
                            std::to_string(fd) + " - Read-only mode: 'yes'\n");
}

// setCDCEntryKey takes 1 to 32 bytes and refuses null, zero length and 33 bytes. Under another key
// the block fails with -120 until resetCDCEntryKey.
TEST(CDCSettings, EncryptedBlocksLoadOnlyUnderTheEntryKeyTheyWereStoredWith) {
  ScratchContainer box;
  const Bytes data = sampleData(40, 50);
  CDCBlock b = makeBlock("e", "k", CDC_ENCRYPTED, data);
  ASSERT_EQ(box.cdc->store(b), 0);
  EXPECT_FALSE(setCDCEntryKey(nullptr, 4));
  EXPECT_FALSE(setCDCEntryKey("x", 0));
  EXPECT_FALSE(setCDCEntryKey("0123456789abcdef0123456789abcdef!", 33));
  ASSERT_TRUE(setCDCEntryKey("another entry key", 17));
  int code = 0;
  loadBytes(*box.cdc, "e", "k", &code);
  EXPECT_EQ(code, -120);
  resetCDCEntryKey();
  EXPECT_EQ(loadBytes(*box.cdc, "e", "k"), data);
  // The default entry key is 31 bytes long.
  EXPECT_EQ(std::string(kCDCDefaultEntryKey).size(), 31u);
}

}  // namespace
}  // namespace Halvex
