// Opening files by path: only regular files are opened, and nothing else (a
// pipe nobody writes, a directory, a device) can hold an open or a read up.
// Every loader of the kit that takes a path refuses such things at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "archive/archive_mgr.h"
#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "config/config_mgr.h"
#include "core/main.h"
#include "platform/file_io.h"
#include "support/log_capture.h"
#include "tileengine/tile_engine_mgr.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::contains;
using testing::KitSession;

// A folder holding a pipe nobody writes, a directory, a link to a device and
// a regular file.
class Specials : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::scratchPath("specials");
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    fifo_ = folder_ + "/pipe.cdc";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0644), 0);
    directory_ = folder_ + "/folder.cdc";
    ASSERT_EQ(mkdir(directory_.c_str(), 0755), 0);
    device_ = folder_ + "/zero.cdc";  // a link to the device that never ends
    ASSERT_EQ(symlink("/dev/zero", device_.c_str()), 0);
    regular_ = folder_ + "/plain.txt";
    std::ofstream(regular_) << "plain bytes";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs `work` on its own thread and waits at most a few seconds. Should it
  // hang in the pipe's open, a writer is opened so it comes back, and the
  // case fails.
  bool finishesAtOnce(const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool inTime = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!inTime) {
      const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    runner.join();
    return inTime;
  }

  struct Special {
    const char* what;
    std::string path;
  };
  std::vector<Special> specials() const {
    return {{"a pipe nobody writes", fifo_}, {"a directory", directory_}, {"a device", device_}};
  }

  std::string folder_, fifo_, directory_, device_, regular_;
};

TEST_F(Specials, OnlyRegularFilesOpen) {
  for (const Special& special : specials()) {
    for (const bool writable : {false, true}) {
      SCOPED_TRACE(std::string(special.what) + (writable ? ", for writing" : ", for reading"));
      platform::OpenError error = platform::OpenError::None;
      int fd = -2;
      ASSERT_TRUE(finishesAtOnce([&] { fd = platform::openFile(special.path, writable, &error); }));
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, platform::OpenError::NotRegular);
    }
  }
  platform::OpenError error = platform::OpenError::Other;
  const int fd = platform::openFile(regular_, false, &error);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(error, platform::OpenError::None);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads of the file wait as usual
  platform::closeFile(fd);
  EXPECT_EQ(platform::openFile(folder_ + "/missing", false, &error), -1);
  EXPECT_EQ(error, platform::OpenError::NotFound);
}

TEST_F(Specials, ReadingAWholeFileSaysWhyItCannot) {
  String bytes;
  std::string reason;
  ASSERT_TRUE(platform::readWholeFile(regular_, 11, bytes, &reason)) << reason;
  EXPECT_EQ(std::string(bytes.c_str()), "plain bytes");
  struct Case {
    std::string path;
    uint64_t limit;
    std::string reason;
  };
  const Case cases[] = {
      {fifo_, 100, "it is not a regular file (a directory, a pipe, a device or a socket)"},
      {"/dev/zero", 100, "it is not a regular file (a directory, a pipe, a device or a socket)"},
      {folder_ + "/missing", 100, "there is no such file"},
      {regular_, 10, "it is larger than the limit of 10 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    reason.clear();
    ASSERT_TRUE(finishesAtOnce([&] {
      EXPECT_FALSE(platform::readWholeFile(c.path, c.limit, bytes, &reason));
    }));
    EXPECT_EQ(reason, c.reason);
  }
}

// Each loader that takes a path gives up at once with one warning.
TEST_F(Specials, EveryPathLoaderRefusesThemAtOnce) {
  KitSession kit;
  Main* main = kit.main();
  ASSERT_TRUE(main->getConfigMgr()->openAudio());
  AudioTrackMgr* tracks = main->getAudioTrackMgr();
  AudioTrack* track = tracks->get(tracks->create("track", 10));
  ASSERT_NE(track, nullptr);
  struct Loader {
    const char* what;
    std::function<bool(const std::string&)> fails;
    const char* reason;  // what the warning says, when it names the cause
  };
  const char* const notRegular = "it is not a regular file";
  const Loader loaders[] = {
      {"XML document",
       [&](const std::string& path) {
         return main->getXMLMgr()->loadFromFile("doc", path.c_str()) == XR_FILE_UNREADABLE;
       },
       notRegular},
      {"archive",
       [&](const std::string& path) {
         return main->getArchiveMgr()->open(path.c_str(), true) == -724;
       },
       notRegular},
      {"audio track",
       [&](const std::string& path) { return track && !track->loadFromFile(path.c_str()); },
       notRegular},
      {"level", [&](const std::string& path) { return main->getTileEngineMgr()->load(path.c_str()) < 0; },
       "is not a regular file"},
  };
  for (const Loader& loader : loaders) {
    for (const Special& special : specials()) {
      SCOPED_TRACE(std::string(loader.what) + " from " + special.what);
      kit.clear();
      bool failed = false;
      ASSERT_TRUE(finishesAtOnce([&] { failed = loader.fails(special.path); }));
      EXPECT_TRUE(failed);
      const std::string text = kit.text();
      const size_t first = text.find("Warning");
      EXPECT_NE(first, std::string::npos) << text;
      EXPECT_EQ(text.find("Warning", first + 1), std::string::npos) << text;
      EXPECT_TRUE(contains(text, loader.reason)) << text;
    }
  }
}

}  // namespace
}  // namespace Halvex
