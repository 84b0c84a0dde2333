// The XML manager: ids, the codes of create and setName, the report and the
// warning at destruction, checked through what the default log printed.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <string>

#include "core/main.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "xml/xml.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::KitSession;

// Every id in these tests is an offset from this first id, and the report prints it in hex as
// 0x8000000.
constexpr int kFirstId = 0x08000000;

using testing::contains;

TEST(XMLMgr, IdsStartAtTheTagAndAreNeverReused) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  ASSERT_NE(xml, nullptr);
  EXPECT_TRUE(xml->close(0));  // nothing open yet
  // Ids go up by one for each document made, whatever its name.
  EXPECT_EQ(xml->create("a", 0), kFirstId);
  EXPECT_EQ(xml->create("b", 0), kFirstId + 1);
  EXPECT_EQ(xml->create("c", 0), kFirstId + 2);
  // Closing the middle document frees its slot, but the next create still gets kFirstId + 3, so a
  // closed id is never handed out again.
  EXPECT_TRUE(xml->close(kFirstId + 1));
  EXPECT_EQ(xml->get(kFirstId + 1), nullptr);
  EXPECT_EQ(xml->create("d", 0), kFirstId + 3);
  // Three remain open: a, c and d.
  EXPECT_EQ(xml->getCount(), 3u);
  EXPECT_TRUE(xml->close(0));
  EXPECT_EQ(xml->getCount(), 0u);
}

// Every way of making a document shares the name checks; each has its own
// failure for a document that cannot be had.
TEST(XMLMgr, CreateAndLoadCodes) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  // Stored names keep only their first 63 characters, so this prefix makes "first" and "second"
  // names collide.
  const String long63(63, 'x');
  ASSERT_EQ(xml->create("taken", 0), kFirstId);
  // This occupies the 63-character prefix for the name-in-use case below.
  ASSERT_EQ(xml->create(long63 + "first", 0), kFirstId + 1);

  using Make = std::function<int(const String&)>;
  const Make create = [&](const String& name) { return xml->create(name, 7); };
  // The length passed, 6, is the length of "<doc/>".
  const Make fromText = [&](const String& name) { return xml->loadFromMemory(name, "<doc/>", 6); };
  const Make fromMissingFile = [&](const String& name) {
    return xml->loadFromFile(name, "/nonexistent/halvex/level.xml");
  };
  const Make fromBadText = [&](const String& name) {
    // The 10 characters hold a b element closed by </a>, which tinyxml2 rejects as a mismatched
    // element.
    return xml->loadFromMemory(name, "<a><b></a>", 10);
  };
  const std::string inUse =
      "\n[XMLMgr] Warning: couldn't create new XML 'taken' as its name is already in use.\n";
  struct Case {
    const char* what;
    // The case holds the lambda by reference; the lambdas are declared above the table, so they
    // outlive it.
    const Make& make;
    String name;
    int code;
    std::string warning;  // empty: nothing printed
  };
  const Case cases[] = {
      {"create, empty name", create, "", XR_EMPTY_NAME, ""},
      {"create, name in use", create, "taken", XR_NAME_IN_USE, inUse},
      {"create, long name equal in its first 63", create, long63 + "second", XR_NAME_IN_USE,
       "\n[XMLMgr] Warning: couldn't create new XML '" + std::string(long63.c_str()) +
           "' as its name is already in use.\n"},
      {"text, empty name", fromText, "", XR_EMPTY_NAME, ""},
      {"text, name in use", fromText, "taken", XR_NAME_IN_USE, inUse},
      {"file, empty name before the file is tried", fromMissingFile, "", XR_EMPTY_NAME, ""},
      {"file, name in use before the file is tried", fromMissingFile, "taken", XR_NAME_IN_USE,
       inUse},
      {"file missing", fromMissingFile, "level", XR_FILE_UNREADABLE,
       "\n[XMLMgr] Warning: couldn't load XML 'level' from '/nonexistent/halvex/level.xml' "
       "-'there is no such file'.\n"},
      {"text malformed", fromBadText, "level", XR_MALFORMED,
       "\n[XMLMgr] Warning: couldn't load XML 'level' from memory -'XML_ERROR_MISMATCHED_ELEMENT' "
       "(Error=XML_ERROR_MISMATCHED_ELEMENT ErrorID=14 (0xe) Line number=1: XMLElement name=b).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the captured log first makes kit.text() hold only what this one call printed.
    kit.clear();
    EXPECT_EQ(c.make(c.name), c.code);
    EXPECT_EQ(kit.text(), c.warning);
    // The two documents made above are still the only ones open, so no failed call leaves a
    // document behind.
    EXPECT_EQ(xml->getCount(), 2u);
  }
  // No failure counted anything: the next document gets the next id.
  EXPECT_EQ(xml->create("level", 0), kFirstId + 2);
  // Loading from valid text returns an id from the same counter as create.
  EXPECT_EQ(fromText("text"), kFirstId + 3);
}

// Renaming looks the id up first, and a document may keep its own name.
TEST(XMLMgr, SetNameRules) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  const int a = xml->create("a", 0);
  xml->create("b", 0);
  const std::string inUse =
      "\n[XMLMgr] Warning: couldn't modify the XML name to 'b' as it is already in use.\n";
  const String long70(70, 'n');
  struct Case {
    const char* what;
    int id;
    String name;
    int code;
    std::string warning;
    String nameAfter;  // the name of document a afterwards
  };
  const Case cases[] = {
      {"own name", a, "a", XR_OK, "", "a"},
      {"empty name", a, "", XR_RENAME_EMPTY_NAME, "", "a"},
      {"unknown id, even with a name in use", kFirstId + 9, "b", XR_RENAME_NOT_FOUND, "", "a"},
      {"another document's name", a, "b", XR_RENAME_IN_USE, inUse, "a"},
      {"free name", a, "renamed", XR_OK, "", "renamed"},
      {"long name is cut", a, long70, XR_OK, "", String(63, 'n')},
      {"cut name equal to the own name", a, long70 + "zz", XR_OK, "", String(63, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit.clear();
    // setName takes an unsigned id, while the cases store ints.
    EXPECT_EQ(xml->setName(static_cast<uint32_t>(c.id), c.name), c.code);
    EXPECT_EQ(kit.text(), c.warning);
    EXPECT_EQ(xml->get(a)->getName(), c.nameAfter);
  }
  // The root element keeps the name the document was made with.
  EXPECT_STREQ(xml->get(a)->getRoot()->Name(), "a");
}

TEST(XMLMgr, Report) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  const std::string empty =
      "\n[XML Manager] Info:\n"
      "|  Total elements opened: 0\n"
      "|  Maximum elements opened : 0\n"
      "|  Current elements opened : 0\n"
      "|  \n"
      "|  - There is not any XML created.\n"
      "\n";
  // Id 0 asks for every document, so with none open the report ends with the "not any XML" line.
  EXPECT_TRUE(xml->info(0));
  EXPECT_EQ(kit.text(), empty);

  xml->create("level", 0);
  xml->create("spare", 0);
  xml->create("menu", 0);
  // After this close the counters read 3 in total, 3 at most and 2 now.
  xml->close(kFirstId + 1);
  const std::string counters =
      "\n[XML Manager] Info:\n"
      "|  Total elements opened: 3\n"
      "|  Maximum elements opened : 3\n"
      "|  Current elements opened : 2\n";
  const std::string level =
      "|  \n"
      "|  - XML id 0x8000000 'level':\n"
      "|    Source '(created in memory)'\n";
  const std::string menu =
      "|  \n"
      "|  - XML id 0x8000002 'menu':\n"
      "|    Source '(created in memory)'\n";
  struct Case {
    int id;
    std::string expected;
  };
  const Case cases[] = {
      {-1, counters + "\n"},
      {kFirstId, counters + level + "\n"},
      {kFirstId + 2, counters + menu + "\n"},
      {kFirstId + 1, counters + "\n"},  // a closed document is not listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    kit.clear();
    EXPECT_TRUE(xml->info(c.id));
    EXPECT_EQ(kit.text(), c.expected);
  }
  kit.clear();
  xml->info(0);
  const std::string all = kit.text();
  // The order in which the full report lists documents is not fixed, so either order passes.
  EXPECT_TRUE(all == counters + level + menu + "\n" || all == counters + menu + level + "\n")
      << all;
}

// Documents left open are reported when the kit ends; the full report only at
// debug level.
TEST(XMLMgr, LeakWarningAtDestruction) {
  const std::string warning = "\n[XMLMgr] Warning: your application has left 2 elements opened.\n";
  struct Case {
    int level;
    bool report;
  };
  // The log level decides whether the full report follows the leak warning at shutdown.
  for (const Case c : {Case{LL_INFO, false}, Case{LL_DEBUG, true}, Case{LL_TRACE, true}}) {
    SCOPED_TRACE(c.level);
    KitSession kit(c.level);
    XMLMgr* xml = kit.main()->getXMLMgr();
    xml->create("kept", 0);
    xml->create("closed", 0);
    xml->create("also kept", 0);
    xml->close(kFirstId + 1);
    // Terminating the kit's main destroys the manager while two documents are still open, which
    // prints the warning.
    Main::Terminate();
    const std::string text = kit.text();
    EXPECT_TRUE(contains(text, warning)) << text;
    // The full report appears at debug and trace level, but not at info level.
    EXPECT_EQ(contains(text, "[XML Manager] Info:"), c.report);
    EXPECT_EQ(contains(text, "|  - XML id 0x8000002 'also kept':\n"), c.report);
  }
}

TEST(XMLMgr, NoWarningWhenEverythingWasClosed) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  xml->create("level", 0);
  // Closing with id 0 closes all, so shutdown prints nothing from the manager.
  xml->close(0);
  Main::Terminate();
  EXPECT_FALSE(contains(kit.text(), "[XMLMgr]"));
}

}  // namespace
}  // namespace Halvex
