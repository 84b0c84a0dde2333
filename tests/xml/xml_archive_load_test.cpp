// XML documents loaded from files kept in archives: the archive and the path
// inside it in the report, and hostile or missing blocks refused with a code,
// one warning and no document left.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"
#include "support/archive_files.h"
#include "support/log_capture.h"
#include "xml/xml.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::contains;

// Builds one archive holding two loadable copies of a small level (one compressed), a truncated
// copy, binary bytes, a declaration with no root, and the level stored as kind "image".
struct ArchiveLoad : ::testing::Test {
  void SetUp() override {
    folder = testing::scratchPath("xml_archive");
    std::filesystem::create_directories(folder);
    // The first 30 bytes of this text end inside the level's opening tag, so the truncated block
    // cannot parse.
    const std::string level = "<?xml version=\"1.0\"?>\n<level w=\"3\"><row/></level>\n";
    // The binary block's string is built with an explicit length of 10, so its zero byte is kept.
    // The archive's id is kept in archive, and the tests require it to be positive.
    archive = testing::makeArchive(
        *kit.main()->getArchiveMgr(), folder + "/docs.cdc",
        {{"levels/one.xml", level},
         {"packed.xml", level, "file", CDC_COMPRESSED},
         {"truncated.xml", level.substr(0, 30)},
         {"binary.xml", std::string("\x00\x01\xff\xfe<level>", 10)},
         {"declaration.xml", "<?xml version=\"1.0\"?>\n<!-- no root -->\n"},
         {"image.xml", level, "image"}});
    xml = kit.main()->getXMLMgr();
  }
  void TearDown() override {
    // The archive is closed before its folder is removed.
    kit.main()->getArchiveMgr()->close(0);
    std::filesystem::remove_all(folder);
  }
  testing::KitSession kit;
  std::string folder;
  // Stays -1 unless SetUp stores a real id; each test asserts that it is positive.
  int archive = -1;
  XMLMgr* xml = nullptr;
};

TEST_F(ArchiveLoad, ADocumentKeepsItsArchiveAndPathAsSource) {
  ASSERT_GT(archive, 0);
  const auto id = static_cast<uint32_t>(archive);
  const String archiveName = kit.main()->getArchiveMgr()->get(id)->getName();
  for (const char* path : {"levels/one.xml", "packed.xml"}) {
    SCOPED_TRACE(path);
    // The path inside the archive is also used as the document's name.
    const int doc = xml->loadFromArchive(path, id, path);
    ASSERT_GT(doc, 0) << kit.text();
    XML* loaded = xml->get(doc);
    EXPECT_EQ(loaded->getSource(), archiveName);
    EXPECT_EQ(loaded->getSourceQualifier(), String(path));
    EXPECT_STREQ(loaded->getRoot()->Name(), "level");
    EXPECT_EQ(loaded->getRoot()->IntAttribute("w"), 3);
    // Cleared so that only the output of info is checked.
    kit.clear();
    loaded->info(0);
    // The source line joins the archive's name and the inner path as "name(path)".
    EXPECT_TRUE(contains(kit.text(), "Source '" + std::string(archiveName.c_str()) + "(" + path +
                                         ")'\n"))
        << kit.text();
  }
}

TEST_F(ArchiveLoad, HostileOrMissingBlocksLeaveNoDocument) {
  ASSERT_GT(archive, 0);
  const auto id = static_cast<uint32_t>(archive);
  // Past the limit: refused from its record, before anything is inflated.
  std::string huge(XMLMgr::kMaxArchivedDocumentBytes + 1, ' ');
  CDCBlock block;
  block.mode = CDC_COMPRESSED;
  block.data = reinterpret_cast<uint8_t*>(huge.data());
  // The record states a length one byte past kMaxArchivedDocumentBytes, so the size check fails on
  // the record alone.
  block.length = static_cast<uint32_t>(huge.size());
  std::strcpy(block.name, "huge.xml");
  std::strcpy(block.kind, "file");
  ASSERT_EQ(kit.main()->getArchiveMgr()->get(id)->getContainer()->store(block), 0);
  huge = std::string();
  struct Case {
    uint32_t archive;
    std::string path;
    int expected;
  };
  // id + 5 names no open archive. The other cases cover a missing block, a block of the wrong
  // kind, an empty path, a 64-character path, the oversized block and three malformed ones.
  const Case cases[] = {
      {id + 5, "levels/one.xml", XR_NO_ARCHIVE},
      {id, "missing.xml", XR_FILE_UNREADABLE},
      {id, "image.xml", XR_FILE_UNREADABLE},  // a block of another kind
      {id, "", XR_FILE_UNREADABLE},
      {id, std::string(64, 'p'), XR_FILE_UNREADABLE},
      {id, "huge.xml", XR_FILE_TOO_LARGE},
      {id, "truncated.xml", XR_MALFORMED},
      {id, "binary.xml", XR_MALFORMED},
      {id, "declaration.xml", XR_MALFORMED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kit.clear();
    EXPECT_EQ(xml->loadFromArchive("doc", c.archive, c.path.c_str()), c.expected);
    const std::string text = kit.text();
    // One warning line starts with '\n' and ends with '\n', so exactly two newlines mean exactly
    // one warning.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // one warning line
    EXPECT_TRUE(contains(text, "\n[XMLMgr] Warning: couldn't load XML 'doc' ")) << text;
    // A failed load registers no document.
    EXPECT_EQ(xml->getCount(), 0u);
  }
  kit.clear();
  xml->info(-1);
  // After all the refusals, the summary still reports that no element was opened.
  EXPECT_TRUE(contains(kit.text(), "Total elements opened: 0\n")) << kit.text();
}

}  // namespace
}  // namespace Halvex
