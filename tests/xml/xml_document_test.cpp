// XML documents: what a new document looks like written out, loading from
// text and files, saving, and where their memory comes from.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdio>
#include <string>

#include "core/main.h"
#include "core/memory.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "xml/xml.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::KitSession;

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

using testing::contains;

std::string str(const String& s) {
  return std::string(s.data(), s.size());
}

// A document with something of every kind of node, nested deeper than the
// printer's own small stack, to compare printers on.
const char kRichText[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE level>\n"
    "<level name=\"one &amp; two\" size=\"3\">\n"
    "  <!-- a comment -->\n"
    "  <tiles><![CDATA[1,2,3 <raw>]]></tiles>\n"
    "  <text>a &lt; b &quot;quoted&quot;</text>\n"
    "  <a><b><c><d><e><f><g><h><i><j><k><l>deep</l></k></j></i></h></g></f></e></d></c></b></a>\n"
    "</level>\n";

TEST(XMLDocument, NewDocumentIsADeclarationAndAnEmptyRoot) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  struct Case {
    const char* name;
    std::string indented;
    std::string compact;
  };
  const Case cases[] = {
      {"level", std::string(kDeclaration) + "\n<level/>\n", std::string(kDeclaration) + "<level/>"},
      // The object's name is used unchanged, even where XML would not allow it.
      {"my level", std::string(kDeclaration) + "\n<my level/>\n",
       std::string(kDeclaration) + "<my level/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XML* doc = xml->get(xml->create(c.name, 0));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(str(doc->toText()), c.indented);
    EXPECT_EQ(str(doc->toText(true)), c.compact);
    ASSERT_NE(doc->getRoot(), nullptr);
    EXPECT_EQ(doc->getRoot(), doc->getDocument()->RootElement());
    EXPECT_STREQ(doc->getRoot()->Name(), c.name);
    EXPECT_TRUE(doc->getSource().empty());
  }
}

// The kit's printer writes into kit memory instead of the library's buffer; it
// must write exactly what the library's own printer writes.
TEST(XMLDocument, TextMatchesTheLibraryPrinter) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  XML* doc = xml->get(xml->loadFromMemory("rich", kRichText, sizeof(kRichText) - 1));
  ASSERT_NE(doc, nullptr);
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    tinyxml2::XMLPrinter reference(nullptr, compact);
    doc->getDocument()->Print(&reference);
    EXPECT_EQ(str(doc->toText(compact)), std::string(reference.CStr()));
  }
  EXPECT_TRUE(contains(str(doc->toText()), "<![CDATA[1,2,3 <raw>]]>"));
  EXPECT_STREQ(doc->getRoot()->Attribute("name"), "one & two");
}

TEST(XMLDocument, LoadFromMemoryKeepsItsSource) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  struct Case {
    const char* name;
    String source;
    String qualifier;
    std::string sourceLine;
  };
  const Case cases[] = {
      {"plain", "", "", "Source '(created in memory)'"},
      {"packed", "data/levels.cdc", "one.xml", "Source 'data/levels.cdc(one.xml)'"},
      {"named", "settings", "", "Source 'settings'"},
  };
  const char text[] = "<settings volume=\"7\"/>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = xml->loadFromMemory(c.name, text, sizeof(text) - 1, c.source, c.qualifier);
    ASSERT_GT(id, 0);
    XML* doc = xml->get(id);
    EXPECT_EQ(doc->getRoot()->IntAttribute("volume"), 7);
    EXPECT_EQ(doc->getSource(), c.source);
    EXPECT_EQ(doc->getSourceQualifier(), c.qualifier);
    kit.clear();
    xml->info(id);
    EXPECT_TRUE(contains(kit.text(), c.sourceLine + "\n")) << kit.text();
  }
}

// Malformed text is refused with one code and a warning naming the parser's
// error; nothing is registered.
TEST(XMLDocument, MalformedTextIsRefused) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"<a><b></a>", "-'XML_ERROR_MISMATCHED_ELEMENT'"},
      {"<a", "-'XML_ERROR_PARSING_ELEMENT'"},
      {"<!-- unclosed", "-'XML_ERROR_PARSING_COMMENT'"},
      {"<a/>trailing", "-'XML_ERROR_PARSING_TEXT'"},
      {"<a b=1/>", "-'XML_ERROR_PARSING_ATTRIBUTE'"},
      {"", "-'XML_ERROR_EMPTY_DOCUMENT'"},
      {"   ", "-'XML_ERROR_EMPTY_DOCUMENT'"},
      {"<?xml version=\"1.0\"?><!-- only a comment -->", "as it has no root element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kit.clear();
    EXPECT_EQ(xml->loadFromMemory("bad", c.text, std::char_traits<char>::length(c.text)),
              XR_MALFORMED);
    const std::string text = kit.text();
    EXPECT_TRUE(contains(text, "\n[XMLMgr] Warning: couldn't load XML 'bad' from memory ")) << text;
    EXPECT_TRUE(contains(text, c.error)) << text;
    EXPECT_EQ(xml->getCount(), 0u);
  }
  // Only `length` bytes are read: the same text cut short is malformed.
  const char whole[] = "<a></a>";
  EXPECT_EQ(xml->loadFromMemory("cut", whole, 5), XR_MALFORMED);
  EXPECT_EQ(xml->loadFromMemory("whole", whole, 7), 0x08000000);
}

TEST(XMLDocument, SaveAndLoadRoundTrip) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  XML* original = xml->get(xml->create("settings", 0));
  tinyxml2::XMLElement* audio = original->getDocument()->NewElement("audio");
  audio->SetAttribute("gain", 0.5);
  audio->SetText("on & off");
  original->getRoot()->InsertEndChild(audio);

  const std::string path = testing::scratchPath("xml") + ".xml";
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    ASSERT_EQ(original->save(path.c_str(), compact), XR_OK);
    const int id = xml->loadFromFile(compact ? "compact copy" : "copy", path.c_str());
    ASSERT_GT(id, 0);
    XML* copy = xml->get(id);
    EXPECT_EQ(str(copy->toText(compact)), str(original->toText(compact)));
    EXPECT_STREQ(copy->getRoot()->FirstChildElement("audio")->GetText(), "on & off");
    EXPECT_EQ(str(copy->getSource()), str(platform::absolutePath(path)));
    kit.clear();
    xml->info(id);
    EXPECT_TRUE(contains(kit.text(), "Source '" + str(platform::absolutePath(path)) + "'\n"));
  }
  std::remove(path.c_str());
}

TEST(XMLDocument, SaveFailureLeavesTheDocumentUsable) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  XML* doc = xml->get(xml->create("level", 0));
  const String before = doc->toText();
  EXPECT_EQ(doc->save("/nonexistent/halvex/level.xml"), XR_SAVE_FAILED);
  EXPECT_EQ(kit.text(),
            "\n[XML] Warning: couldn't save XML 'level' to '/nonexistent/halvex/level.xml' "
            "-'XML_ERROR_FILE_COULD_NOT_BE_OPENED'.\n");
  EXPECT_FALSE(doc->getDocument()->Error());
  EXPECT_EQ(doc->toText(), before);
}

// The document itself comes from the kit allocator under the XML category
// (tracking level 4 charges frees to the category of the allocation).
TEST(XMLDocument, DocumentsAllocateInTheXMLCategory) {
  KitSession kit;
  XMLMgr* xml = kit.main()->getXMLMgr();
  memSetTrackingLevel(4);
  const MemCategoryStats before = memGetCategoryStats(MC_XML);
  const int id = xml->create("level", 0);
  const MemCategoryStats held = memGetCategoryStats(MC_XML);
  xml->close(id);
  const MemCategoryStats after = memGetCategoryStats(MC_XML);
  memSetTrackingLevel(0);
  EXPECT_EQ(held.allocations - before.allocations, 1u);
  EXPECT_EQ(after.frees - held.frees, 1u);
}

}  // namespace
}  // namespace Halvex
