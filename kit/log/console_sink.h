#pragma once
// The console destination of logs. The GUI installs the sink that prints into
// the kit console; until it does, console output goes nowhere.

namespace Halvex {

using ConsoleSink = void (*)(const char* text);

// Installs (or with null removes) the function that receives console lines.
void setLogConsoleSink(ConsoleSink sink);
ConsoleSink logConsoleSink();

// Source of the time stamps of log files (milliseconds of kit time). The timer
// installs it; without one the stamps read 0.
using KitClock = unsigned long long (*)();
void setLogClock(KitClock clock);
KitClock logClock();

}  // namespace Halvex
