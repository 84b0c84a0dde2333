// The archive manager: creating and opening container files, shared archives,
// closing, reports, and an application's whole round trip through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "archive/archive.h"
#include "archive/archive_mgr.h"
#include "cdc_test_support.h"
#include "core/main.h"
#include "tool/tool.h"

namespace Halvex {
namespace {

using namespace cdctest;

class ArchiveMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr_ = kit_.main()->getArchiveMgr();
    ASSERT_NE(mgr_, nullptr);
    root_ = testing::scratchPath("archives");
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
  }
  void TearDown() override {
    Main::Terminate();  // closes every archive before its files go
    std::filesystem::remove_all(root_);
  }
  std::string at(const std::string& relative) const { return root_ + "/" + relative; }
  String name(const std::string& relative) const { return at(relative).c_str(); }

  testing::KitSession kit_;
  ArchiveMgr* mgr_ = nullptr;
  std::string root_;
};

TEST_F(ArchiveMgrTest, CreateCompletesTheNameAndWritesAnEmptyContainer) {
  EXPECT_EQ(mgr_->create(name("pack"), 0), 0x2000000);
  EXPECT_EQ(readAll(at("pack.cdc")).size(), 8456u);
  EXPECT_EQ(mgr_->get(0x2000000)->getName(), name("pack.cdc"));

  const int nested = mgr_->create((root_ + "\\dir\\sub\\pack.cdc").c_str(), 100);
  EXPECT_EQ(nested, 0x2000001);
  EXPECT_EQ(mgr_->get(nested)->getName(), name("dir/sub/pack.cdc"));
  EXPECT_EQ(readAll(at("dir/sub/pack.cdc")).size(), 264u + 128u * 100u);

  EXPECT_EQ(mgr_->create(name("upper.CDC"), 64), 0x2000002);
  EXPECT_EQ(readAll(at("upper.CDC.cdc")).size(), 8456u);
}

TEST_F(ArchiveMgrTest, CreateRefusalsLeaveNoTraceAndKeepExistingFiles) {
  ASSERT_EQ(mgr_->create(name("pack"), 0), 0x2000000);
  std::string image = readAll(at("pack.cdc"));
  EXPECT_EQ(mgr_->create(name("pack.cdc"), 0), -56);
  EXPECT_EQ(readAll(at("pack.cdc")), image);
  EXPECT_EQ(mgr_->create("", 0), -412);
  writeAll(at("plain"), "x");
  EXPECT_EQ(mgr_->create(name("plain/sub/pack"), 0), -156);
  ASSERT_EQ(mkdir(at("taken.cdc").c_str(), 0755), 0);  // not a file, yet in the way
  EXPECT_EQ(mgr_->create(name("taken"), 0), -568);
  ASSERT_EQ(mkdir(at("locked").c_str(), 0500), 0);
  if (geteuid() != 0) {  // root may write anywhere
    EXPECT_EQ(mgr_->create(name("locked/pack"), 0), -668);
  }
  EXPECT_EQ(mgr_->getCount(), 1u);
  EXPECT_EQ(mgr_->create(name("next"), 0), 0x2000001);  // failures used no id
}

TEST_F(ArchiveMgrTest, SetNameChangesNothingAndCloseNeedsARegisteredId) {
  const int id = mgr_->create(name("pack"), 0);
  EXPECT_EQ(mgr_->setName(id, "other"), 0);
  EXPECT_EQ(mgr_->setName(12345, "other"), 0);
  EXPECT_EQ(mgr_->get(id)->getName(), name("pack.cdc"));
  EXPECT_FALSE(mgr_->close(0x2000099));
  EXPECT_TRUE(mgr_->close(id));
  EXPECT_FALSE(mgr_->close(id));
  EXPECT_TRUE(mgr_->close(0));
  EXPECT_EQ(mgr_->getCount(), 0u);
}

TEST_F(ArchiveMgrTest, ReportsShowCountersAndEachArchive) {
  kit_.clear();
  mgr_->info(0);
  EXPECT_EQ(kit_.text(),
            "\n[Archive Manager] Info:\n"
            "|  Total unique elements opened: 0\n"
            "|  Maximum unique elements opened: 0\n"
            "|  Current unique elements opened: 0\n"
            "|  Shared elements: opened 0 and closed 0\n"
            "|  \n"
            "|  - There is not any CDC created.\n"
            "\n");
  const int id = mgr_->create(name("pack"), 0);
  const int fd = static_cast<ArchiveCDCv1*>(mgr_->get(id)->getContainer())->getDescriptor();
  kit_.clear();
  mgr_->info(id);
  EXPECT_EQ(kit_.text(),
            "\n[Archive Manager] Info:\n"
            "|  Total unique elements opened: 1\n"
            "|  Maximum unique elements opened: 1\n"
            "|  Current unique elements opened: 1\n"
            "|  Shared elements: opened 0 and closed 0\n"
            "|  \n"
            "|  - CDC id 0x2000000 '" +
                at("pack.cdc") +
                "':\n"
                "|    Used/Max blocks: 0/64 - Defragmentation: 0.00% \n"
                "|    RefCount: 1\n"
                "|    Version: CDCv1.1 - File handler: " +
                std::to_string(fd) +
                " - Read-only mode: 'no'\n"
                "\n");
}

TEST_F(ArchiveMgrTest, OpeningAnOpenFileSharesTheArchive) {
  const int id = mgr_->create(name("pack"), 0);
  EXPECT_EQ(mgr_->open(name("pack")), id);
  EXPECT_EQ(mgr_->open(name("pack.cdc"), true), id);
  EXPECT_EQ(mgr_->get(id)->getRefCount(), 3);
  EXPECT_TRUE(mgr_->close(id));
  EXPECT_TRUE(mgr_->close(id));
  EXPECT_EQ(mgr_->getCount(), 1u);  // the last holder still has it
  kit_.clear();
  mgr_->info(-1);
  EXPECT_NE(kit_.text().find("Shared elements: opened 2 and closed 2\n"), std::string::npos);
  EXPECT_TRUE(mgr_->close(id));
  EXPECT_EQ(mgr_->getCount(), 0u);

  // close(0) releases every holder at once.
  const int again = mgr_->open(name("pack"));
  EXPECT_EQ(again, 0x2000001);
  mgr_->open(name("pack"));
  EXPECT_TRUE(mgr_->close(0));
  kit_.clear();
  mgr_->info(-1);
  EXPECT_NE(kit_.text().find("Shared elements: opened 3 and closed 3\n"), std::string::npos);
  EXPECT_NE(kit_.text().find("Current unique elements opened: 0\n"), std::string::npos);
}

TEST_F(ArchiveMgrTest, OpenReadsExistingFilesReadOnlyOrWithTheirKey) {
  const uint8_t key[] = "archive key";
  const Bytes data = sampleData(1000, 1);
  {
    const int id = mgr_->create(name("secure"), 0);
    ArchiveCDC* cdc = mgr_->get(id)->getContainer();
    CDCBlock b = makeBlock("b", "k", CDC_COMPRESSED, data);
    ASSERT_EQ(cdc->store(b), 0);
    ASSERT_EQ(cdc->setKey(key, 11), 0);
    mgr_->close(id);
  }
  EXPECT_EQ(mgr_->open(name("secure")), -824);  // no key
  EXPECT_EQ(mgr_->open(name("secure"), false, reinterpret_cast<const uint8_t*>("wrong key!!"), 11),
            -824);
  EXPECT_EQ(mgr_->open(name("missing")), -1692);
  EXPECT_EQ(mgr_->open(""), -412);
  writeAll(at("junk.cdc"), std::string(9000, 'j'));
  EXPECT_EQ(mgr_->open(name("junk")), -824);
  EXPECT_EQ(mgr_->getCount(), 0u);

  const int id = mgr_->open(name("secure"), true, key, 11);
  ASSERT_GT(id, 0);
  EXPECT_EQ(mgr_->open(name("secure"), true, reinterpret_cast<const uint8_t*>("wrong key!!"), 11),
            -824);
  ArchiveCDC* cdc = mgr_->get(id)->getContainer();
  EXPECT_EQ(loadBytes(*cdc, "b", "k"), data);
  CDCBlock refused = makeBlock("c", "k", CDC_RAW, data);
  EXPECT_EQ(cdc->store(refused), -24);
  EXPECT_EQ(mgr_->get(id)->defragment(0), -24);
  kit_.clear();
  mgr_->get(id)->info(0);
  EXPECT_NE(kit_.text().find("Read-only mode: 'yes'"), std::string::npos);
}

TEST_F(ArchiveMgrTest, AnApplicationCreatesFillsSecuresReopensAndDefragments) {
  const uint8_t key[] = "0123456789abcdef0123456789abcdef";
  std::vector<Bytes> blocks;
  int id = mgr_->create(name("game/assets"), 0);
  ASSERT_GT(id, 0);
  ArchiveCDC* cdc = mgr_->get(id)->getContainer();
  for (int i = 0; i < 6; ++i) {
    blocks.push_back(sampleData(2000 + 500 * i, 100 + i));
    CDCBlock b = makeBlock(indexed("asset", i).c_str(), "png", 1 + i % 3, blocks.back());
    ASSERT_EQ(cdc->store(b), 0);
  }
  ASSERT_EQ(cdc->setKey(key, 32), 0);
  ASSERT_TRUE(mgr_->close(id));

  id = mgr_->open(name("game/assets"), false, key, 32);
  ASSERT_GT(id, 0);
  Archive* archive = mgr_->get(id);
  cdc = archive->getContainer();
  uint64_t removedBytes = 0;
  for (int i : {1, 4}) {
    CDCBlock r = makeBlock(indexed("asset", i).c_str(), "png", 0, {});
    ASSERT_GE(cdc->find(r), 0);
    removedBytes += r.storedSize;
    ASSERT_EQ(cdc->remove(r), 0);
  }
  const uint64_t before = readAll(at("game/assets.cdc")).size();
  ASSERT_EQ(archive->defragment(0), 0);
  EXPECT_EQ(archive->defragment(0), -1);  // already compact
  EXPECT_FALSE(Tool::fileExists(name("game/assets.cdc.defrag")));
  const std::string image = readAll(at("game/assets.cdc"));
  EXPECT_EQ(image.size(), before - removedBytes);
  EXPECT_EQ(image.substr(8, 10), "SecureCDC ");

  cdc = archive->getContainer();  // the archive continues on the new file
  EXPECT_EQ(cdc->getUsedBlocks(), 4u);
  for (int i : {0, 2, 3, 5})
    EXPECT_EQ(loadBytes(*cdc, indexed("asset", i).c_str(), "png"), blocks[i]);
  const Bytes fresh = sampleData(700, 7);
  CDCBlock added = makeBlock("added", "txt", CDC_RAW, fresh);
  ASSERT_EQ(cdc->store(added), 0);
  ASSERT_TRUE(mgr_->close(id));

  id = mgr_->open(name("game/assets"), true, key, 32);
  ASSERT_GT(id, 0);
  EXPECT_EQ(loadBytes(*mgr_->get(id)->getContainer(), "added", "txt"), fresh);
}

// Changes the current directory for a scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Every spelling of one file's path names one archive: blocks stored through
// any of them all end up in the one table on disk.
TEST_F(ArchiveMgrTest, OneFileIsOneArchiveHoweverItIsSpelled) {
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
  const int id = mgr_->create(name("twice"), 0);
  ASSERT_GT(id, 0);
  ASSERT_EQ(symlink(at("twice.cdc").c_str(), at("link.cdc").c_str()), 0);
  ASSERT_EQ(link(at("twice.cdc").c_str(), at("hard.cdc").c_str()), 0);
  InDirectory here(root_);
  const std::string spellings[] = {
      "twice",         "./twice.cdc", "sub/../twice.cdc", at("./twice.cdc"), at("sub/../twice"),
      root_ + "//twice", "link",      "hard.cdc",
  };
  std::vector<Bytes> stored;
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(mgr_->open(spelling.c_str()), id);
    stored.push_back(sampleData(300, static_cast<unsigned>(stored.size())));
    CDCBlock b = makeBlock(indexed("b", static_cast<int>(stored.size())).c_str(), "k", CDC_RAW,
                           stored.back());
    ASSERT_EQ(mgr_->get(id)->getContainer()->store(b), 0);
  }
  EXPECT_EQ(mgr_->getCount(), 1u);
  EXPECT_EQ(mgr_->get(id)->getRefCount(), 1 + static_cast<int>(std::size(spellings)));
  ASSERT_TRUE(mgr_->close(0));

  ContainerPtr again = ScratchContainer::open(at("twice.cdc"));
  ASSERT_TRUE(again);
  for (size_t i = 0; i < stored.size(); ++i)
    EXPECT_EQ(loadBytes(*again, indexed("b", static_cast<int>(i + 1)).c_str(), "k"), stored[i]);
}

// Writing is refused while the file is open read-only, with a warning; the
// read-only archive is shared as before.
TEST_F(ArchiveMgrTest, OpeningForWritingAFileOpenReadOnlyIsRefused) {
  ASSERT_TRUE(mgr_->close(mgr_->create(name("pack"), 0)));
  const int id = mgr_->open(name("pack"), true);
  ASSERT_GT(id, 0);
  kit_.clear();
  EXPECT_EQ(mgr_->open(name("./pack.cdc")), -468);
  EXPECT_EQ(kit_.text(), "\n[ArchiveMgr] Warning: couldn't open '" + at("./pack.cdc") +
                             "' for writing as it is already open read-only (CDC id 0x2000001 '" +
                             at("pack.cdc") + "').\n");
  EXPECT_EQ(mgr_->get(id)->getRefCount(), 1);
  EXPECT_EQ(mgr_->open(name("pack"), true), id);
  EXPECT_EQ(mgr_->get(id)->getRefCount(), 2);
}

// The archive's file is found by the path taken at open: after a change of
// directory, defragmenting neither writes over a file of the same name there
// nor leaves the archive's own file stale.
TEST_F(ArchiveMgrTest, DefragmentUsesThePathTakenAtOpen) {
  ASSERT_EQ(mkdir(at("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("b").c_str(), 0755), 0);
  writeAll(at("b/pack.cdc"), "an unrelated file");
  const Bytes kept = sampleData(4000, 1);
  const Bytes gone = sampleData(6000, 2);
  int id = 0;
  {
    InDirectory inA(at("a"));
    id = mgr_->create("pack", 0);
    ASSERT_GT(id, 0);
    ArchiveCDC* cdc = mgr_->get(id)->getContainer();
    CDCBlock dropped = makeBlock("dropped", "k", CDC_RAW, gone);
    CDCBlock keep = makeBlock("kept", "k", CDC_RAW, kept);
    ASSERT_EQ(cdc->store(dropped), 0);
    ASSERT_EQ(cdc->store(keep), 0);
    ASSERT_EQ(cdc->remove(dropped), 0);
  }
  const size_t before = readAll(at("a/pack.cdc")).size();
  {
    InDirectory inB(at("b"));
    ASSERT_EQ(mgr_->get(id)->defragment(0), 0);
  }
  EXPECT_EQ(readAll(at("b/pack.cdc")), "an unrelated file");
  EXPECT_FALSE(Tool::fileExists(name("b/pack.cdc.defrag")));
  EXPECT_EQ(readAll(at("a/pack.cdc")).size(), before - 6000);
  // The archive goes on with the compacted file, also for later openings.
  EXPECT_EQ(loadBytes(*mgr_->get(id)->getContainer(), "kept", "k"), kept);
  EXPECT_EQ(mgr_->open(name("a/pack")), id);
}

TEST_F(ArchiveMgrTest, AStaleDefragmentFileGoesWhenTheArchiveIsOpenedOrCreated) {
  writeAll(at("new.cdc.defrag"), std::string(5000, 'x'));
  ASSERT_GT(mgr_->create(name("new"), 0), 0);
  EXPECT_FALSE(Tool::fileExists(name("new.cdc.defrag")));

  ASSERT_TRUE(mgr_->close(0));
  for (const bool readOnly : {false, true}) {
    writeAll(at("new.cdc.defrag"), std::string(5000, 'x'));
    const int id = mgr_->open(name("new"), readOnly);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(Tool::fileExists(name("new.cdc.defrag"))) << readOnly;
    ASSERT_TRUE(mgr_->close(id));
  }
}

// Another process holding a file: a child that opens it and takes its lock
// (the advisory lock archives take), keeps it until released, and exits.
// Everything is bounded: the child waits at most 20 s, and is killed by its
// id at the end should it still run.
class OtherProcess {
 public:
  OtherProcess(const std::string& path, bool exclusive) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      const char locked = fd >= 0 && flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
      if (::write(ready[1], &locked, 1) != 1) _exit(3);
      pollfd wait{release[0], POLLIN, 0};
      poll(&wait, 1, 20000);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    pollfd wait{ready[0], POLLIN, 0};
    char locked = 0;
    locked_ = pid_ > 0 && poll(&wait, 1, 10000) == 1 && ::read(ready[0], &locked, 1) == 1 && locked;
    ::close(ready[0]);
  }
  ~OtherProcess() { finish(); }
  bool locked() const { return locked_; }
  void finish() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// Runs `work` in a child process (a copy of this one) and gives its exit
// status, or -1 when it did not end within 10 s (it is then killed).
int inChildProcess(const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  if (pid < 0) return -1;
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// An archive with a removed block, so that a defragment has work to do.
int fragmentedArchive(ArchiveMgr& mgr, const String& name, const Bytes& kept) {
  const int id = mgr.create(name, 0);
  if (id <= 0) return id;
  ArchiveCDC* cdc = mgr.get(id)->getContainer();
  const Bytes gone = sampleData(6000, 2);
  CDCBlock dropped = makeBlock("dropped", "k", CDC_RAW, gone);
  CDCBlock keep = makeBlock("kept", "k", CDC_RAW, kept);
  if (cdc->store(dropped) != 0 || cdc->store(keep) != 0 || cdc->remove(dropped) != 0) return -1;
  return id;
}

// A defragment replaces the file the archive has open, nothing else: moved
// away with another file put at its old path, or with nothing there, the
// path is left as it is and the archive goes on with its file.
TEST_F(ArchiveMgrTest, DefragmentNeverReplacesAFileThatTookTheArchivesPlace) {
  const Bytes kept = sampleData(4000, 1);
  for (const bool somethingThere : {true, false}) {
    SCOPED_TRACE(somethingThere);
    const int id = fragmentedArchive(*mgr_, name("pack"), kept);
    ASSERT_GT(id, 0);
    ASSERT_EQ(rename(at("pack.cdc").c_str(), at("moved.cdc").c_str()), 0);
    if (somethingThere) writeAll(at("pack.cdc"), "an unrelated file");
    const std::string movedBefore = readAll(at("moved.cdc"));
    kit_.clear();
    EXPECT_EQ(mgr_->get(id)->defragment(0), -1692);
    EXPECT_EQ(kit_.text(), "\n[ArchiveMgr] Warning: couldn't defragment '" + at("pack.cdc") +
                               "' as its file is no longer at '" + at("pack.cdc") + "'.\n");
    if (somethingThere)
      EXPECT_EQ(readAll(at("pack.cdc")), "an unrelated file");
    else
      EXPECT_FALSE(std::filesystem::exists(at("pack.cdc")));
    EXPECT_FALSE(std::filesystem::exists(at("pack.cdc.defrag")));
    EXPECT_EQ(readAll(at("moved.cdc")), movedBefore);
    EXPECT_EQ(loadBytes(*mgr_->get(id)->getContainer(), "kept", "k"), kept);
    ASSERT_TRUE(mgr_->close(0));
    std::filesystem::remove(at("pack.cdc"));
    std::filesystem::remove(at("moved.cdc"));
  }
}

// Opened through a link, the archive is the file the link leads to: the
// defragment compacts that file and the link stays a link.
TEST_F(ArchiveMgrTest, ThroughALinkDefragmentReplacesTheFileItLeadsTo) {
  ASSERT_EQ(mkdir(at("real").c_str(), 0755), 0);
  const Bytes kept = sampleData(4000, 1);
  ASSERT_TRUE(mgr_->close(fragmentedArchive(*mgr_, name("real/pack"), kept)));
  ASSERT_EQ(symlink("real/pack.cdc", at("link.cdc").c_str()), 0);
  const size_t before = readAll(at("real/pack.cdc")).size();
  const int id = mgr_->open(name("link"));
  ASSERT_GT(id, 0);
  ASSERT_EQ(mgr_->get(id)->defragment(0), 0) << kit_.text();
  EXPECT_TRUE(std::filesystem::is_symlink(at("link.cdc")));
  EXPECT_EQ(readAll(at("real/pack.cdc")).size(), before - 6000);
  EXPECT_FALSE(std::filesystem::exists(at("real/pack.cdc.defrag")));
  EXPECT_EQ(mgr_->open(name("real/pack")), id);  // still one file, one archive
  EXPECT_EQ(loadBytes(*mgr_->get(id)->getContainer(), "kept", "k"), kept);
}

// Between processes one writer at a time: an archive open for writing holds
// its file exclusively, one open read-only holds it shared.
TEST_F(ArchiveMgrTest, AnotherProcessHoldingTheFileKeepsWritersOut) {
  ASSERT_TRUE(mgr_->close(mgr_->create(name("pack"), 0)));
  const std::string forWriting = "\n[ArchiveMgr] Warning: couldn't open '" + at("pack.cdc") +
                                 "' for writing as another process has it open.\n";
  const std::string forReading = "\n[ArchiveMgr] Warning: couldn't open '" + at("pack.cdc") +
                                 "' for reading as another process has it open for writing.\n";
  struct Case {
    const char* what;
    bool otherWrites;
    bool readOnly;
    int code;
    std::string warning;
  };
  const Case cases[] = {
      {"writer beside a writer", true, false, -1468, forWriting},
      {"reader beside a writer", true, true, -1468, forReading},
      {"writer beside a reader", false, false, -1468, forWriting},
      {"reader beside a reader", false, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OtherProcess other(at("pack.cdc"), c.otherWrites);
    ASSERT_TRUE(other.locked());
    kit_.clear();
    const int id = mgr_->open(name("pack"), c.readOnly);
    if (c.code == 0) {
      EXPECT_GT(id, 0);
      ASSERT_TRUE(mgr_->close(id));
    } else {
      EXPECT_EQ(id, c.code);
    }
    EXPECT_EQ(kit_.text(), c.warning);
    EXPECT_EQ(mgr_->getCount(), 0u);
  }
  // Once the other process is gone, writing works again.
  const int id = mgr_->open(name("pack"));
  EXPECT_GT(id, 0);
}

// The other way round: while this process writes an archive, a second process
// of the kit cannot open it for writing, and once it is closed it can.
TEST_F(ArchiveMgrTest, ASecondProcessCannotWriteAnArchiveThisOneWrites) {
  const int id = mgr_->create(name("pack"), 0);
  ASSERT_GT(id, 0);
  ArchiveMgr* mgr = mgr_;
  const String path = name("pack");
  auto openInChild = [mgr, path] {
    mgr->close(0);  // the copy of this process's archives is not the child's own
    const int code = mgr->open(path);
    return code == -1468 ? 1 : code > 0 ? 0 : 2;
  };
  EXPECT_EQ(inChildProcess(openInChild), 1);
  ASSERT_TRUE(mgr_->close(id));
  EXPECT_EQ(inChildProcess(openInChild), 0);
}

// The leftover of a defragment is deleted only when nobody holds it: a file
// another process is still writing stays, and a defragment then says what is
// in its way, as it does for a directory or a pipe of that name.
TEST_F(ArchiveMgrTest, TheDefragmentNameInUseOrInTheWayIsNeverDeleted) {
  const Bytes kept = sampleData(4000, 1);
  ASSERT_TRUE(mgr_->close(fragmentedArchive(*mgr_, name("pack"), kept)));
  const std::string leftover = at("pack.cdc.defrag");
  writeAll(leftover, "another process's defragment");
  {
    OtherProcess writer(leftover, true);
    ASSERT_TRUE(writer.locked());
    const int id = mgr_->open(name("pack"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(readAll(leftover), "another process's defragment");
    kit_.clear();
    EXPECT_EQ(mgr_->get(id)->defragment(0), -568);
    EXPECT_EQ(kit_.text(), "\n[ArchiveMgr] Warning: couldn't defragment '" + at("pack.cdc") +
                               "' as '" + leftover + "' is in the way (a file in use).\n");
    EXPECT_EQ(readAll(leftover), "another process's defragment");
    ASSERT_TRUE(mgr_->close(id));
  }
  // Nobody holds it now: it is a stale leftover and goes.
  const int id = mgr_->open(name("pack"));
  ASSERT_GT(id, 0);
  EXPECT_FALSE(std::filesystem::exists(leftover));

  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory);
    ASSERT_EQ(directory ? mkdir(leftover.c_str(), 0755) : mkfifo(leftover.c_str(), 0644), 0);
    kit_.clear();
    EXPECT_EQ(mgr_->get(id)->defragment(0), -568);
    EXPECT_EQ(kit_.text(), "\n[ArchiveMgr] Warning: couldn't defragment '" + at("pack.cdc") +
                               "' as '" + leftover + "' is in the way (not a regular file).\n");
    EXPECT_TRUE(std::filesystem::exists(leftover));
    std::filesystem::remove(leftover);
  }
  EXPECT_EQ(mgr_->get(id)->defragment(0), 0);
  EXPECT_EQ(loadBytes(*mgr_->get(id)->getContainer(), "kept", "k"), kept);
}

TEST_F(ArchiveMgrTest, ArchivesLeftOpenAreReportedWhenTheKitCloses) {
  mgr_->create(name("left1"), 0);
  mgr_->create(name("left2"), 0);
  kit_.clear();
  Main::Terminate();
  EXPECT_NE(
      kit_.text().find("\n[ArchiveMgr] Warning: your application has left 2 elements opened.\n"),
      std::string::npos);
}

}  // namespace
}  // namespace Halvex
