#pragma once
// The kit's object model: every public class derives from Base; managers own a
// registry of objects keyed by 32-bit ids; every public object keeps all of its
// state behind one private-implementation pointer.
#include <cstdint>
#include <unordered_map>

#include "core/cmem_allocator.h"
#include "core/stl_allocator.h"

namespace Halvex {

class ObjectBase;

// Root of every private implementation.
class PIMPL_B : public CMemAllocator {
 public:
  virtual ~PIMPL_B() = default;
};

// Private-implementation base of managed objects: id and name.
class PIMPL_O : public PIMPL_B {
 public:
  PIMPL_O(uint32_t objectId, const String& objectName) : id(objectId), name(objectName) {}

  uint32_t id = 0;
  String name;
};

// Private-implementation base of managers: the registry and its statistics.
class PIMPL_M : public PIMPL_B {
 public:
  explicit PIMPL_M(uint32_t tag);
  // Destroys every object still registered, in registry order.
  ~PIMPL_M() override;

  // Id of the object whose name equals `name` exactly (the lowest id, should two
  // share it), or 0. Looks the name up in `names`, not through the objects.
  uint32_t findByName(const String& name) const;
  // Keep `names` right: every object enters and leaves the registry, and changes
  // its name, through these (registerObject, destroyObject, renameObject).
  void indexName(uint32_t id, const String& name);
  void unindexName(uint32_t id, const String& name);
  // Gives the object `id`, whose stored name is `storedName`, the name `name`.
  void renameIndexed(uint32_t id, String& storedName, const String& name);
  // The id the next created object gets.
  uint32_t nextId() const { return idTag | totalOpened; }
  void countOpened();
  void countClosed() { --currentOpened; }
  ObjectBase* find(uint32_t id) const;

  uint32_t idTag;
  HashMap<uint32_t, ObjectBase*> elements;
  uint32_t totalOpened = 0;
  uint32_t maxOpened = 0;
  uint32_t currentOpened = 0;
  uint32_t sharedOpened = 0;
  uint32_t sharedClosed = 0;
  // Name to id of every registered object, so that finding a name costs the same
  // with twenty thousand objects as with two.
  std::unordered_multimap<String, uint32_t, StringHash, std::equal_to<String>,
                          stl_allocator<std::pair<const String, uint32_t>>>
      names;
};

// Longest object name kept; longer names are cut.
constexpr std::size_t kMaxNameLength = 63;

// Checks a working copy of a requested name: -1 when empty, otherwise cuts it to
// `limit` - 1 characters and returns 0.
int checkName(String& name, std::size_t limit = kMaxNameLength + 1);

// Root of every public kit class. Single interfaces (Main, Timer, Tool, GFX,
// NetTCP) are destroyed through their own class, so the destructor is not virtual.
class Base : public CMemAllocator {
 public:
  virtual bool info(int id) = 0;

 protected:
  Base() = default;
  ~Base() = default;
};

// Root of every manager. It holds the manager's private implementation; a
// manager reaches its own fields through a cast to its PIMPL.
class ManagerBase : public Base {
 public:
  bool info(int id) override = 0;
  virtual ~ManagerBase();
  virtual int create(const String& name, unsigned version) = 0;
  virtual bool close(int id) = 0;
  virtual uint32_t getCount();
  virtual int setName(uint32_t id, const String& name) = 0;

 protected:
  explicit ManagerBase(PIMPL_M* state) : pimpl(state) {}
  PIMPL_M* pimpl;
};

struct ManagerDescriptor;

// Root of every managed object.
class ObjectBase : public Base {
 public:
  bool info(int id) override = 0;
  virtual ~ObjectBase();
  virtual const String& getName();
  virtual uint32_t getID();

 protected:
  explicit ObjectBase(PIMPL_O* state) : pimpl(state) {}
  PIMPL_O* pimpl;

 private:
  // Renaming belongs to the manager's setName.
  friend int renameObject(PIMPL_M& registry, const ManagerDescriptor& d, uint32_t id,
                          const String& requestedName);
};

}  // namespace Halvex
