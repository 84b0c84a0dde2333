// The whole life of the default log: set up with file and standard output,
// messages at every level, then Terminate.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

TEST(LogEndToEnd, HeaderInFileColoursOnStdoutClosingLineLast) {
  Main::Terminate();
  const std::string path = testing::scratchPath("e2e") + ".log";
  ::testing::internal::CaptureStdout();
  Main* main = Main::Instance();
  Log* log = main->getLogMgr()->get(0);
  ASSERT_TRUE(log->setup("EndToEnd", LL_TRACE, LM_FILE | LM_STDOUT, path.c_str(), "", "", ""));
  const char* names[] = {"critical", "error", "warning", "info", "debug", "trace"};
  for (int level = LL_CRITICAL; level <= LL_TRACE; ++level) {
    log->msg(level, "%s message\n", names[level - 1]);
  }
  Main::Terminate();
  const std::string out = ::testing::internal::GetCapturedStdout();

  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string file = buffer.str();
  std::remove(path.c_str());

  const std::string body =
      "critical message\nerror message\nwarning message\ninfo message\ndebug message\ntrace message\n";
  const std::string closing = "\n[Halvex] Info: GDK closed.\n";

  // Standard output: no header, each level in its colour, the closing line last.
  EXPECT_EQ(out,
            "\33[1;35mcritical message\n\33[0m"
            "\33[31merror message\n\33[0m"
            "\33[33mwarning message\n\33[0m"
            "info message\n"
            "\33[36mdebug message\n\33[0m"
            "\33[90mtrace message\n\33[0m" +
                closing);

  // The file: the header first, then the same lines without colour, closing line last.
  EXPECT_EQ(file.rfind("==============================================================\n", 0), 0u);
  EXPECT_NE(file.find("Application: EndToEnd\n"), std::string::npos);
  EXPECT_EQ(file.find('\33'), std::string::npos);
  const std::size_t bodyAt = file.find(body);
  ASSERT_NE(bodyAt, std::string::npos) << file;
  EXPECT_GT(bodyAt, file.find("System Information:"));
  EXPECT_EQ(file.substr(bodyAt + body.size()), closing);
}

}  // namespace
}  // namespace Halvex
