/*
 * Shared operations of the image-backed resource managers, each called with the manager's registry
 * and its ResourceKind. Create gives createObject a factory that checks the version, makes the
 * object and confirms it has fields. Close and rename follow the parent/child state in each
 * resource's fields, and rename moves the image's name and owner before the registry's index. The
 * image helpers find the ImageMgr through the current Main on each call.
 */
#include "gfx/resource_ops.h"

#include <cstdio>

#include "core/main.h"
#include "core/report.h"
#include "gfx/image_mgr.h"
#include "log/log.h"

namespace Halvex {

ImageMgr* imageManager() {
  Main* main = Main::Current();
  // Null when no Main is current; callers then skip their image work or report -1782.
  return main ? main->getImageMgr() : nullptr;
}

void reportSharedCounters(const PIMPL_M& registry, Log& log) {
  log.msg(LL_INFO, "Shared elements: opened %d and closed %d\n", registry.sharedOpened,
          registry.sharedClosed);
}

bool hasLoader(const ManagerDescriptor& d, unsigned version) {
  if (version == kResourceVersion) return true;
  kitMsg(LL_WARNING, "\n[%s] Warning: requested %s version '%d' has not a valid loader.\n",
         d.className, d.kindWord, version);
  return false;
}

int createResource(PIMPL_M& registry, const ResourceKind& kind, const String& name,
                   unsigned version) {
  return createObject(
      registry, kind.manager, name,
      [&kind, version](uint32_t id, const String& newName, int& failure) -> ObjectBase* {
        // Runs inside the factory, so an unsupported version is refused only after createObject's
        // own name checks, and no object is made for it.
        if (!hasLoader(kind.manager, version)) {
          failure = kNoLoaderCode;
          return nullptr;
        }
        ObjectBase* object = kind.make(id, newName);
        // An object whose private state could not be allocated is deleted here and reported like a
        // failed allocation, -1535.
        if (object && !kind.fields(*object)) {
          delete object;
          object = nullptr;
        }
        if (!object) failure = kNoObjectCode;
        return object;
      });
}

namespace {

// Closes one resource unless it is a parent with children. True when closed.
bool closeOne(PIMPL_M& registry, const ResourceKind& kind, uint32_t id, ObjectBase& object) {
  const ResourcePIMPL& fields = *kind.fields(object);
  // A parent keeps one more than its child count, so one with 2 children holds 3 and is refused
  // here.
  if (fields.state > RS_STANDALONE) return false;
  if (fields.state == RS_CHILD) {
    // Each closed child lowers its parent's count by one, e.g. 3 to 2; a parent no longer in the
    // registry is skipped.
    if (ObjectBase* parent = registry.find(fields.parent)) --kind.fields(*parent)->state;
    ++registry.sharedClosed;
  }
  destroyObject(registry, id);
  return true;
}

}  // namespace

bool closeResources(PIMPL_M& registry, const ResourceKind& kind, int id) {
  if (id != 0) {
    ObjectBase* object = registry.find(static_cast<uint32_t>(id));
    // An unknown id counts as closed.
    return object ? closeOne(registry, kind, static_cast<uint32_t>(id), *object) : true;
  }
  // The second pass closes the parents whose children the first one closed.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = registry.elements.begin(); it != registry.elements.end();) {
      // Advanced before closeOne so the loop keeps a valid iterator when the current resource is
      // destroyed.
      const auto current = it++;
      closeOne(registry, kind, current->first, *current->second);
    }
  }
  // Id 0 with the manager's owner tag closes every image still tagged as this manager's.
  if (ImageMgr* images = imageManager()) images->closeByOwner(0, kind.owner);
  return true;
}

int renameResource(PIMPL_M& registry, const ResourceKind& kind, uint32_t id,
                   const String& requestedName) {
  const ManagerDescriptor& d = kind.manager;
  String name = requestedName;
  if (checkName(name) != 0) return d.invalidNameCode;
  ObjectBase* object = registry.find(id);
  if (!object) return d.notFoundCode;
  ResourcePIMPL& fields = *kind.fields(*object);
  // Children and parents with children keep their names and get the name-in-use code.
  if (fields.state == RS_CHILD || fields.state > RS_STANDALONE) return d.nameInUseCode;
  // Renaming to the current name succeeds without touching the image.
  if (fields.name == name) return 0;
  if (registry.findByName(name) != 0) return warnRenameInUse(d, name);
  // The image carries the resource's name, so both change or neither does.
  ImageMgr* images = imageManager();
  if (!images) return -1782;
  Image* image = images->get(fields.image);
  if (!image) return -1782;
  // The owner's rename: an image shared with a sheet (a child) is renamed too.
  if (int code =
          images->renameByOwner(static_cast<uint32_t>(fields.image), name, image->getOwner());
      code != 0) {
    return code;
  }
  // After the image manager's rename the image is tagged with this manager again.
  image->setOwner(kind.owner);
  // The registry's name index changes last, so an image failure above leaves the resource under
  // its old name.
  registry.renameIndexed(id, fields.name, name);
  return 0;
}

int adoptImage(ResourcePIMPL& resource, int imageId, uint32_t owner) {
  // Checks run before any change: existing image, missing image, image without pixels, then
  // foreign owner.
  if (resource.image != -1) return -246;
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(imageId) : nullptr;
  if (!image) return -1782;
  if (image->getState() == RS_UNINITIALIZED) return -236;
  if (image->getOwner() != IO_APPLICATION) return -1000;
  // setOwner may refuse, e.g. -2000 when the prefixed name is taken; resource.image then stays -1.
  if (int code = image->setOwner(owner); code != 0) return code;
  resource.image = imageId;
  return 0;
}

Image* imageOf(const ResourcePIMPL& resource) {
  ImageMgr* images = resource.image == -1 ? nullptr : imageManager();
  return images ? images->get(resource.image) : nullptr;
}

bool setImageColorMod(const ResourcePIMPL& resource, uint8_t red, uint8_t green, uint8_t blue) {
  Image* image = imageOf(resource);
  return image && image->setColorMod(red, green, blue);
}

bool setImageAlphaMod(const ResourcePIMPL& resource, int alpha) {
  Image* image = imageOf(resource);
  return image && image->setAlphaMod(alpha);
}

bool setImageBlendMode(const ResourcePIMPL& resource, uint32_t mode) {
  Image* image = imageOf(resource);
  return image && image->setBlendMode(mode);
}

void closeAnyOwner(ImageMgr& images, int id) {
  // Uses the image's current owner tag, so a load is undone whether or not adoption got as far as
  // retagging it.
  if (Image* image = images.get(id)) images.closeByOwner(id, image->getOwner());
}

void releaseImage(ResourcePIMPL& resource, uint32_t owner) {
  if (resource.image == -1) return;
  if (ImageMgr* images = imageManager()) images->closeByOwner(resource.image, owner);
  // Reset so a second call does nothing.
  resource.image = -1;
}

const char* stateText(const ResourcePIMPL& resource, char* buffer, std::size_t size) {
  if (resource.state == RS_UNINITIALIZED) return "Uninitialized";
  if (resource.state == RS_STANDALONE) return "Stand-alone";
  if (resource.state == RS_CHILD) {
    // The buffer is filled only for a child or a parent; the other states return literals, and
    // snprintf truncates to `size`.
    std::snprintf(buffer, size, "Child(parent id %#6x)", resource.parent);
  } else {
    // A parent's state is one more than its children: 3 prints Parent(2 children).
    std::snprintf(buffer, size, "Parent(%d children)", resource.state - 1);
  }
  return buffer;
}

const char* imageText(const ResourcePIMPL& resource, char* buffer, std::size_t size) {
  if (resource.image == -1) return "Image not assigned";
  std::snprintf(buffer, size, "Image id  %#6x", static_cast<unsigned>(resource.image));
  return buffer;
}

}  // namespace Halvex
