// Outline fonts from hostile bytes: cut short, damaged, or claiming more than
// they hold, from memory and from files. Each is refused with one message and
// leaves no font behind; damaged glyph outlines inside an otherwise sound file
// draw without harm. The inputs the font fuzzer once failed on are replayed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "image_fixtures.h"
#include "outline_font_fixture.h"

namespace Halvex {
namespace {

// Reads the whole file as raw bytes; binary mode keeps the stream from translating newlines, which
// would change offsets inside a font.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads the big-endian 32-bit value at `at`, the byte order of every sfnt field; bytes 00 01 00 00
// give 0x00010000. The caller must keep at + 4 within `b`.
uint32_t be32(const std::string& b, std::size_t at) {
  return uint32_t{static_cast<unsigned char>(b[at])} << 24 |
         uint32_t{static_cast<unsigned char>(b[at + 1])} << 16 |
         uint32_t{static_cast<unsigned char>(b[at + 2])} << 8 | static_cast<unsigned char>(b[at + 3]);
}

// Overwrites four bytes in place without growing `b`, so the string must already reach at + 4.
// This is why `collection` is lengthened before each call.
void putBe32(std::string& b, std::size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// The offset and length of a table of the sfnt in `b`.
std::pair<uint32_t, uint32_t> table(const std::string& b, const char* tag) {
  // numTables is the big-endian 16-bit field at offset 4. Table records start at 12 and are 16
  // bytes each (tag, checksum, offset, length), so record k's offset is at +8 and its length at
  // +12.
  const int count = static_cast<unsigned char>(b[4]) << 8 | static_cast<unsigned char>(b[5]);
  for (int k = 0; k < count; ++k) {
    const std::size_t record = 12 + 16 * static_cast<std::size_t>(k);
    if (b.compare(record, 4, tag) == 0) return {be32(b, record + 8), be32(b, record + 12)};
  }
  // An absent tag gives {0, 0}, which the caller's length assertion then rejects.
  return {0, 0};
}

// Counts FontMgr lines, each of which starts after a newline. Searching again from at + 1 finds
// the next one instead of the same match: "\n[FontMgr] A\n\n[FontMgr] B" counts 2.
int messages(const std::string& log) {
  int count = 0;
  for (std::size_t at = log.find("\n[FontMgr] "); at != std::string::npos;
       at = log.find("\n[FontMgr] ", at + 1)) {
    ++count;
  }
  return count;
}

class HostileFontTest : public ::testing::Test {
 protected:
  FontMgr* fonts() { return kit.main()->getFontMgr(); }
  testing::ScreenSession kit{64, 32};
  const std::string sans = readBytes(testing::kDejaVuSans);
};

TEST_F(HostileFontTest, CutShortDamagedAndSizeClaimingFilesAreRefusedOnce) {
  ASSERT_GT(sans.size(), 100000u);
  std::string claimsTable = sans;
  // Offset 24 is the first record (at 12) plus 12, its length field. 0x7FFFFFF0 is just under 2
  // GiB.
  putBe32(claimsTable, 12 + 12, 0x7FFFFFF0);  // the first table's length
  std::string claimsTables = sans.substr(0, 64);
  // Bytes 4 and 5 are numTables. 65535 records would need 12 + 16 * 65535 bytes, far more than the
  // 64 kept.
  claimsTables[4] = claimsTables[5] = '\xFF';  // 65535 tables
  std::string noTables = sans.substr(0, 64);
  noTables[4] = noTables[5] = 0;
  std::string garbage(4096, '\0');
  // A fixed seed makes the random bytes, and so the expected outcome, the same on every run.
  std::mt19937 random(7);
  for (char& c : garbage) c = static_cast<char>(random());
  // A collection header: 'ttcf', a zero version, the face count 1 at offset 8, then the first
  // face's offset at 12. The 32 zero bytes bring it to 48 bytes in all.
  std::string collection = "ttcf" + std::string(8, '\0');
  putBe32(collection, 8, 1);
  collection += std::string(4, '\0');
  putBe32(collection, 12, 0x7FFFFFF0);  // the first face's directory far beyond the end
  collection += std::string(32, '\0');

  struct Case {
    const char* what;
    std::string bytes;
    int code;
    const char* why;
  };
  // Every damaged case expects -236 except the 28-byte one, which is refused as too short with
  // -492.
  const Case cases[] = {
      {"cut in half", sans.substr(0, sans.size() / 2), -236, "cut short, or a table claims more"},
      {"cut inside the table directory", sans.substr(0, 60), -236, "(cut short)"},
      {"a table claiming 2 GiB", claimsTable, -236, "a table claims more than the file holds"},
      {"a directory of 65535 tables", claimsTables, -236, "(cut short)"},
      {"a collection pointing past its end", collection, -236, "(cut short)"},
      {"no tables", noTables, -236, "(it has no tables)"},
      {"random bytes", garbage, -236, "(not a TrueType or OpenType font, or damaged)"},
      {"28 bytes", sans.substr(0, 28), -492, "(too short to hold a font)"},
  };
  const std::string path = testing::scratchPath("hostile") + ".ttf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the captured log, so the message count covers only this load.
    kit.clear();
    EXPECT_EQ(fonts()->loadFromMemory(c.bytes.data(), c.bytes.size(), 16, "memory"), c.code);
    EXPECT_EQ(messages(kit.text()), 1) << kit.text();
    EXPECT_TRUE(testing::contains(kit.text(), "\n[FontMgr] Error: font buffer format is not supported "))
        << kit.text();
    EXPECT_TRUE(testing::contains(kit.text(), c.why)) << kit.text();

    // The same bytes go through the file loader, which must give the same code and name the path
    // in its single message.
    std::ofstream(path, std::ios::binary) << c.bytes;
    kit.clear();
    EXPECT_EQ(fonts()->loadFromFile(String(path.c_str()), 16, "file"), c.code);
    EXPECT_EQ(messages(kit.text()), 1) << kit.text();
    EXPECT_TRUE(testing::contains(kit.text(), "\n[FontMgr] Error: font file '" + path +
                                                  "' format is not supported ("))
        << kit.text();
    // Neither refusal may leave a font registered.
    EXPECT_EQ(fonts()->getCount(), 0u);
  }
  std::remove(path.c_str());
}

TEST_F(HostileFontTest, UnreadablePathsAndSizesAreRefused) {
  struct Case {
    const char* what;
    std::string path;
    int pixels;
    int code;
    const char* message;
  };
  const std::string missing = testing::scratchPath("missing") + ".ttf";
  // An unreadable path (missing file or directory) gives -246. A size outside 1 to 1024 gives
  // -248, even with a sound font file.
  const Case cases[] = {
      {"a missing file", missing, 16, -246, "\n[FontMgr] Warning: couldn't read font file '"},
      {"a directory", "/tmp", 16, -246, "\n[FontMgr] Warning: couldn't read font file '/tmp' ("},
      {"size 0", testing::kDejaVuSans, 0, -248,
       "\n[FontMgr] Warning: font size 0 is outside 1 to 1024 pixels.\n"},
      {"size 1025", testing::kDejaVuSans, 1025, -248,
       "\n[FontMgr] Warning: font size 1025 is outside 1 to 1024 pixels.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit.clear();
    EXPECT_EQ(fonts()->loadFromFile(String(c.path.c_str()), c.pixels, "font"), c.code);
    EXPECT_EQ(messages(kit.text()), 1) << kit.text();
    EXPECT_TRUE(testing::contains(kit.text(), c.message)) << kit.text();
    EXPECT_EQ(fonts()->getCount(), 0u);
  }
  kit.clear();
  // A null buffer is refused like a buffer too short to hold a font.
  EXPECT_EQ(fonts()->loadFromMemory(nullptr, 100, 16, "null"), -492);
  EXPECT_EQ(messages(kit.text()), 1);
}

TEST_F(HostileFontTest, AFailedLoadKeepsTheFaceAFontHad) {
  const int id = fonts()->loadFromMemory(sans.data(), sans.size(), 16, "sans");
  ASSERT_GT(id, 0);
  Font* font = fonts()->get(id);
  // The width is taken before the failed reload, so the comparison shows the old face still
  // measures and draws.
  const int width = font->getTextWidth("keeps");
  const std::string cut = sans.substr(0, 1000);
  EXPECT_EQ(font->loadOutlineFromMemory(cut.data(), cut.size(), 16), -236);
  EXPECT_TRUE(font->isOutline());
  EXPECT_EQ(font->getTextWidth("keeps"), width);
  EXPECT_EQ(font->drawText("keeps", false, 0), 0);
}

TEST_F(HostileFontTest, DamagedGlyphOutlinesDrawWithoutHarm) {
  std::string damaged = sans;
  // Only the glyf table's bytes are damaged, every seventh one. The table directory and other
  // tables stay sound, so the load itself must succeed.
  const auto [offset, length] = table(damaged, "glyf");
  ASSERT_GT(length, 10000u);
  std::mt19937 random(11);
  for (uint32_t k = 0; k < length; k += 7) damaged[offset + k] = static_cast<char>(random());
  const int id = fonts()->loadFromMemory(damaged.data(), damaged.size(), 48, "damaged");
  ASSERT_GT(id, 0) << kit.text();
  Font* font = fonts()->get(id);
  std::string text;
  // All printable ASCII from '!' to '~', then é, € and Ж in UTF-8, so many damaged outlines get
  // rasterised.
  for (char c = '!'; c <= '~'; ++c) text += c;
  text += "\xC3\xA9\xE2\x82\xAC\xD0\x96";
  EXPECT_EQ(font->drawText(text, true, 3), 0);
  EXPECT_GE(font->getTextWidth(text), 0);
  // No glyph grows beyond what a glyph of this size can honestly need.
  const GlyphAtlasStats stats = font->getAtlasStats();
  EXPECT_LE(stats.width, 2048);
  Vector<TextRow> rows;
  EXPECT_GT(font->wrapText(text, 100, rows), 0);
}

// The fuzzer's seeds (small subsets of the test fonts) load and draw; inputs
// that once failed the font fuzzer (scripts/fuzz_fonts.sh), kept under
// fuzz_fonts/, load or are refused, draw and close like any other bytes.
TEST_F(HostileFontTest, FuzzerSeedsAndKeptFindingsLoadDrawAndClose) {
  // Only the seed folder counts toward `seeds`, and each seed must load. A folder that cannot be
  // opened is skipped.
  int seeds = 0;
  for (const char* folder : {"fuzz_font_seeds", "fuzz_fonts"}) {
    const std::string path = std::string(HALVEX_GFX_TEST_DIR) + "/" + folder;
    DIR* dir = opendir(path.c_str());
    if (!dir) continue;
    const bool seed = std::strcmp(folder, "fuzz_font_seeds") == 0;
    while (dirent* entry = readdir(dir)) {
      // Skips "." and ".." and any hidden file.
      if (entry->d_name[0] == '.') continue;
      SCOPED_TRACE(entry->d_name);
      const std::string bytes = readBytes(path + "/" + entry->d_name);
      const int id = fonts()->loadFromMemory(bytes.data(), bytes.size(), 24, entry->d_name);
      if (seed) {
        EXPECT_GT(id, 0) << kit.text();
        ++seeds;
      }
      // Kept findings may be refused. Only fonts that load are drawn and then closed, which is why
      // no font is left at the end.
      if (id > 0) {
        EXPECT_EQ(fonts()->get(id)->drawText("Halvex \xC3\xA9\xE2\x82\xAC", true, 2), 0);
        fonts()->close(id);
      }
    }
    closedir(dir);
  }
  EXPECT_GE(seeds, 4);
  EXPECT_EQ(fonts()->getCount(), 0u);
}

}  // namespace
}  // namespace Halvex
