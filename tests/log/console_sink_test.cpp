// The log's console sink entered again from inside itself: refused with a
// line on standard error, never a wait for itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "log/console_sink.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

// Ends the process with SIGALRM when the scope takes longer than `seconds`,
// so a wait that never ends fails the test instead of stalling the run.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
};

Log* gLog = nullptr;
bool (*gInside)() = nullptr;  // what the sink does inside itself
std::atomic<int> gDelivered{0};
std::atomic<int> gRefused{0};
std::atomic<int> gAccepted{0};

void otherSink(const char*) {}

void reentrantSink(const char*) {
  gDelivered.fetch_add(1);
  (gInside() ? gAccepted : gRefused).fetch_add(1);
}

struct ReentryCase {
  const char* name;
  bool (*inside)();
  const char* message;  // on standard error
};

class ConsoleSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = kit.main()->getLogMgr()->get(kit.main()->getLogMgr()->create("probe", 0));
    ASSERT_TRUE(gLog->setup("App", LL_INFO, LM_CONSOLE, "", "", "", ""));
    gDelivered = gRefused = gAccepted = 0;
  }
  void TearDown() override { setLogConsoleSink(nullptr); }

  testing::KitSession kit;
};

TEST_F(ConsoleSinkTest, ASinkThatEntersItselfAgainIsRefusedNotLeftWaiting) {
  const ReentryCase cases[] = {
      {"replacing the sink", [] { return setLogConsoleSink(otherSink); },
       "setLogConsoleSink was called from inside the console sink"},
      {"removing the sink", [] { return setLogConsoleSink(nullptr); },
       "setLogConsoleSink was called from inside the console sink"},
      {"printing to the console", [] { return printToLogConsole("again\n"); },
       "the console sink printed to the console from inside itself"},
      {"a message to the same log", [] { return gLog->msg(LL_INFO, "again\n"); },
       "log 'probe' was written to from inside its own output"},
      {"indenting the same log", [] { return gLog->pushIndent(2); },
       "log 'probe' was written to from inside its own output"},
      {"a prefix on the same log", [] { return gLog->setPrefix("|"); },
       "log 'probe' was written to from inside its own output"},
  };
  HangGuard guard(30);
  for (const ReentryCase& c : cases) {
    SCOPED_TRACE(c.name);
    gInside = c.inside;
    gDelivered = gRefused = gAccepted = 0;
    ASSERT_TRUE(setLogConsoleSink(reentrantSink));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(gLog->msg(LL_INFO, "text\n"));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gDelivered.load(), 1);
    EXPECT_EQ(gRefused.load(), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(logConsoleSink(), &reentrantSink) << "the sink stays as it was";
  }
  // Outside the sink every call works as before.
  EXPECT_TRUE(setLogConsoleSink(otherSink));
  EXPECT_TRUE(printToLogConsole("x"));
  EXPECT_TRUE(gLog->pushIndent(2));
  EXPECT_TRUE(gLog->popIndent());
}

// Each thread's entry into the sink is its own: threads that log at once are
// neither refused for one another nor kept waiting, and a re-entry on one
// thread is refused there only.
TEST_F(ConsoleSinkTest, ThreadsLoggingThroughTheSinkAtOnce) {
  gInside = [] { return printToLogConsole("again\n"); };
  ASSERT_TRUE(setLogConsoleSink(reentrantSink));
  constexpr int kThreads = 4, kLines = 300;
  HangGuard guard(60);
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kLines; ++i) gLog->msg(LL_INFO, "line %d\n", i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(gDelivered.load(), kThreads * kLines);
  EXPECT_EQ(gRefused.load(), kThreads * kLines);
  EXPECT_TRUE(setLogConsoleSink(nullptr));
}

}  // namespace
}  // namespace Halvex
