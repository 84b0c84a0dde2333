// Tool's utilities: files, date text, strings, XOR, xxHash32, CRC-32, base64.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/memory.h"
#include "support/log_capture.h"
#include "support/permissions.h"
#include "tool/tool.h"

namespace Halvex {
namespace {

using testing::scratchPath;

// True only when stat succeeds and the mode is a directory, so a missing path and a plain file
// both give false.
bool isDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
// Any entry that stat can reach counts, file or directory alike, so it shows that makeDirs made no
// file and that removeFiles left nothing behind.
bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}
// Writes one byte so the file exists. The temporary stream closes at the end of the statement,
// before the next check looks at the file.
void touch(const std::string& path) {
  std::ofstream(path) << "x";
}

// A scratch directory that exists for the test's lifetime.
class ScratchDirectory {
 public:
  // A failed mkdir is only a non-fatal expectation, so the test body still runs after it.
  explicit ScratchDirectory(const char* stem) : path_(scratchPath(stem)) {
    EXPECT_EQ(mkdir(path_.c_str(), 0755), 0);
  }
  // remove_all deletes the whole tree, so tests need not clean up what they make beneath the path.
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ToolFiles, MakeDirsCreatesEveryMissingLevelOfTheDirectoryPart) {
  const ScratchDirectory scratch("mkdirs");
  const std::string& root = scratch.path();
  // The last component is treated as a file name: a, b and c are made, and file.txt itself is
  // never created.
  EXPECT_TRUE(Tool::makeDirs((root + "/a/b/c/file.txt").c_str()));
  EXPECT_TRUE(isDirectory(root + "/a/b/c"));
  EXPECT_FALSE(exists(root + "/a/b/c/file.txt"));

  EXPECT_TRUE(Tool::makeDirs((root + "\\x\\y\\file").c_str()));  // backslashes are separators
  // The tail is built with backslashes after a root written with '/', and both kinds split the
  // path.
  EXPECT_TRUE(isDirectory(root + "/x/y"));
  EXPECT_TRUE(Tool::makeDirs((root + "/a/b/c/again.txt").c_str()));  // already there

  EXPECT_TRUE(Tool::makeDirs("file.txt"));  // no directory part: nothing to make
  EXPECT_FALSE(exists("file.txt"));
  // An empty path is an error, unlike a path with no directory part, which succeeds.
  EXPECT_FALSE(Tool::makeDirs(""));

  touch(root + "/plain");  // a file where a directory should go
  // Fails because "plain" is a file, so "sub" cannot be made beneath it.
  EXPECT_FALSE(Tool::makeDirs((root + "/plain/sub/file").c_str()));
}

TEST(ToolFiles, FileExistsOnlyForFiles) {
  const ScratchDirectory scratch("exists");
  const std::string& root = scratch.path();
  touch(root + "/f.txt");
  EXPECT_TRUE(Tool::fileExists((root + "/f.txt").c_str()));
  // A backslash is read as a separator here too, as with makeDirs.
  EXPECT_TRUE(Tool::fileExists((root + "\\f.txt").c_str()));
  // Only a file counts: the path exists, but it is a directory.
  EXPECT_FALSE(Tool::fileExists(root.c_str()));
  EXPECT_FALSE(Tool::fileExists((root + "/missing").c_str()));
  EXPECT_FALSE(Tool::fileExists(""));
}

TEST(ToolFiles, ExtensionsAreTheTextAfterTheLastDot) {
  struct Case {
    const char* path;
    bool got;
    const char* extension;
  } const cases[] = {
      {"archive.tar.cdc", true, "cdc"}, {"README", true, ""},     {"dir.d/file", true, "d/file"},
      {"trailing.", true, ""},          {"", false, "untouched"},
  };
  for (const Case& c : cases) {
    // Starts as "untouched", so the empty-path case shows that a failing call leaves the output
    // alone. "README" shows that no dot gives true with an empty extension, and "dir.d/file" shows
    // that the last dot wins even inside a directory name.
    String extension = "untouched";
    EXPECT_EQ(Tool::getExtension(c.path, extension), c.got) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }

  // Matching is exact and case-sensitive: "x.CDC" and "x.cdcx" fail, a bare "cdc" with no dot
  // fails, and an empty extension never matches.
  struct Match {
    const char* path;
    const char* extension;
    bool has;
  } const matches[] = {
      {"x.cdc", "cdc", true},   {"x.CDC", "cdc", false}, {"x.cdcx", "cdc", false},
      {"a.b.cdc", "cdc", true}, {"cdc", "cdc", false},   {"x.cdc", "", false},
      {"", "cdc", false},
  };
  for (const Match& m : matches)
    EXPECT_EQ(Tool::hasExtension(m.path, m.extension), m.has) << m.path;
}

TEST(ToolFiles, RemoveFilesDeletesOneFileOrEveryMatchOfAPattern) {
  Main::Instance();  // SDL's allocations go through the kit from here on
  const ScratchDirectory scratch("remove");
  const std::string& root = scratch.path();
  // '?' stands for one character, so ?.log takes a.log and b.log but not ab.log, which needs '*'.
  for (const char* name : {"a.log", "b.log", "c.txt", "ab.log"}) touch(root + "/" + name);

  EXPECT_TRUE(Tool::removeFiles((root + "/?.log").c_str()));
  EXPECT_FALSE(exists(root + "/a.log"));
  EXPECT_FALSE(exists(root + "/b.log"));
  EXPECT_TRUE(exists(root + "/ab.log"));
  EXPECT_TRUE(Tool::removeFiles((root + "/*.log").c_str()));
  EXPECT_FALSE(exists(root + "/ab.log"));
  EXPECT_TRUE(exists(root + "/c.txt"));

  EXPECT_TRUE(Tool::removeFiles((root + "/*.log").c_str()));  // no match left
  EXPECT_TRUE(Tool::removeFiles((root + "\\c.txt").c_str()));
  EXPECT_FALSE(exists(root + "/c.txt"));
  // An empty pattern is refused, unlike a pattern that matches nothing.
  EXPECT_FALSE(Tool::removeFiles(""));

  // A directory that is not empty cannot go: the whole call reports it.
  ASSERT_EQ(mkdir((root + "/full.log").c_str(), 0755), 0);
  touch(root + "/full.log/inner");
  touch(root + "/d.log");
  EXPECT_FALSE(Tool::removeFiles((root + "/*.log").c_str()));
  // The other matches still go: d.log is removed even though the call reports false because of
  // full.log.
  EXPECT_FALSE(exists(root + "/d.log"));
  // Naming the non-empty directory directly also gives false.
  EXPECT_FALSE(Tool::removeFiles((root + "/full.log").c_str()));
  Main::Terminate();
}

// True means no matching file can remain: a folder that cannot be listed may
// still hold some, one that does not exist holds none.
TEST(ToolFiles, RemoveFilesIsFalseWhenMatchesMayRemain) {
  Main::Instance();
  const ScratchDirectory scratch("unlisted");
  const std::string locked = scratch.path() + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  touch(locked + "/a.log");
  ASSERT_EQ(chmod(locked.c_str(), 0300), 0);  // may be entered and written, not read
  {
    testing::PermissionsEnforced enforced;  // binds root too, on this thread
    if (!enforced.binding()) GTEST_SKIP() << "permissions cannot be made to bind this thread";
    // The folder cannot be listed, so a.log may remain and the call must say false.
    EXPECT_FALSE(Tool::removeFiles((locked + "/*.log").c_str()));
  }
  // Gives back read permission so the file can be checked and the scratch tree removed.
  chmod(locked.c_str(), 0755);
  EXPECT_TRUE(exists(locked + "/a.log"));
  EXPECT_TRUE(Tool::removeFiles((locked + "/*.log").c_str()));
  EXPECT_FALSE(exists(locked + "/a.log"));

  // A folder that does not exist holds no matches, so both a pattern and a plain name inside it
  // give true.
  EXPECT_TRUE(Tool::removeFiles((scratch.path() + "/missing/*.log").c_str()));
  EXPECT_TRUE(Tool::removeFiles((scratch.path() + "/missing.log").c_str()));
  Main::Terminate();
}

TEST(ToolText, DateTimeHasTheAsctimeForm) {
  String text;
  EXPECT_TRUE(Tool::getDateTime(text));
  // Matches asctime's layout without its newline: weekday, month, a day padded with a space,
  // hh:mm:ss, and a four-digit year. The seconds field accepts a leading 6, so a leap second also
  // matches.
  EXPECT_TRUE(std::regex_match(
      text.c_str(),
      std::regex(
          "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
      << text;
}

TEST(ToolText, ToUpperAndCopyString) {
  String text = "Mixed case 123 ok!";
  // Only letters change; digits, spaces and '!' stay as they are.
  EXPECT_TRUE(Tool::toUpper(text));
  EXPECT_EQ(text, "MIXED CASE 123 OK!");

  // With size 4, "abcdef" becomes "abc" plus a terminator and the last two bytes stay '#'. With
  // size 6, "abc" has the rest filled with zeros. "abcdef" is cut to five characters and still
  // returns true. An empty source gives false and writes nothing.
  struct Case {
    const char* source;
    size_t size;
    bool ok;
    std::vector<char> expected;  // the whole destination afterwards
  } const cases[] = {
      {"abcdef", 4, true, {'a', 'b', 'c', '\0', '#', '#'}},
      {"abc", 6, true, {'a', 'b', 'c', '\0', '\0', '\0'}},
      {"abcde", 6, true, {'a', 'b', 'c', 'd', 'e', '\0'}},
      {"abcdef", 6, true, {'a', 'b', 'c', 'd', 'e', '\0'}},
      {"", 6, false, {'#', '#', '#', '#', '#', '#'}},
  };
  for (const Case& c : cases) {
    // Pre-filled with '#', so every byte the call writes shows up in the comparison.
    std::vector<char> destination(6, '#');
    EXPECT_EQ(Tool::copyString(destination.data(), c.source, c.size), c.ok) << c.source;
    EXPECT_EQ(destination, c.expected) << c.source << " into " << c.size;
  }
}

TEST(ToolBuffers, XorMatchesTheByteWiseResultAtEveryLengthAndAlignment) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(300);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  // Offsets 0 to 3 start the range at each alignment of a 4-byte word. Counts step by one up to
  // 140, then by 37: at offset 0 that gives 177, 214, 251 and 288, and 325 would pass the end.
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t count = 0; count + offset <= data.size(); count += (count < 140 ? 1 : 37)) {
      std::vector<uint8_t> actual = data;
      std::vector<uint8_t> expected = data;
      // Bytes outside [offset, offset+count) are left unchanged, so comparing the whole vector
      // also catches writes past either end.
      for (size_t i = 0; i < count; ++i) expected[offset + i] ^= 0xA5;
      EXPECT_EQ(Tool::xorBuffer(actual.data() + offset, count, 0xA5), 0);
      ASSERT_EQ(actual, expected) << "offset " << offset << " count " << count;
    }
  }
}

TEST(ToolChecksums, Hash32GivesThePublishedValues) {
  struct Case {
    const char* text;
    uint32_t seed;
    uint32_t digest;
  } const cases[] = {
      {"", 0, 0x02CC5D05u},
      {"abc", 0, 0x32D153FFu},
      {"Nobody inspects the spammish repetition", 0, 0xE2293B2Fu},
  };
  // strlen leaves out the terminator, so "" hashes zero bytes with seed 0.
  for (const Case& c : cases)
    EXPECT_EQ(Tool::hash32(c.text, std::strlen(c.text), c.seed), c.digest) << c.text;
}

TEST(ToolChecksums, StreamsGiveTheOneShotDigestWhateverTheSlicing) {
  std::vector<uint8_t> data(1000);
  std::mt19937 random(3);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  const uint32_t expected = Tool::hash32(data.data(), data.size(), 99);
  // xxHash32 consumes 16-byte stripes, so the slices cover single bytes, an odd size, exactly one
  // stripe, one byte past it, everything but the last byte, and the whole input.
  for (size_t slice : {1u, 3u, 16u, 17u, 999u, 1000u}) {
    HashStream* stream = Tool::hashCreate(99);
    ASSERT_NE(stream, nullptr);
    for (size_t at = 0; at < data.size(); at += slice)
      EXPECT_EQ(Tool::hashUpdate(stream, data.data() + at, std::min(slice, data.size() - at)), 0);
    EXPECT_EQ(Tool::hashDigest(stream), expected) << "slice " << slice;
    EXPECT_EQ(Tool::hashDestroy(stream), 0);
  }
  // A null stream gives a nonzero result.
  EXPECT_NE(Tool::hashUpdate(nullptr, data.data(), 1), 0);
}

TEST(ToolChecksums, StreamStatesComeFromTheKitAllocator) {
  // Tracking is set back to 0 before the checks, so a failing expectation still leaves it off for
  // later tests.
  memSetTrackingLevel(2);
  const MemCategoryStats before = memGetCategoryStats(MC_HASH);
  HashStream* stream = Tool::hashCreate(0);
  const MemCategoryStats after = memGetCategoryStats(MC_HASH);
  Tool::hashDestroy(stream);
  memSetTrackingLevel(0);
  // Creating one stream makes exactly one allocation in the MC_HASH category.
  EXPECT_EQ(after.allocations, before.allocations + 1);
}

TEST(ToolChecksums, Crc32GivesThePublishedValuesAndContinues) {
  Tool tool;
  EXPECT_EQ(tool.crc32("", 0), 0u);
  EXPECT_EQ(tool.crc32("123456789", 9), 0xCBF43926u);
  const char* fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(tool.crc32(fox, std::strlen(fox)), 0x414FA339u);
  // Passing the CRC of the first 10 bytes as the third argument continues it, so the two parts
  // give the whole-string value.
  EXPECT_EQ(tool.crc32(fox + 10, std::strlen(fox) - 10, tool.crc32(fox, 10)), 0x414FA339u);
}

TEST(ToolChecksums, Base64RoundTripsThePublishedVectors) {
  Tool tool;
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    // Both outputs start with stale content ("stale" and {1, 2}), so the checks show that encoding
    // and decoding replace it rather than append.
    String text = "stale";
    EXPECT_TRUE(tool.base64Encode(plain, std::strlen(plain), text));
    EXPECT_EQ(text, encoded);
    Vector<uint8_t> bytes = {1, 2};
    EXPECT_TRUE(tool.base64Decode(encoded, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
  }
  // 00 FB FF splits into the 6-bit groups 0, 15, 47 and 63, which encode as "APv/". The two
  // remaining bytes 3E 80 give "PoA" plus one '='.
  const uint8_t all[] = {0x00, 0xFB, 0xFF, 0x3E, 0x80};
  String text;
  tool.base64Encode(all, sizeof all, text);
  EXPECT_EQ(text, "APv/PoA=");

  // These are a length not a multiple of four, too much padding, a character outside the alphabet,
  // leading padding, padding mid-text and a space. Each must fail and leave the output empty.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zg=", "Zg==Zg==", "Zm 9"}) {
    Vector<uint8_t> bytes = {1};
    EXPECT_FALSE(tool.base64Decode(bad, bytes)) << bad;
    EXPECT_TRUE(bytes.empty()) << bad;
  }

  // A length no string can hold is refused, not thrown (the text would be
  // made room for before a byte is read).
  for (const size_t huge : {size_t{1} << 61, SIZE_MAX / 2, SIZE_MAX}) {
    // Starts as "stale" so the check below shows that a refusal empties the output.
    String out = "stale";
    EXPECT_FALSE(tool.base64Encode(all, huge, out)) << huge;
    EXPECT_TRUE(out.empty()) << huge;
  }
}

}  // namespace
}  // namespace Halvex
