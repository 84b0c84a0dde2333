/*
 * Builds a fresh kit per session whose default log writes to a unique scratch file, named from the
 * process id and a process-wide counter. The constructor records the file's size after set-up as a
 * mark, so text() returns only what was logged later; clear() moves the mark to the current end.
 * The destructor terminates the kit before deleting the file.
 */
#include "support/log_capture.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "log/log_mgr.h"

namespace Halvex::testing {

namespace {
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}
}  // namespace

std::string scratchPath(const std::string& stem) {
  static std::atomic<int> counter{0};
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/halvex_" + stem + "_" + std::to_string(getpid()) + "_" +
         std::to_string(counter++);
}

KitSession::KitSession(int level, int extraMode) {
  Main::Terminate();
  main_ = Main::Instance();
  path_ = scratchPath("log") + ".log";
  log()->setup("KitTest", level, LM_FILE | extraMode, path_.c_str(), "", "", "");
  // Set-up has already written the log's header, so the mark skips it.
  mark_ = fileText().size();
}

KitSession::~KitSession() {
  Main::Terminate();
  std::remove(path_.c_str());
}

Log* KitSession::log() const { return main_->getLogMgr()->get(0); }

std::string KitSession::fileText() const { return readFile(path_); }

std::string KitSession::text() const { return fileText().substr(mark_); }

void KitSession::clear() { mark_ = fileText().size(); }

}  // namespace Halvex::testing
