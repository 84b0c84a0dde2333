#pragma once
#include <atomic>
#include <cstdio>

#include "log/log.h"

namespace Halvex {

class Log::PIMPL : public PIMPL_O {
 public:
  using PIMPL_O::PIMPL_O;
  ~PIMPL() override;

  void lock();
  void unlock() { lockFlag.store(0, std::memory_order_release); }
  void rebuildLinePrefix();

  int status = 0;  // 0 disabled, 1 enabled, 2 enabled but paused
  int level = LL_INFO;
  int mode = LM_NULL;
  int timeStamp = 0;
  FILE* file = nullptr;
  std::atomic<int> lockFlag{0};
  String filePath;
  Vector<int> indentSteps;
  int indentTotal = 0;
  String prefixText;
  String linePrefix;
};

// Writes the header block (banner, application, system information) at level 4.
void writeLogHeader(Log& log, const String& appName, const String& author, const String& email,
                    const String& website);

}  // namespace Halvex
