/*
 * Filters each message by status and level, then writes it under the log's spin lock to standard
 * output (coloured by level), the log file (optionally time-stamped) and the console sink, each
 * after the current line prefix. That prefix is the prefix text followed by the summed indentation
 * blanks; the push, pop and prefix calls rebuild it under the same lock, so one message never sees
 * a half-changed prefix. setup must run first: it enables the log, opens the destinations through
 * setMode and writes the file header.
 */
#include "log/log.h"

#include <cstdio>
#include <exception>
#include <new>

#include "core/format.h"
#include "core/report.h"
#include "log/console_sink.h"
#include "log/log_pimpl.h"
#include "platform/paths.h"

namespace Halvex {

namespace {
// Terminal colour escape sequences for standard output; LL_INFO and unknown levels get none, so
// those lines keep the terminal's own colour and no reset is written after them.
const char* levelColour(int level) {
  switch (level) {
    case LL_CRITICAL: return "\33[1;35m";
    case LL_ERROR: return "\33[31m";
    case LL_WARNING: return "\33[33m";
    case LL_DEBUG: return "\33[36m";
    case LL_TRACE: return "\33[90m";
    default: return nullptr;
  }
}

// Indexes the table by the level value, so 3 gives "LL_WARNING"; anything outside 0..6 gives
// "UNKNOWN" instead of reading past the table.
const char* levelName(int level) {
  static const char* const names[] = {"LL_OFF",  "LL_CRITICAL", "LL_ERROR", "LL_WARNING",
                                      "LL_INFO", "LL_DEBUG",    "LL_TRACE"};
  return (level >= LL_OFF && level <= LL_TRACE) ? names[level] : "UNKNOWN";
}

const char* statusText(int status) {
  switch (status) {
    case 0: return "disabled";
    case 1: return "enabled";
    case 2: return "enabled but is paused";
    default: return "unknown";
  }
}

// Sums to 30; setMode rejects a nonzero mode that has none of these bits, so mode 1 alone returns
// LR_NO_MODE.
constexpr int kKnownModes = LM_FILE | LM_FILEAPPEND | LM_STDOUT | LM_CONSOLE;

// The logs whose lock this thread holds, innermost last. A log's own output
// (its console sink) that writes to the log again is refused instead of
// waiting for a lock that this very thread holds. Nesting deeper than the
// list is not recorded (the lock is still taken).
constexpr int kHeldLogs = 8;
thread_local const Log::PIMPL* tHeldLogs[kHeldLogs];
thread_local int tHeldCount = 0;

// Takes a log's lock for the scope, unless this thread already holds it: then
// nothing is taken, one line goes to standard error, and taken() is false.
class LogLockScope {
 public:
  explicit LogLockScope(Log::PIMPL& p) : p_(p) {
    for (int i = 0; i < tHeldCount && i < kHeldLogs; ++i) {
      if (tHeldLogs[i] == &p) {
        std::fprintf(stderr, "[Log] Error: log '%s' was written to from inside its own output; the call is refused.\n",
                     p.name.c_str());
        std::fflush(stderr);
        return;
      }
    }
    p_.lock.lock();
    // The count rises even past kHeldLogs, so each destructor's decrement matches its constructor;
    // an entry is only written while a slot is free.
    if (tHeldCount < kHeldLogs) tHeldLogs[tHeldCount] = &p;
    ++tHeldCount;
    taken_ = true;
  }
  ~LogLockScope() {
    if (!taken_) return;
    // Scopes on one thread end in reverse order of construction, so dropping the count removes
    // exactly the entry this scope added.
    --tHeldCount;
    p_.lock.unlock();
  }
  LogLockScope(const LogLockScope&) = delete;
  LogLockScope& operator=(const LogLockScope&) = delete;
  bool taken() const { return taken_; }

 private:
  Log::PIMPL& p_;
  bool taken_ = false;
};

}  // namespace

Log::PIMPL::~PIMPL() {
  if (file) std::fclose(file);
}

bool Log::PIMPL::buildLinePrefix(const String& prefix, int indent, String& out) noexcept {
  try {
    // Built in a local string and swapped in only at the end, so a failed allocation leaves `out`
    // as it was; prefix "|" with indent 2 gives "|  ".
    String built;
    built.reserve(prefix.size() + static_cast<std::size_t>(indent));
    built = prefix;
    built.append(static_cast<std::size_t>(indent), ' ');
    out.swap(built);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Log::Log(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

Log::~Log() = default;

Log::PIMPL* Log::impl() { return static_cast<PIMPL*>(pimpl); }

bool Log::msg(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool result = vmsg(level, format, args);
  va_end(args);
  return result;
}

bool Log::vmsg(int level, const char* format, va_list args) {
  PIMPL& p = *impl();
  // Paused (status 2) and disabled (status 0) logs both fail here, as does a log with no
  // destination.
  if (p.status != 1 || p.mode == 0) return false;
  // A filtered message still counts as success: with the log at LL_INFO (4), an LL_DEBUG (5)
  // message returns true unprinted, and log level 0 filters everything.
  if (p.level == 0 || level > p.level) return true;

  LogLockScope guard(p);
  if (!guard.taken()) return false;
  if (p.mode & LM_STDOUT) {
    const char* colour = levelColour(level);
    if (colour) std::fputs(colour, stdout);
    if (!p.linePrefix.empty()) std::fputs(p.linePrefix.c_str(), stdout);
    va_list copy;
    // Each of the first two destinations reads its own va_copy, because a va_list can be consumed
    // only once and later destinations still need the arguments.
    va_copy(copy, args);
    std::vfprintf(stdout, format, copy);
    va_end(copy);
    if (colour) std::fputs("\33[0m", stdout);
    // Lines without an end ("1. Benchmarking ... ") must show at once.
    std::fflush(stdout);
  }
  if ((p.mode & (LM_FILE | LM_FILEAPPEND)) && p.file) {
    // LL_INFO lines, which include the whole setup header, carry no stamp; a clock reading of
    // 12345 ms prints "{12.345s}", and no clock prints "{0.000s}".
    if (p.timeStamp && level != LL_INFO) {
      KitClock clock = logClock();
      const float ms = clock ? static_cast<float>(clock()) : 0.0f;
      std::fprintf(p.file, "{%.3fs}", ms / 1000.0f);
    }
    if (!p.linePrefix.empty()) std::fputs(p.linePrefix.c_str(), p.file);
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(p.file, format, copy);
    va_end(copy);
    // Flushed after every message, so the file holds every line written so far.
    std::fflush(p.file);
  }
  if (p.mode & LM_CONSOLE) {
    // The console gets the prefixed line in one piece; without memory for it,
    // this destination is skipped.
    if (logConsoleSink()) {
      String line;
      bool stored = true;
      try {
        line = p.linePrefix;
      } catch (const std::exception&) {
        stored = false;
      }
      // The console is the last consumer, so it formats from `args` directly; the sink receives
      // prefix and message as one string.
      if (stored && appendFormatV(line, format, args)) printToLogConsole(line.c_str());
    }
  }
  return true;
}

bool Log::setup(const String& appName, int level, int mode, const String& path,
                const String& author, const String& email, const String& website) {
  PIMPL& p = *impl();
  // Setup succeeds only once: a log already set up (even when paused) or an empty application name
  // is refused.
  if (p.status != 0 || appName.empty()) return false;
  p.level = level;
  // Status must be 1 before setMode, which refuses a log that is not set up; on failure it returns
  // to 0 so setup can be tried again.
  p.status = 1;
  if (setMode(mode, path) != 0) {
    p.status = 0;
    return false;
  }
  if (mode & (LM_FILE | LM_FILEAPPEND)) {
    // The header goes to the file only.
    p.mode = LM_FILE;
    // vmsg tests both file bits, so the narrowed mode still reaches a file opened for appending;
    // the requested mode is restored right after.
    writeLogHeader(*this, appName, author, email, website);
  }
  p.mode = mode;
  return true;
}

int Log::setMode(int mode, const String& path) {
  PIMPL& p = *impl();
  if (p.status == 0) return LR_NOT_SET_UP;
  // Mode 0 closes the file but keeps filePath, so a later file mode reopens the same path.
  if (mode == 0) {
    if (p.file) std::fclose(p.file);
    p.file = nullptr;
    p.mode = 0;
    return 0;
  }
  if ((mode & kKnownModes) == 0) return LR_NO_MODE;
  // A file is opened only when none is open: switching between LM_FILE and LM_FILEAPPEND does not
  // reopen it, and a mode without file bits leaves it open but unused.
  if ((mode & (LM_FILE | LM_FILEAPPEND)) && !p.file) {
    // The first path is kept; once filePath is set, later calls' `path` is ignored.
    if (p.filePath.empty()) {
      if (path.empty()) return LR_NO_PATH;
      String absolute = platform::absolutePath(path);
      if (absolute.empty()) return LR_FILE_UNOPENED;
      p.filePath.swap(absolute);
    }
    // With both file bits set, LM_FILE wins and the file is truncated.
    p.file = std::fopen(p.filePath.c_str(), (mode & LM_FILE) ? "w" : "a");
    if (!p.file) return LR_FILE_UNOPENED;
  }
  p.mode = mode;
  return 0;
}

int Log::getLevel() { return impl()->level; }
int Log::getMode() { return impl()->mode; }

// Every change below is made whole or not at all: the new line prefix is built
// first, and only when that worked are the fields changed.
bool Log::pushIndent(int width) {
  PIMPL& p = *impl();
  LogLockScope guard(p);
  if (!guard.taken()) return false;
  // Summed in 64 bits so no width can overflow int; a total of 1020 plus 10 gives 1030, above
  // kMaxIndent, and is refused.
  const int64_t total = int64_t{p.indentTotal} + width;
  if (total < 0 || total > kMaxIndent) return false;
  String prefix;
  if (!PIMPL::buildLinePrefix(p.prefixText, static_cast<int>(total), prefix)) return false;
  try {
    // The step is recorded before any field changes; if this throws, the built prefix is simply
    // discarded.
    p.indentSteps.push_back(width);
  } catch (const std::exception&) {
    return false;
  }
  p.indentTotal = static_cast<int>(total);
  p.linePrefix.swap(prefix);
  return true;
}

bool Log::popIndent() {
  PIMPL& p = *impl();
  LogLockScope guard(p);
  if (!guard.taken() || p.indentSteps.empty()) return false;
  // Undoes exactly the last step: steps {2, 4} with total 6 leave total 2.
  const int total = p.indentTotal - p.indentSteps.back();
  // A shorter prefix only fails without memory; the indentation goes anyway,
  // and the prefix keeps its text without the blanks.
  if (!PIMPL::buildLinePrefix(p.prefixText, total, p.linePrefix)) p.linePrefix.clear();
  p.indentTotal = total;
  p.indentSteps.pop_back();
  return true;
}

bool Log::setPrefix(const char* text) {
  PIMPL& p = *impl();
  LogLockScope guard(p);
  if (!guard.taken()) return false;
  try {
    // Copying the text may throw, so it sits inside the try; both strings are ready before either
    // field is swapped.
    String prefixText(text ? text : "");
    String prefix;
    if (!PIMPL::buildLinePrefix(prefixText, p.indentTotal, prefix)) return false;
    p.prefixText.swap(prefixText);
    p.linePrefix.swap(prefix);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool Log::clearPrefix() {
  PIMPL& p = *impl();
  LogLockScope guard(p);
  if (!guard.taken()) return false;
  p.prefixText.clear();
  // Rebuilt from the indentation alone, so clearing the prefix keeps the current blanks.
  if (!PIMPL::buildLinePrefix(p.prefixText, p.indentTotal, p.linePrefix)) p.linePrefix.clear();
  return true;
}

bool Log::setPaused(bool paused) {
  PIMPL& p = *impl();
  if (p.status == 0) return false;
  // A paused log keeps its destinations and file open; vmsg just returns false while status is 2.
  p.status = paused ? 2 : 1;
  return true;
}

void Log::setTimeStamp(bool enabled) { impl()->timeStamp = enabled ? 1 : 0; }

// Reports this log's settings through the kit log, not through itself; the id argument is not
// used.
bool Log::info(int) {
  PIMPL& p = *impl();
  Log* out = kitLog();
  if (!out) return true;
  out->msg(LL_INFO, "\n");
  out->msg(LL_INFO, "- Log id %#6x '%s': \n", p.id, p.name.c_str());
  IndentScope indent(2);
  // The longest mode text, all four names, is 43 characters, well inside 64.
  char modeText[64];
  std::snprintf(modeText, sizeof modeText, "%s%s%s%s%s", p.mode == 0 ? "LM_NULL" : "",
                (p.mode & LM_FILE) ? "LM_FILE " : "", (p.mode & LM_FILEAPPEND) ? "LM_FILEAPPEND " : "",
                (p.mode & LM_STDOUT) ? "LM_STDOUT " : "", (p.mode & LM_CONSOLE) ? "LM_CONSOLE " : "");
  out->msg(LL_INFO, "LogMode: %s - LogLevel: %s\n", modeText, levelName(p.level));
  out->msg(LL_INFO, "Status: %s - TimeStamp: %s\n", statusText(p.status),
           p.timeStamp ? "enabled" : "disabled");
  out->msg(LL_INFO, "File '%s'\n", p.filePath.c_str());
  return true;
}

}  // namespace Halvex
