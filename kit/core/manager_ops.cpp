/*
 * Carries out the steps all managers share on a PIMPL_M registry, with a ManagerDescriptor
 * supplying message words and return codes. registerObject and destroyObject keep the id map, the
 * name index and the open counters in step; closing, renaming and reporting go only through them
 * or through lookups. Failures return descriptor codes; successes return the id or 0.
 */
#include "core/manager_ops.h"

#include <algorithm>
#include <new>

#include "core/report.h"
#include "log/log.h"

namespace Halvex {

int registerObject(PIMPL_M& registry, const ManagerDescriptor& d, uint32_t id, ObjectBase* object) {
  // The registry owns the object from here on: on a duplicate id it is deleted, so the caller must
  // not touch it after any return.
  if (!registry.elements.emplace(id, object).second) {
    delete object;
    return d.duplicateIdCode;
  }
  // If indexing the name throws, the map entry is removed and the object deleted before
  // rethrowing, so no half-registered object remains.
  try {
    registry.indexName(id, object->getName());
  } catch (...) {
    registry.elements.erase(id);
    delete object;
    throw;
  }
  // Counted only once both the map and the name index hold the object.
  registry.countOpened();
  return static_cast<int>(id);
}

int checkNewName(const PIMPL_M& registry, const ManagerDescriptor& d, String& name) {
  if (checkName(name) != 0) return d.invalidNameCode;
  if (registry.findByName(name) != 0) {
    if (d.createInUseWarning) {
      kitMsg(LL_WARNING, d.createInUseWarning, name.c_str());
    } else {
      kitMsg(LL_WARNING, "\n[%s] Warning: couldn't create new %s '%s' as its name is already in use.\n",
             d.className, d.kindWord, name.c_str());
    }
    return d.nameInUseCode;
  }
  return 0;
}

void destroyObject(PIMPL_M& registry, uint32_t id) {
  auto it = registry.elements.find(id);
  if (it == registry.elements.end()) return;
  ObjectBase* object = it->second;
  // Unindexed before the object is deleted, while its name can still be read.
  registry.unindexName(id, object->getName());
  registry.elements.erase(it);
  delete object;
  registry.countClosed();
}

bool closeObjects(PIMPL_M& registry, int id) {
  // The loop takes begin() each time because destroyObject erases that entry; an unknown nonzero
  // id is ignored.
  if (id == 0) {
    while (!registry.elements.empty()) destroyObject(registry, registry.elements.begin()->first);
  } else {
    destroyObject(registry, static_cast<uint32_t>(id));
  }
  return true;
}

int warnRenameInUse(const ManagerDescriptor& d, const String& name) {
  if (d.renameInUseWarning) {
    kitMsg(LL_WARNING, d.renameInUseWarning, name.c_str());
  } else {
    kitMsg(LL_WARNING, "\n[%s] Warning: couldn't modify the %s name to '%s' as it is already in use.\n",
           d.className, d.kindWord, name.c_str());
  }
  // A zero rename code falls back to create's in-use code.
  return d.renameInUseCode != 0 ? d.renameInUseCode : d.nameInUseCode;
}

int renameObject(PIMPL_M& registry, const ManagerDescriptor& d, uint32_t id,
                 const String& requestedName) {
  String name = requestedName;
  // With renameCutsName, checkName validates the name and may cut it; otherwise only an empty name
  // is refused and a long one is kept whole.
  if (d.renameCutsName ? checkName(name) != 0 : name.empty()) {
    return d.renameInvalidNameCode != 0 ? d.renameInvalidNameCode : d.invalidNameCode;
  }
  // The clash check comes before the id lookup, so a missing id with a clashing name gets the
  // in-use warning rather than the not-found code.
  if (d.renameOrder == RenameOrder::NameInUseFirst) {
    if (registry.findByName(name) != 0) return warnRenameInUse(d, name);
    ObjectBase* object = registry.find(id);
    if (!object) return d.notFoundCode;
    registry.renameIndexed(id, object->pimpl->name, name);
    return 0;
  }
  ObjectBase* object = registry.find(id);
  if (!object) return d.notFoundCode;
  // Renaming to the current name succeeds quietly before the clash check could find the object
  // itself.
  if (object->getName() == name) return 0;
  if (registry.findByName(name) != 0) return warnRenameInUse(d, name);
  registry.renameIndexed(id, object->pimpl->name, name);
  return 0;
}

bool reportManager(PIMPL_M& registry, const ManagerDescriptor& d, int id) {
  ReportScope scope(d.reportHeading);
  Log* log = kitLog();
  // No log means nothing to print, yet the report still counts as done.
  if (!log) return true;
  log->msg(LL_INFO, d.totalLine, registry.totalOpened);
  log->msg(LL_INFO, d.maximumLine, registry.maxOpened);
  log->msg(LL_INFO, d.currentLine, registry.currentOpened);
  if (d.extraCounterLines) d.extraCounterLines(registry, *log);
  reportObjects(registry, d, id);
  return true;
}

void reportObjects(PIMPL_M& registry, const ManagerDescriptor& d, int id) {
  Log* log = kitLog();
  // An id of -1 asks for the counters only.
  if (!log || id == -1) return;
  if (registry.elements.empty()) {
    log->msg(LL_INFO, "\n");
    log->msg(LL_INFO, "%s", d.emptyLine);
    return;
  }
  if (id != 0) {
    if (ObjectBase* object = registry.find(static_cast<uint32_t>(id))) object->info(0);
    return;
  }
  // Ascending ids, the order the objects were made in, as users read them;
  // in registry order only when the list of ids cannot be had.
  Vector<uint32_t> ids;
  // Reserving first means the push_back calls below cannot throw; only on bad_alloc does the
  // report fall back to map order.
  try {
    ids.reserve(registry.elements.size());
  } catch (const std::bad_alloc&) {
    for (auto& entry : registry.elements) entry.second->info(0);
    return;
  }
  for (const auto& entry : registry.elements) ids.push_back(entry.first);
  // For example, ids 7, 3 and 5 are reported as 3, 5, 7.
  std::sort(ids.begin(), ids.end());
  for (uint32_t key : ids) {
    if (ObjectBase* object = registry.find(key)) object->info(0);
  }
}

void warnLeaks(ManagerBase& manager, const ManagerDescriptor& d, uint32_t openCount) {
  // Nothing is printed when every object was closed.
  if (openCount == 0) return;
  if (d.leakWarning) {
    kitMsg(LL_WARNING, d.leakWarning, openCount);
  } else {
    kitMsg(LL_WARNING, "\n[%s] Warning: your application has left %d elements opened.\n", d.className,
           openCount);
  }
  Log* log = kitLog();
  if (log && log->getLevel() >= LL_DEBUG) manager.info(0);
}

}  // namespace Halvex
