/*
 * Keeps each manager's registry: objects by id in elements, and a name-to-id multimap kept in step
 * through indexName and unindexName. New ids join idTag with the count of objects ever opened. The
 * manager's state deletes every object still registered, and each object or manager deletes its
 * own PIMPL.
 */
#include "core/base.h"

#include <algorithm>
#include <utility>

namespace Halvex {

namespace {
// A registry starts small; most managers hold a handful of objects.
constexpr std::size_t kInitialBuckets = 8;
}  // namespace

PIMPL_M::PIMPL_M(uint32_t tag) : idTag(tag), elements(kInitialBuckets) {
  elements.max_load_factor(1.0f);
}

PIMPL_M::~PIMPL_M() {
  for (auto& entry : elements) delete entry.second;
  elements.clear();
}

uint32_t PIMPL_M::findByName(const String& name) const {
  uint32_t found = 0;
  const auto [first, last] = names.equal_range(name);
  for (auto it = first; it != last; ++it) {
    // With duplicate names, the lowest id wins; 0 means none found.
    if (found == 0 || it->second < found) found = it->second;
  }
  return found;
}

void PIMPL_M::indexName(uint32_t id, const String& name) {
  names.emplace(name, id);
}

void PIMPL_M::unindexName(uint32_t id, const String& name) {
  const auto [first, last] = names.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      names.erase(it);
      return;
    }
  }
}

void PIMPL_M::renameIndexed(uint32_t id, String& storedName, const String& name) {
  String renamed = name;  // copied first: a failed copy leaves name and index as they were
  // Inserting the new entry before erasing the old one means a throwing insert leaves the old
  // entry in place.
  indexName(id, renamed);
  unindexName(id, storedName);
  storedName = std::move(renamed);
}

void PIMPL_M::countOpened() {
  ++currentOpened;
  ++totalOpened;
  maxOpened = std::max(maxOpened, currentOpened);
}

ObjectBase* PIMPL_M::find(uint32_t id) const {
  auto it = elements.find(id);
  return it == elements.end() ? nullptr : it->second;
}

int checkName(String& name, std::size_t limit) {
  if (name.empty()) return -1;
  // With the default limit of 64, a 70-character name is cut to 63.
  if (name.size() > limit - 1) name.resize(limit - 1);
  return 0;
}

ManagerBase::~ManagerBase() { delete pimpl; }

uint32_t ManagerBase::getCount() { return static_cast<uint32_t>(pimpl->elements.size()); }

ObjectBase::~ObjectBase() { delete pimpl; }

const String& ObjectBase::getName() { return pimpl->name; }

uint32_t ObjectBase::getID() { return pimpl->id; }

}  // namespace Halvex
