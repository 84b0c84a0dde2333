#pragma once
// ResourceMgr: the manager operations cursors, tiles, sprites and fonts share,
// written once. Each of those managers derives from it and passes its
// ResourceKind (kit/gfx/resource_ops.h); its own file keeps only its words,
// codes and extra operations.
#include <cstdint>

#include "core/base.h"
#include "gfx/gfx_codes.h"

namespace Halvex {

struct ResourceKind;

// The registry of a resource manager: its objects plus the kind that describes them.
class ResourceRegistry : public PIMPL_M {
 public:
  // `kind` must outlive the manager (a constant of the manager's file).
  explicit ResourceRegistry(const ResourceKind& kind);
  const ResourceKind& kind;
};

class ResourceMgr : public ManagerBase {
 public:
  // The report: counters (with the kind's extra lines), then no resource
  // (-1), every resource (0) or one. True.
  bool info(int id) override;
  // A new uninitialised resource. The id, or the kind's invalid-name (-511,
  // empty name) and name-in-use (-255) codes, -240 (version other than 10),
  // -1535 (no memory), or the kind's duplicate-id code.
  int create(const String& name, unsigned version) override;
  // Closes one resource, or every resource (and every image the manager
  // owns) for 0. A parent with children stays open: false for its id, true
  // otherwise.
  bool close(int id) override;
  // Renames a resource and its image. 0, or -511 (empty name), -1791 (no such
  // resource), -255 (a child or a parent), -254 (name in use), or the image
  // manager's code (-1782 for a resource without an image).
  int setName(uint32_t id, const String& name) override;

 protected:
  explicit ResourceMgr(ResourceRegistry* state) : ManagerBase(state) {}
  // Warns about the resources left open, in the kind's words; the registry
  // then destroys them with their images.
  ~ResourceMgr() override;

  const ResourceKind& kind() const { return static_cast<const ResourceRegistry*>(pimpl)->kind; }
};

}  // namespace Halvex
