/*
 * Sends kit messages to log 0 of the current Main's LogMgr and does nothing when there is no Main,
 * manager or log. ReportScope frames a report with a heading, a "|" prefix and a two-column
 * indent, all undone on destruction; IndentScope adds one nested indent.
 */
#include "core/report.h"

#include <cstdarg>

#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"

namespace Halvex {

Log* kitLog() {
  Main* main = Main::Current();
  if (!main) return nullptr;
  LogMgr* logs = main->getLogMgr();
  return logs ? logs->get(0) : nullptr;
}

void kitMsg(int level, const char* format, ...) {
  Log* log = kitLog();
  if (!log) return;
  va_list args;
  va_start(args, format);
  log->vmsg(level, format, args);
  va_end(args);
}

ReportScope::ReportScope(const char* heading) : log_(kitLog()) {
  if (!log_) return;
  log_->msg(LL_INFO, "\n[%s] Info:\n", heading);
  log_->setPrefix("|");
  indented_ = log_->pushIndent(2);
}

ReportScope::~ReportScope() {
  if (!log_) return;
  // Pops only an indent its own push added.
  if (indented_) log_->popIndent();
  log_->clearPrefix();
  log_->msg(LL_INFO, "\n");
}

IndentScope::IndentScope(int width) : log_(kitLog()) {
  // A refused push is not popped: the pop would take someone else's.
  if (log_ && !log_->pushIndent(width)) log_ = nullptr;
}

IndentScope::~IndentScope() {
  if (log_) log_->popIndent();
}

}  // namespace Halvex
