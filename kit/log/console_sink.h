#pragma once
// The console destination of logs. The GUI installs the sink that prints into
// the kit console; until it does, console output goes nowhere.
//
// Threads: every call here is safe from any thread.

namespace Halvex {

using ConsoleSink = void (*)(const char* text);

// Installs (or with null removes) the function that receives console lines.
// When it returns, no thread is inside the sink it replaced any more, so what
// that sink prints into may go. Called from inside the sink (which would wait
// for itself) it changes nothing, writes one line on standard error and
// returns false; true otherwise.
bool setLogConsoleSink(ConsoleSink sink);
ConsoleSink logConsoleSink();
// Hands `text` to the installed sink; false when there is none. The sink may
// not be entered again from inside itself: such a text is dropped with one
// line on standard error, and the call returns false.
bool printToLogConsole(const char* text);

// Source of the time stamps of log files (milliseconds of kit time). The timer
// installs it; without one the stamps read 0.
using KitClock = unsigned long long (*)();
void setLogClock(KitClock clock);
KitClock logClock();

}  // namespace Halvex
