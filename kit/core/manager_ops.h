#pragma once
// The operations every manager shares, written once: create, close, rename,
// report and the warning at destruction. A manager describes what is its own
// (words, codes, order of checks) in a ManagerDescriptor and calls these.
#include <cstdint>
#include <utility>

#include "core/base.h"

namespace Halvex {

class Log;

// Whether setName looks for a name clash before the id (a rename to the
// object's own name is then refused as in use), or looks the id up first
// (a rename to the current name then succeeds at once).
enum class RenameOrder { NameInUseFirst, IdFirst };

struct ManagerDescriptor {
  const char* className;      // message tag, e.g. "XMLMgr"
  const char* kindWord;       // word for one object in messages, e.g. "XML"
  const char* reportHeading;  // e.g. "XML Manager"
  const char* emptyLine;      // e.g. "- There is not any XML created.\n"
  int invalidNameCode = -511;
  int nameInUseCode = -255;
  int duplicateIdCode = -254;
  int notFoundCode = -1791;
  // setName's own codes, for managers that number its call sites apart from
  // create's (0: invalidNameCode and nameInUseCode).
  int renameInvalidNameCode = 0;
  int renameInUseCode = 0;
  RenameOrder renameOrder = RenameOrder::IdFirst;
  const char* totalLine = "Total elements opened: %d\n";
  const char* maximumLine = "Maximum elements opened: %d\n";
  const char* currentLine = "Current elements opened: %d\n";
  // Optional lines a manager prints after the three counters.
  void (*extraCounterLines)(const PIMPL_M& registry, Log& log) = nullptr;
  // setName variations: the whole warning when the new name is in use (one %s,
  // the name; null: the common wording), and whether a long name is cut or
  // stored whole.
  const char* renameInUseWarning = nullptr;
  bool renameCutsName = true;
  // Whole warnings for managers whose wording differs from the common one
  // (null: the common wording): a create whose name is in use (one %s, the
  // name) and the leak at destruction (one %d, the count).
  const char* createInUseWarning = nullptr;
  const char* leakWarning = nullptr;
};

// Registers a freshly built object under `id` (duplicate id: the object is
// destroyed and the duplicate-id code returned). Returns the id.
int registerObject(PIMPL_M& registry, const ManagerDescriptor& d, uint32_t id, ObjectBase* object);

// Common checks of create: name copied and checked, clash warned about.
// Returns 0 and leaves the usable name in `name`, or the failure code.
int checkNewName(const PIMPL_M& registry, const ManagerDescriptor& d, String& name);

// The create skeleton. `make(id, name, failureCode)` builds the object (and
// prints its own warning on failure), returning null with `failureCode` set
// when it cannot.
template <typename MakeObject>
int createObject(PIMPL_M& registry, const ManagerDescriptor& d, const String& requestedName,
                 MakeObject&& make) {
  String name = requestedName;
  if (int code = checkNewName(registry, d, name); code != 0) return code;
  const uint32_t id = registry.nextId();
  int failureCode = 0;
  ObjectBase* object = std::forward<MakeObject>(make)(id, name, failureCode);
  if (!object) return failureCode;
  return registerObject(registry, d, id, object);
}

// Closes the object with that id, or every object for id 0. Always true.
bool closeObjects(PIMPL_M& registry, int id);

// Destroys one registered object and counts it closed.
void destroyObject(PIMPL_M& registry, uint32_t id);

// The warning of a rename to a name another object has; returns the
// descriptor's rename-in-use code. For managers with their own rename steps.
int warnRenameInUse(const ManagerDescriptor& d, const String& name);

// The setName skeleton with the descriptor's order of checks.
int renameObject(PIMPL_M& registry, const ManagerDescriptor& d, uint32_t id,
                 const String& requestedName);

// The common report: heading, counters, then the object reports (none for -1,
// all for 0, one for its id), or the empty line. Returns true.
bool reportManager(PIMPL_M& registry, const ManagerDescriptor& d, int id);

// The object part of a report on its own, for a manager whose report has its
// own sections around the objects: nothing for -1, the empty line for an empty
// registry, otherwise every object (0, in ascending id order) or the one with
// that id.
void reportObjects(PIMPL_M& registry, const ManagerDescriptor& d, int id);

// Leak warning at destruction, with `openCount` objects left open; the full
// report follows when the default log is at debug level or above.
void warnLeaks(ManagerBase& manager, const ManagerDescriptor& d, uint32_t openCount);

}  // namespace Halvex
