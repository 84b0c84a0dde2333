#pragma once
// Log: a named output channel with a level filter and up to four destinations
// (file, standard output with colours, the kit console, nothing).
#include <cstdarg>
#include <cstdint>

#include "core/base.h"
#include "log/log_codes.h"

namespace Halvex {

// Levels: a message carries one, a log prints messages up to its own.
enum LogLevel : int {
  LL_OFF = 0,
  LL_CRITICAL = 1,
  LL_ERROR = 2,
  LL_WARNING = 3,
  LL_INFO = 4,
  LL_DEBUG = 5,
  LL_TRACE = 6,
};

// Destinations, combinable.
enum LogMode : int {
  LM_NULL = 0,
  LM_FILE = 2,        // file created or truncated
  LM_FILEAPPEND = 4,  // file appended to
  LM_STDOUT = 8,
  LM_CONSOLE = 0x10,  // the kit's GUI console
};

// Threads: msg, vmsg and the indentation and prefix calls may come from any
// thread (each log serialises them with its own lock, so the lines of several
// threads never mix within one message); setup, setMode, setPaused,
// setTimeStamp and info belong to the main thread. A call of msg, vmsg or the
// indentation and prefix calls made from inside the same log's own output (a
// console sink that writes to the log it serves) would wait for itself: it is
// refused instead, with one line on standard error, and returns false.
// Nothing is thrown.
class Log final : public ObjectBase {
 public:
  Log(uint32_t id, const String& name);
  // Closes the log file.
  ~Log() override;

  bool info(int id) override;

  // Prints a message at `level`: false when the log is not enabled or has no
  // destination, true otherwise (also when the level filters it out).
  bool msg(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool vmsg(int level, const char* format, va_list args);

  // Enables the log once: level, destinations, file path, and the header with
  // the kit banner and system information written into the file.
  bool setup(const String& appName, int level, int mode, const String& path,
             const String& author, const String& email, const String& website);

  // 0, or -1 (not set up), -2 (no known mode bit), -3 (no file path), -4 (file
  // cannot be opened).
  int setMode(int mode, const String& path);
  int getLevel();
  int getMode();

  // Adds `width` (negative takes columns away) to the indentation printed
  // before every line. False, with nothing changed, when the total would go
  // below 0 or above 1024 columns, or without memory.
  bool pushIndent(int width);
  // Undoes the last push; false when there is none.
  bool popIndent();
  // The text printed before the indentation (null clears it); false, with
  // nothing changed, without memory.
  bool setPrefix(const char* text);
  bool clearPrefix();

  // Pauses (true) or resumes (false) an enabled log; false when not set up.
  bool setPaused(bool paused);
  // File lines carry the kit time when on.
  void setTimeStamp(bool enabled);

  class PIMPL;

 private:
  PIMPL* impl();
};

}  // namespace Halvex
