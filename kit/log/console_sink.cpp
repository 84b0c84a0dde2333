#include "log/console_sink.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace Halvex {

namespace {
std::atomic<ConsoleSink> gConsoleSink{nullptr};
// Threads inside the sink right now. Counted before the sink is read, so that
// whoever removes it sees every caller that may still hold the old one.
std::atomic<int> gInSink{0};
// Whether this thread is inside the sink: it may neither wait for the sink to
// be left (it would wait for itself) nor enter it again.
thread_local bool tInSink = false;
std::atomic<KitClock> gClock{nullptr};

void reportMisuse(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
}
}  // namespace

bool setLogConsoleSink(ConsoleSink sink) {
  if (tInSink) {
    reportMisuse("[Log] Error: setLogConsoleSink was called from inside the console sink; the call is refused.\n");
    return false;
  }
  gConsoleSink.store(sink);
  while (gInSink.load() != 0) std::this_thread::yield();
  return true;
}

ConsoleSink logConsoleSink() { return gConsoleSink.load(std::memory_order_acquire); }

bool printToLogConsole(const char* text) {
  if (tInSink) {
    reportMisuse("[Log] Error: the console sink printed to the console from inside itself; the text is dropped.\n");
    return false;
  }
  tInSink = true;
  gInSink.fetch_add(1);
  const ConsoleSink sink = gConsoleSink.load();
  if (sink) sink(text);
  gInSink.fetch_sub(1);
  tInSink = false;
  return sink != nullptr;
}

void setLogClock(KitClock clock) { gClock.store(clock); }
KitClock logClock() { return gClock.load(std::memory_order_acquire); }

}  // namespace Halvex
