/*
 * Forwards each ResourceMgr call to a shared manager helper, passing the private state and the
 * ResourceKind given at construction. The destructor reports the resources still open, counted by
 * the kind's leftOpen hook when it has one and by currentOpened otherwise.
 */
#include "gfx/resource_mgr.h"

#include "core/manager_ops.h"
#include "gfx/resource_ops.h"

namespace Halvex {

ResourceRegistry::ResourceRegistry(const ResourceKind& resourceKind)
    : PIMPL_M(resourceKind.owner), kind(resourceKind) {}

ResourceMgr::~ResourceMgr() {
  if (!pimpl) return;
  const ResourceKind& k = kind();
  const uint32_t left = k.leftOpen ? k.leftOpen(*pimpl) : pimpl->currentOpened;
  warnLeaks(*this, k.manager, left);
}

bool ResourceMgr::info(int id) {
  return reportManager(*pimpl, kind().manager, id);
}

int ResourceMgr::create(const String& name, unsigned version) {
  return createResource(*pimpl, kind(), name, version);
}

bool ResourceMgr::close(int id) {
  return closeResources(*pimpl, kind(), id);
}

int ResourceMgr::setName(uint32_t id, const String& name) {
  return renameResource(*pimpl, kind(), id, name);
}

}  // namespace Halvex
