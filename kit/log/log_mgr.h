#pragma once
// LogMgr: the manager of logs. It creates the "default" log that every kit
// message goes to; that log is never closed while the manager lives.
#include "core/base.h"
#include "log/log_codes.h"

namespace Halvex {

class Log;

class LogMgr final : public ManagerBase {
 public:
  LogMgr();
  ~LogMgr() override;

  bool info(int id) override;
  // The new id, or -1 (empty name), -2 (name in use), -3 (id already registered).
  int create(const String& name, unsigned version) override;
  // Closes one log, or every log but the default one for id 0. Always true.
  bool close(int id) override;
  // 0, or -1 (empty name), -2 (name in use), -3 (no log with that id).
  int setName(uint32_t id, const String& name) override;

  // The log with that id; id 0 is the default log.
  Log* get(int id);
};

}  // namespace Halvex
