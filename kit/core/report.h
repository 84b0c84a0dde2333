#pragma once
// Report and message helpers shared by every manager and interface: the default
// log, the report skeleton (heading, "|" prefix, indentation, closing line) and
// indentation scopes that are always popped, also on early returns.
#include <cstdint>

namespace Halvex {

class Log;

// The default log (id 0 of the log manager), or null while there is none.
Log* kitLog();

// Prints one message on the default log; does nothing without one.
void kitMsg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Heading "\n[<heading>] Info:\n", then the "|" prefix and an indentation of 2;
// at scope end the indentation is popped, the prefix cleared and "\n" printed.
class ReportScope {
 public:
  explicit ReportScope(const char* heading);
  ~ReportScope();
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;

 private:
  Log* log_;
  bool indented_ = false;
};

// Pushes an indentation on the default log for the scope's lifetime.
class IndentScope {
 public:
  explicit IndentScope(int width = 2);
  ~IndentScope();
  IndentScope(const IndentScope&) = delete;
  IndentScope& operator=(const IndentScope&) = delete;

 private:
  Log* log_;
};

}  // namespace Halvex
