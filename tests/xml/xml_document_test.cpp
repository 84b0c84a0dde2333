// XML documents: what a new document looks like written out, loading from
// text and files, saving, and where their memory comes from.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/main.h"
#include "core/memory.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "support/permissions.h"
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
            "-'creating a temporary file failed: No such file or directory'.\n");
  EXPECT_FALSE(doc->getDocument()->Error());
  EXPECT_EQ(doc->toText(), before);
}

// A scratch folder holding one existing file, "old.xml", for the save tests.
class XMLSaveOver : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::scratchPath("xmlsave");
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    target_ = folder_ + "/old.xml";
    oldContent_ = "<?xml version=\"1.0\"?>\n<old keep=\"every byte\"/>\n";
    std::ofstream(target_, std::ios::binary) << oldContent_;
    ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
    doc_ = kit_.main()->getXMLMgr()->get(kit_.main()->getXMLMgr()->create("big", 0));
    ASSERT_NE(doc_, nullptr);
    // About 200 KB of text: far more than the old file, and than the size
    // limit one case sets.
    for (int i = 0; i < 4000; ++i) {
      tinyxml2::XMLElement* item = doc_->getDocument()->NewElement("item");
      item->SetAttribute("index", i);
      item->SetText("some text that makes the document large");
      doc_->getRoot()->InsertEndChild(item);
    }
    ASSERT_GT(doc_->toText().size(), 150000u);
  }
  void TearDown() override {
    chmod(folder_.c_str(), 0755);
    std::filesystem::remove_all(folder_);
  }

  std::string fileText() const {
    std::ifstream in(target_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  KitSession kit_;
  std::string folder_;
  std::string target_;
  std::string oldContent_;
  XML* doc_ = nullptr;
};

TEST_F(XMLSaveOver, ASaveReplacesTheFileWholeAndKeepsItsPermissions) {
  ASSERT_EQ(doc_->save(target_.c_str()), XR_OK) << kit_.text();
  EXPECT_EQ(fileText(), str(doc_->toText()));
  struct stat info {};
  ASSERT_EQ(stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"old.xml"});  // no temporary file left
  EXPECT_EQ(kit_.text(), "");

  // Through a link, the file it leads to is replaced and the link stays.
  const std::string link = folder_ + "/link.xml";
  ASSERT_EQ(symlink("old.xml", link.c_str()), 0);
  ASSERT_EQ(doc_->save(link.c_str(), true), XR_OK) << kit_.text();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(fileText(), str(doc_->toText(true)));
}

// Every failure is reported as one, leaves the old file byte for byte and
// no temporary file behind. First a file-size limit smaller than the document:
// the write fails part-way (the signal such a write raises is ignored, so it
// fails with EFBIG).
TEST_F(XMLSaveOver, ASaveOverTheFileSizeLimitKeepsTheOldFileByteForByte) {
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 64 << 10;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = doc_->save(target_.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, XR_SAVE_FAILED);
    EXPECT_TRUE(contains(kit_.text(), "couldn't save XML 'big' to '" + target_ +
                                          "' -'writing failed: File too large'.\n"))
        << kit_.text();
    EXPECT_EQ(fileText(), oldContent_);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"old.xml"});
  }
}

// Who may save over a file is decided by the file's own write permission, as
// for a write in place: a read-only file is refused even where its folder
// would allow the replacement, and a writable file in a folder that cannot
// take a temporary file is written in place. As root, the thread gives up
// the capability that ignores permissions for the save.
TEST_F(XMLSaveOver, TheFileItselfDecidesWhetherItMayBeSaved) {
  struct Case {
    const char* what;
    mode_t file;
    mode_t folder;
    const char* refusal;  // null: the save succeeds
  };
  const Case cases[] = {
      {"read-only file, writable folder", 0444, 0755,
       "-'the file may not be written: Permission denied'.\n"},
      {"read-only file, read-only folder", 0444, 0555,
       "-'the file may not be written: Permission denied'.\n"},
      {"writable file, read-only folder", 0640, 0555, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    std::ofstream(target_, std::ios::binary | std::ios::trunc) << oldContent_;
    ASSERT_EQ(chmod(target_.c_str(), c.file), 0);
    ASSERT_EQ(chmod(folder_.c_str(), c.folder), 0);
    kit_.clear();
    int result = 0;
    {
      testing::PermissionsEnforced enforced;
      if (!enforced.binding()) GTEST_SKIP() << "permissions cannot be made to bind this thread";
      result = doc_->save(target_.c_str());
    }
    if (c.refusal) {
      EXPECT_EQ(result, XR_SAVE_FAILED);
      EXPECT_TRUE(contains(kit_.text(), c.refusal)) << kit_.text();
      EXPECT_EQ(fileText(), oldContent_);
    } else {
      EXPECT_EQ(result, XR_OK) << kit_.text();
      EXPECT_EQ(fileText(), str(doc_->toText()));
    }
    struct stat info {};
    ASSERT_EQ(stat(target_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.file);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"old.xml"});
  }
}

// The write in place cannot fail unnoticed: a write cut short by the file
// size limit is reported, and says the file is damaged.
TEST_F(XMLSaveOver, AWriteInPlaceThatFailsSaysTheFileIsDamaged) {
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 64 << 10;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  int result = 0;
  bool binding = false;
  {
    testing::PermissionsEnforced enforced;
    binding = enforced.binding();
    if (binding && setrlimit(RLIMIT_FSIZE, &limited) == 0) {
      result = doc_->save(target_.c_str());
      setrlimit(RLIMIT_FSIZE, &saved);
    }
  }
  signal(SIGXFSZ, previous);
  if (!binding) GTEST_SKIP() << "permissions cannot be made to bind this thread";
  EXPECT_EQ(result, XR_SAVE_FAILED);
  EXPECT_TRUE(contains(kit_.text(),
                       "-'writing in place failed: File too large (the file is left damaged)'.\n"))
      << kit_.text();
}

// Names and links: a name of 250 bytes saves (its temporary file's name stays
// within the limit), a link that leads nowhere creates the file it names, and
// a file with a second name is replaced under the name given only.
TEST_F(XMLSaveOver, LongNamesAndLinks) {
  const std::string longName = folder_ + "/" + std::string(246, 'n') + ".xml";
  ASSERT_EQ(doc_->save(longName.c_str()), XR_OK) << kit_.text();
  EXPECT_TRUE(std::filesystem::is_regular_file(longName));

  const std::string dangling = folder_ + "/dangling.xml";
  ASSERT_EQ(symlink("created.xml", dangling.c_str()), 0);
  ASSERT_EQ(doc_->save(dangling.c_str(), true), XR_OK) << kit_.text();
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  std::ifstream created(folder_ + "/created.xml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(created), {}), str(doc_->toText(true)));

  const std::string second = folder_ + "/second.xml";
  ASSERT_EQ(link(target_.c_str(), second.c_str()), 0);
  ASSERT_EQ(doc_->save(target_.c_str()), XR_OK) << kit_.text();
  EXPECT_EQ(fileText(), str(doc_->toText()));
  std::ifstream other(second, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), oldContent_);
  EXPECT_EQ(kit_.text(), "");
}

// A pipe that no process reads fails at once, and stays a pipe. Bounded: were
// the save to wait for a reader, one is opened so the test comes back.
TEST_F(XMLSaveOver, APipeNobodyReadsFailsAtOnce) {
  const std::string pipe = folder_ + "/pipe.xml";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  std::packaged_task<int()> task([&] { return doc_->save(pipe.c_str()); });
  std::future<int> result = task.get_future();
  std::thread saver(std::move(task));
  const bool inTime = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!inTime) ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
  saver.join();
  signal(SIGPIPE, previous);
  ASSERT_TRUE(inTime) << "the save waited for a reader";
  EXPECT_EQ(result.get(), XR_SAVE_FAILED);
  EXPECT_EQ(kit_.text(), "\n[XML] Warning: couldn't save XML 'big' to '" + pipe +
                             "' -'opening failed: no process reads the pipe'.\n");
  struct stat info {};
  ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A device is written as it is, with every write checked: a full one fails.
TEST_F(XMLSaveOver, SavingToAFullDeviceFails) {
  EXPECT_EQ(doc_->save("/dev/full"), XR_SAVE_FAILED);
  EXPECT_EQ(kit_.text(),
            "\n[XML] Warning: couldn't save XML 'big' to '/dev/full' -'writing failed: No space "
            "left on device'.\n");
  struct stat info {};
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));  // still the device, never replaced by a file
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
