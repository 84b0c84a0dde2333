#pragma once
// What cursors, tiles, sprites and fonts share as resources built on an image
// they own: the version, state, parent and image fields, and the close and
// rename operations that respect the parent/child states and carry the image
// along. Each manager passes its own descriptor and owner tag.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/base.h"
#include "core/manager_ops.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"

namespace Halvex {

class Log;

// The fields every image-backed resource keeps after its id and name.
class ResourcePIMPL : public PIMPL_O {
 public:
  using PIMPL_O::PIMPL_O;

  int version = 10;
  int state = RS_UNINITIALIZED;  // as for images; n >= 2: parent of n - 1 children
  uint32_t parent = 0;           // a child's parent id
  int image = -1;                // the owned image; -1 for none
};

// How the shared operations reach one manager's resources.
struct ResourceKind {
  const ManagerDescriptor& manager;
  // The manager's tag, which is also the owner tag of its images.
  uint32_t owner;
  // The shared fields of an object of this kind (null only for an object
  // whose private state could not be made).
  ResourcePIMPL* (*fields)(ObjectBase& object);
  // A new uninitialised resource of this kind, or null without memory.
  ObjectBase* (*make)(uint32_t id, const String& name);
  // How many resources count as left open at destruction (null: every open one).
  uint32_t (*leftOpen)(const PIMPL_M& registry) = nullptr;
};

// The accessor for ResourceKind::fields; a resource class befriends it.
template <typename Resource>
ResourcePIMPL* resourceFields(ObjectBase& object) {
  return static_cast<Resource&>(object).impl();
}

// The maker for ResourceKind::make.
template <typename Resource>
ObjectBase* makeResource(uint32_t id, const String& name) {
  return new (std::nothrow) Resource(id, name);
}

// The counter line the resource managers add to their reports:
// "Shared elements: opened %d and closed %d".
void reportSharedCounters(const PIMPL_M& registry, Log& log);

// The image manager, or null while there is none.
ImageMgr* imageManager();

// True for the loader version 10; otherwise warns that the version has no
// loader, in the manager's words.
bool hasLoader(const ManagerDescriptor& d, unsigned version);

// Codes of create shared by the resource managers.
constexpr int kNoLoaderCode = -240;
constexpr int kNoObjectCode = -1535;
// The only loader version of the resource managers.
constexpr unsigned kResourceVersion = 10;

// The create of a resource manager: the common name checks, then the version
// (another than 10 is warned about and gives -240), then a new uninitialised
// resource of the kind (-1535 when it cannot be made), registered under the
// next id.
int createResource(PIMPL_M& registry, const ResourceKind& kind, const String& name,
                   unsigned version);

// Closes the resource with that id, or every resource for 0 (then also every
// image the manager still owns). A child releases its parent; a parent with
// children stays open. With an id: false when it stayed open, true otherwise
// (also when no resource has it). With 0: true.
bool closeResources(PIMPL_M& registry, const ResourceKind& kind, int id);

// Renames a resource and its image, which the manager (re)takes over. 0, or
// the descriptor's invalid-name (-511), not-found (-1791), in-use (-255, a
// child or a parent with children) and rename-in-use (-254) codes, or the
// image manager's setName code (-1782 for a resource without an image).
int renameResource(PIMPL_M& registry, const ResourceKind& kind, uint32_t id, const String& name);

// Takes an application image over as the resource's pixel source: the image
// gets the manager's owner tag (and its name prefix) and is recorded in the
// resource. 0, or -246 (the resource has an image already), -1782 (no such
// image), -236 (the image has no pixels yet), -1000 (the image belongs to
// another owner already), -2000 (the prefixed name is in use).
int adoptImage(ResourcePIMPL& resource, int imageId, uint32_t owner);

// Closes an image whoever owns it (undoing a load made for a resource).
void closeAnyOwner(ImageMgr& images, int id);

// Loads the image file at `path` as an application image named `name` (the
// resource's, which its manager's prefix then marks) and hands the id to
// `take`, which adopts it. When the load or `take` fails nothing is left
// behind. 0, loadFromFile's code, or take's.
template <typename Take>
int takeImageFromFile(const String& path, const String& name, Take take) {
  ImageMgr* images = imageManager();
  if (!images) return -1782;
  const int id = images->loadFromFile(path, name);
  if (id < 0) return id;
  const int code = take(id);
  if (code != 0) closeAnyOwner(*images, id);
  return code;
}

// The resource's image, or null without one.
Image* imageOf(const ResourcePIMPL& resource);

// The drawing attributes a resource passes on to its image (see Image): false
// for a resource without an image or a blend mode images do not know.
bool setImageColorMod(const ResourcePIMPL& resource, uint8_t red, uint8_t green, uint8_t blue);
bool setImageAlphaMod(const ResourcePIMPL& resource, int alpha);
bool setImageBlendMode(const ResourcePIMPL& resource, uint32_t mode);

// Closes the resource's image, when it has one (resource destruction).
void releaseImage(ResourcePIMPL& resource, uint32_t owner);

// "Uninitialized", "Child(parent id %#6x)", "Stand-alone" or "Parent(%d children)".
const char* stateText(const ResourcePIMPL& resource, char* buffer, std::size_t size);

// "Image id  %#6x" with the image id, or "Image not assigned".
const char* imageText(const ResourcePIMPL& resource, char* buffer, std::size_t size);

}  // namespace Halvex
