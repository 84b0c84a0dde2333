#include "core/base.h"

#include <algorithm>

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
  for (const auto& entry : elements) {
    if (entry.second->getName() == name) return entry.first;
  }
  return 0;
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
  if (name.size() > limit - 1) name.resize(limit - 1);
  return 0;
}

ManagerBase::~ManagerBase() { delete pimpl; }

uint32_t ManagerBase::getCount() { return static_cast<uint32_t>(pimpl->elements.size()); }

ObjectBase::~ObjectBase() { delete pimpl; }

const String& ObjectBase::getName() { return pimpl->name; }

uint32_t ObjectBase::getID() { return pimpl->id; }

}  // namespace Halvex
