#include "gfx/resource_mgr.h"

#include "core/manager_ops.h"
#include "gfx/resource_ops.h"

namespace Halvex {

ResourceMgr::~ResourceMgr() {
  if (!pimpl) return;
  const uint32_t left = kind.leftOpen ? kind.leftOpen(*pimpl) : pimpl->currentOpened;
  warnLeaks(*this, kind.manager, left);
}

bool ResourceMgr::info(int id) {
  return reportManager(*pimpl, kind.manager, id);
}

int ResourceMgr::create(const String& name, unsigned version) {
  return createResource(*pimpl, kind, name, version);
}

bool ResourceMgr::close(int id) {
  return closeResources(*pimpl, kind, id);
}

int ResourceMgr::setName(uint32_t id, const String& name) {
  return renameResource(*pimpl, kind, id, name);
}

}  // namespace Halvex
