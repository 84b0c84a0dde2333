#pragma once
#include <cstdio>

#include "core/spin_lock.h"

#include "log/log.h"

namespace Halvex {

// The deepest indentation a log takes, in columns.
constexpr int kMaxIndent = 1024;

class Log::PIMPL : public PIMPL_O {
 public:
  using PIMPL_O::PIMPL_O;
  ~PIMPL() override;

  // `prefix` followed by `indent` blanks into `out`; false, with `out`
  // unchanged, when the memory cannot be had.
  static bool buildLinePrefix(const String& prefix, int indent, String& out) noexcept;

  int status = 0;  // 0 disabled, 1 enabled, 2 enabled but paused
  int level = LL_INFO;
  int mode = LM_NULL;
  int timeStamp = 0;
  FILE* file = nullptr;
  SpinLock lock;  // held for one whole message and for every prefix change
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
