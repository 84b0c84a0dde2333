#include "log/console_sink.h"

#include <atomic>
#include <thread>

namespace Halvex {

namespace {
std::atomic<ConsoleSink> gConsoleSink{nullptr};
// Threads inside the sink right now. Counted before the sink is read, so that
// whoever removes it sees every caller that may still hold the old one.
std::atomic<int> gInSink{0};
std::atomic<KitClock> gClock{nullptr};
}  // namespace

void setLogConsoleSink(ConsoleSink sink) {
  gConsoleSink.store(sink);
  while (gInSink.load() != 0) std::this_thread::yield();
}

ConsoleSink logConsoleSink() { return gConsoleSink.load(std::memory_order_acquire); }

bool printToLogConsole(const char* text) {
  gInSink.fetch_add(1);
  const ConsoleSink sink = gConsoleSink.load();
  if (sink) sink(text);
  gInSink.fetch_sub(1);
  return sink != nullptr;
}

void setLogClock(KitClock clock) { gClock.store(clock); }
KitClock logClock() { return gClock.load(std::memory_order_acquire); }

}  // namespace Halvex
