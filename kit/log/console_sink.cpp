#include "log/console_sink.h"

#include <atomic>

namespace Halvex {

namespace {
std::atomic<ConsoleSink> gConsoleSink{nullptr};
std::atomic<KitClock> gClock{nullptr};
}  // namespace

void setLogConsoleSink(ConsoleSink sink) { gConsoleSink.store(sink); }
ConsoleSink logConsoleSink() { return gConsoleSink.load(std::memory_order_acquire); }

void setLogClock(KitClock clock) { gClock.store(clock); }
KitClock logClock() { return gClock.load(std::memory_order_acquire); }

}  // namespace Halvex
