/*
 * Configures the shared manager helpers for logs through one descriptor, and treats the log under
 * key kLogTag as the default: get(0) maps to it, and close never removes it.
 */
#include "log/log_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "core/report.h"
#include "log/log.h"

namespace Halvex {

namespace {
constexpr uint32_t kLogTag = 0x03000000;

const ManagerDescriptor kLogManager = {
    .className = "LogMgr",
    .kindWord = "log",
    .reportHeading = "Log Manager",
    .emptyLine = "- There is not any log created.\n",
    .invalidNameCode = LR_EMPTY_NAME,
    .nameInUseCode = LR_NAME_IN_USE,
    .duplicateIdCode = LR_DUPLICATE_ID,
    .notFoundCode = LR_NOT_FOUND,
    .renameOrder = RenameOrder::NameInUseFirst,
};
}  // namespace

LogMgr::LogMgr() : ManagerBase(new (std::nothrow) PIMPL_M(kLogTag)) { create("default", 0); }

LogMgr::~LogMgr() {
  // The default log is always open and is not counted as left open.
  if (pimpl->currentOpened > 1) {
    --pimpl->currentOpened;
    // With 3 logs open, the count drops to 2 and 2 are reported as left open.
    warnLeaks(*this, kLogManager, pimpl->currentOpened);
  }
}

bool LogMgr::info(int id) {
  // Without the default log, info fails before anything is reported.
  if (!get(0)) return false;
  return reportManager(*pimpl, kLogManager, id);
}

int LogMgr::create(const String& name, unsigned) {
  return createObject(*pimpl, kLogManager, name, [](uint32_t id, const String& logName, int&) {
    return static_cast<ObjectBase*>(new (std::nothrow) Log(id, logName));
  });
}

bool LogMgr::close(int id) {
  if (id == 0) {
    // The iterator moves on before destroyObject, so removing the current element does not break
    // the loop.
    for (auto it = pimpl->elements.begin(); it != pimpl->elements.end();) {
      const uint32_t current = (it++)->first;
      if (current != kLogTag) destroyObject(*pimpl, current);
    }
    return true;
  }
  // Closing the default log by its own key changes nothing and still returns true.
  if (static_cast<uint32_t>(id) == kLogTag) return true;
  return closeObjects(*pimpl, id);
}

int LogMgr::setName(uint32_t id, const String& name) {
  return renameObject(*pimpl, kLogManager, id, name);
}

Log* LogMgr::get(int id) {
  const uint32_t key = id == 0 ? kLogTag : static_cast<uint32_t>(id);
  return static_cast<Log*>(pimpl->find(key));
}

}  // namespace Halvex
