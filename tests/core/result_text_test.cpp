// Result codes: every named code has a text of its own subsystem, shared
// values list every meaning, and the names are the values the calls return.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "halvex.h"
#include "result_codes_doc.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::contains;

// Every subsystem the tests expect to be documented; its size must equal documentedSubsystems.
constexpr Subsystem kAllSubsystems[] = {
    Subsystem::Log,    Subsystem::Config,  Subsystem::Timer,      Subsystem::Archive,
    Subsystem::CDC,    Subsystem::XML,     Subsystem::Audio,      Subsystem::Image,
    Subsystem::Cursor, Subsystem::Tile,    Subsystem::Sprite,     Subsystem::Font,
    Subsystem::GUI,    Subsystem::Console, Subsystem::TileEngine, Subsystem::Net,
    Subsystem::Input,
};

// A value no call of the kit returns.
constexpr int kUnused = -987654;

// Returns a std::string so that texts compare by content in the EXPECT_EQ and EXPECT_NE checks.
std::string textOf(Subsystem s, int code) {
  return resultText(s, code);
}

TEST(ResultText, EveryNamedCodeHasItsOwnTextBeginningWithItsSubsystem) {
  // The text for an unused value is the reference: no named code may produce it.
  const std::string unknown = textOf(Subsystem::Log, kUnused);
  std::set<std::string> names;
  for (const ResultCode& code : resultCodes()) {
    SCOPED_TRACE(code.name);
    EXPECT_LT(code.value, 0);
    // insert returns false as second when the name was already seen.
    EXPECT_TRUE(names.insert(code.name).second) << "named twice";
    ASSERT_NE(code.meaning, nullptr);
    EXPECT_FALSE(std::string(code.meaning).empty());
    const std::string text = textOf(code.subsystem, code.value);
    EXPECT_NE(text, unknown);
    // rfind at position 0 is a prefix check: the text must start with the subsystem's name
    // followed by ": ".
    EXPECT_EQ(text.rfind(std::string(subsystemName(code.subsystem)) + ": ", 0), 0u) << text;
    EXPECT_TRUE(contains(text, code.meaning)) << text;
  }
  // Every subsystem has named codes.
  for (Subsystem s : kAllSubsystems) {
    bool named = false;
    for (const ResultCode& code : resultCodes()) named = named || code.subsystem == s;
    EXPECT_TRUE(named) << subsystemName(s);
  }
}

TEST(ResultText, AValueSharedWithinASubsystemListsEveryMeaningAfterItsCall) {
  std::map<std::pair<Subsystem, int>, int> sharers;
  // Counts the names per (subsystem, value) pair. A text must say "one of several failures"
  // exactly when more than one name shares that pair.
  for (const ResultCode& code : resultCodes()) ++sharers[{code.subsystem, code.value}];
  for (const ResultCode& code : resultCodes()) {
    SCOPED_TRACE(code.name);
    const bool several =
        contains(textOf(code.subsystem, code.value), "one of several failures, by call: ");
    const bool shared = sharers[std::make_pair(code.subsystem, code.value)] > 1;
    EXPECT_EQ(several, shared);
  }
  // -246 in the image manager carries the five meanings the introduction lists, each introduced by
  // its call.
  const std::string busy = textOf(Subsystem::Image, -246);
  for (const char* meaning :
       {"create: another image has the name", "setName: a child, or a parent with children",
        "loadFromMemory: no stream", "loadFromFile, loadFromArchive: the file or block",
        "renderEx onto a screen: no texture"}) {
    EXPECT_TRUE(contains(busy, meaning)) << meaning;
  }
}

TEST(ResultText, RepeatedValuesAcrossSubsystemsGiveEachSubsystemsText) {
  for (const ResultCode& a : resultCodes()) {
    for (const ResultCode& b : resultCodes()) {
      // Only the same value in different subsystems is compared; those texts must differ.
      if (a.subsystem == b.subsystem || a.value != b.value) continue;
      EXPECT_NE(textOf(a.subsystem, a.value), textOf(b.subsystem, b.value))
          << a.name << " / " << b.name;
    }
  }
  struct Case {
    Subsystem subsystem;
    int code;
    const char* expected;
  };
  // Exact texts. A value shared within a subsystem lists each call with its meaning, separated by
  // "; ", while a single meaning is written plainly.
  const Case cases[] = {
      {Subsystem::Audio, -511, "Audio: create, setName, loading, share: empty name"},
      {Subsystem::Cursor, -511, "Cursor: create, setName: empty name"},
      {Subsystem::Log, -1,
       "Log: one of several failures, by call: LogMgr create, setName: empty name; "
       "Log setMode: the log was never set up"},
      {Subsystem::Net, -1,
       "Network: one of several failures, by call: startServer, startClient: the role is "
       "already running; close: neither role was started"},
      {Subsystem::Archive, -24,
       "Archive: defragment: the archive is read-only, or a seek or write of the copy failed"},
      {Subsystem::XML, -246, "XML: setName: another document has the name"},
      {Subsystem::TileEngine, -1240,
       "Tile engine: load: not well-formed XML or JSON, or not the root element or object expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.subsystem, c.code), c.expected);
}

TEST(ResultText, PassedOnImageCodesFailuresAndNonFailuresHaveClearTexts) {
  // A cursor, tile, sprite, font or tile engine passes the image manager's codes on.
  for (Subsystem s : {Subsystem::Cursor, Subsystem::Tile, Subsystem::Sprite, Subsystem::Font,
                      Subsystem::TileEngine}) {
    // A value absent from these subsystems' own tables falls back to the image manager's text.
    EXPECT_EQ(textOf(s, IR_NOT_ATTACHED), textOf(Subsystem::Image, IR_NOT_ATTACHED))
        << subsystemName(s);
  }
  // Their own meaning of a shared value wins.
  EXPECT_EQ(textOf(Subsystem::Tile, -246),
            "Tile: one of several failures, by call: setImage: the tile has an image already; "
            "render: no such cell");
  // A font strip of the wrong glyph count gives minus the changes found.
  EXPECT_TRUE(contains(textOf(Subsystem::Font, -188), "not 94 glyphs"));
  const std::string unknown = textOf(Subsystem::Archive, kUnused);
  EXPECT_TRUE(contains(unknown, "unknown result code"));
  EXPECT_EQ(textOf(Subsystem::Image, kUnused), unknown);
  // Subsystem values outside the enumeration, 99 and -1, give the same unknown text as an unused
  // code.
  EXPECT_EQ(textOf(static_cast<Subsystem>(99), -1), unknown);
  EXPECT_EQ(textOf(static_cast<Subsystem>(-1), -1), unknown);
  // Zero, small positives and an id-sized positive all read as "no failure", which differs from
  // the unknown text.
  for (int code : {0, 1, 0x10000000}) {
    const std::string text = textOf(Subsystem::Image, code);
    EXPECT_TRUE(contains(text, "no failure")) << code;
    EXPECT_NE(text, unknown);
  }
  EXPECT_STREQ(subsystemName(Subsystem::TileEngine), "Tile engine");
}

// The names are what the calls return: real calls made to fail.
TEST(ResultCodes, NamesAreTheValuesFailingCallsReturn) {
  // Each call below is made to fail on purpose, and its return is compared with the named
  // constant.
  testing::KitSession kit(LL_OFF);
  Main& main = *kit.main();

  LogMgr& logs = *main.getLogMgr();
  EXPECT_EQ(logs.create("", 0), LR_EMPTY_NAME);
  const int logId = logs.create("scratch", 0);
  ASSERT_GT(logId, 0);
  // A log that was created but never set up refuses setMode with LR_NOT_SET_UP.
  EXPECT_EQ(logs.get(logId)->setMode(LM_STDOUT, ""), LR_NOT_SET_UP);

  EXPECT_EQ(main.getConfigMgr()->setName(0x4FFFFFF, "nowhere"), CFR_NOT_FOUND);

  ArchiveMgr& archives = *main.getArchiveMgr();
  EXPECT_EQ(archives.create("", 0), AR_EMPTY_NAME);
  const std::string root = testing::scratchPath("result_codes");
  EXPECT_EQ(archives.open((root + "/missing").c_str()), AR_NO_FILE);
  const int archiveId = archives.create((root + "/pack").c_str(), 0);
  ASSERT_GT(archiveId, 0);
  // The container belongs to the newly created pack, so the lookups below find nothing in it.
  ArchiveCDC& container = *archives.get(static_cast<uint32_t>(archiveId))->getContainer();
  CDCBlock block;
  // A default-constructed block has an empty name. Once named, it is still absent for both find
  // and load, and store refuses it because it carries no data.
  EXPECT_EQ(container.find(block), CDR_FIND_EMPTY_NAME);
  std::snprintf(block.name, sizeof block.name, "absent");
  std::snprintf(block.kind, sizeof block.kind, "file");
  EXPECT_EQ(container.find(block), CDR_FIND_NOT_FOUND);
  EXPECT_EQ(container.load(block), CDR_LOAD_NOT_FOUND);
  EXPECT_EQ(container.store(block), CDR_STORE_REFUSED);  // no data

  EXPECT_EQ(main.getXMLMgr()->setName(0x7FFFFFF, "x"), XR_RENAME_NOT_FOUND);

  ImageMgr& images = *main.getImageMgr();
  // A name beginning with "#" is reserved, and version 9 in place of 10 is a bad version.
  EXPECT_EQ(images.create("#logo", 10), IR_RESERVED_NAME);
  EXPECT_EQ(images.create("logo", 9), IR_BAD_VERSION);
  const char bytes[32] = {'B', 'M'};
  // 32 bytes beginning with "BM" are too short to load.
  EXPECT_EQ(images.loadFromMemory(bytes, sizeof bytes, "tiny"), IR_TOO_SHORT);
  EXPECT_EQ(images.loadFromFile((root + "/no-such.png").c_str()), IR_FILE_UNREADABLE);
  EXPECT_EQ(images.loadFromArchive(0x2FFFFFF, "a.png"), IR_NO_ARCHIVE);
  const int blank = images.create("blank", 10);
  ASSERT_GT(blank, 0);
  EXPECT_EQ(images.create("blank", 10), IR_NAME_IN_USE);
  // "blank" was created without a surface, so clone and setColorKey both fail with IR_NO_SURFACE.
  EXPECT_EQ(images.clone(blank, "copy"), IR_NO_SURFACE);
  EXPECT_EQ(images.get(blank)->setColorKey(1, 2, 3), IR_NO_SURFACE);
  EXPECT_EQ(images.get(blank)->renderEx(0.0, nullptr, 0, 0x7000000, nullptr, nullptr),
            IR_BAD_TARGET);

  EXPECT_EQ(main.getCursorMgr()->setName(0x12000000, "Arrow"), CUR_RENAME_NO_IMAGE);
  TileMgr& tiles = *main.getTileMgr();
  const int tile = tiles.create("grass", 10);
  ASSERT_GT(tile, 0);
  EXPECT_EQ(tiles.get(tile)->render(0), TLR_NO_IMAGE);
  // The tile has no image to render, and an image without a surface cannot be attached to it.
  EXPECT_EQ(tiles.get(tile)->setImage(blank), TLR_IMAGE_EMPTY);
  SpriteMgr& sprites = *main.getSpriteMgr();
  const int sprite = sprites.create("hero", 10);
  ASSERT_GT(sprite, 0);
  EXPECT_EQ(sprites.create("hero", 10), SPR_NAME_IN_USE);
  EXPECT_EQ(sprites.get(sprite)->render(0), SPR_NO_SHEET);
  FontMgr& fonts = *main.getFontMgr();
  const int font = fonts.create("plain", 10);
  ASSERT_GT(font, 0);
  EXPECT_EQ(fonts.get(font)->getTextWidth("abc"), FNR_NO_IMAGE);
  EXPECT_EQ(fonts.get(font)->loadFromImage(0x10FFFFFF, 1), FNR_IMAGE_NOT_FOUND);

  GUIMgr& gui = *main.getGUIMgr();
  EXPECT_EQ(gui.create("odd", 0x7E000000), GR_UNKNOWN_TYPE);
  EXPECT_EQ(gui.create("panel", GUI_PANEL | 11), GR_PANEL_BAD_VERSION);
  Console* console = gui.getConsole(GUI_CONSOLE);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->addCommand("help", "reserved", nullptr), CR_RESERVED_NAME);
  EXPECT_EQ(console->setSubcommands("nothing-of-that-name", {}), CR_NO_SUCH_COMMAND);

  TileEngineMgr& engines = *main.getTileEngineMgr();
  EXPECT_EQ(engines.setName(0x7FFFFFF, "level"), TER_NOT_FOUND);
  EXPECT_EQ(engines.load((root + "/missing.tmx").c_str()), TMX_FILE_UNREADABLE);

  NetTCP net;
  EXPECT_EQ(net.close(), NE_NOTHING_STARTED);
  EXPECT_EQ(net.startClient("127.0.0.1", 1, ""), NE_BAD_NAME);

  // Each of these failures reads as what happened.
  EXPECT_TRUE(
      contains(resultText(Subsystem::Image, images.create("#logo", 10)), "begins with \"#\""));
  EXPECT_TRUE(contains(resultText(Subsystem::Archive, archives.create("", 0)), "empty name"));

  // Closes archives and images before the scratch directory, which holds the pack file, is
  // removed.
  archives.close(0);
  images.close(0);
  std::filesystem::remove_all(root);
}

TEST(ResultCodes, TheDocumentationPageIsTheTable) {
  EXPECT_EQ(testing::documentedSubsystems(), std::size(kAllSubsystems));
  // The page path comes from the HALVEX_RESULT_CODES_PAGE macro. It is read in binary mode so that
  // line endings are compared as stored.
  std::ifstream file(HALVEX_RESULT_CODES_PAGE, std::ios::binary);
  ASSERT_TRUE(file) << HALVEX_RESULT_CODES_PAGE;
  std::stringstream committed;
  committed << file.rdbuf();
  // Regenerate with: result_codes_table > docs/result_codes.md
  EXPECT_EQ(committed.str(), testing::resultCodesMarkdown());
}

// The README carries the same tables under its own "Result codes" heading: the
// page without its title, every heading one level down.
TEST(ResultCodes, TheReadmeCarriesTheSameTables) {
  std::ifstream file(HALVEX_README, std::ios::binary);
  ASSERT_TRUE(file) << HALVEX_README;
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string text = readme.str();
  const std::string begin = "<!-- result codes: begin";
  const std::string end = "<!-- result codes: end -->";
  const size_t from = text.find(begin);
  const size_t to = text.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The begin marker can carry more text on its line, so the body starts on the line after it.
  const size_t bodyStart = text.find('\n', from) + 1;
  const std::string inReadme = text.substr(bodyStart, to - bodyStart);

  std::istringstream page(testing::resultCodesMarkdown());
  std::string line, expected;
  // The README has no page title. Each "## " heading gains a "#", so "## Image" becomes "###
  // Image".
  std::getline(page, line);  // the page's title
  std::getline(page, line);  // and the blank line under it
  while (std::getline(page, line)) expected += (line.rfind("## ", 0) == 0 ? "#" : "") + line + "\n";
  EXPECT_EQ(inReadme, expected);
}

}  // namespace
}  // namespace Halvex
