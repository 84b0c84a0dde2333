/*
 * Keeps the registry of images: creating them under names that may not start with '#', adopting
 * decoded surfaces, cloning, renaming with an owner's prefix and closing. Id handling, name
 * lookup, reports and leak warnings go through the shared manager operations, with kImageManager
 * supplying this manager's texts and codes. Closing follows the parent and child sharing: closing
 * a child lowers its parent's state count, and a parent closes only once that count is back to
 * stand-alone. A nonzero screen id given to close drops that screen's textures from every image
 * instead of closing one.
 */
#include "gfx/image_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "core/report.h"
#include "gfx/image.h"
#include "gfx/image_decode.h"
#include "gfx/image_file.h"
#include "gfx/image_pimpl.h"
#include "gfx/surface_copy.h"
#include "gfx/texture_upload.h"
#include "log/log.h"

namespace Halvex {

namespace {

constexpr uint32_t kImageTag = 0x10000000;
// The only version create accepts; any other fails with IR_BAD_VERSION.
constexpr unsigned kImageVersion = 10;

// Adds to the report the number of children made by createChild and the number of children closed.
void sharedCounterLine(const PIMPL_M& registry, Log& log) {
  log.msg(LL_INFO, "Shared elements: opened %d and closed %d\n", registry.sharedOpened,
          registry.sharedClosed);
}

const ManagerDescriptor kImageManager = {
    .className = "ImageMgr",
    .kindWord = "image",
    .reportHeading = "Image Manager",
    .emptyLine = "- There is not any image created.\n",
    .invalidNameCode = IR_EMPTY_NAME,
    .nameInUseCode = IR_NAME_IN_USE,
    .duplicateIdCode = IR_DUPLICATE_ID,
    .notFoundCode = IR_NOT_FOUND,
    .renameInUseCode = IR_RENAME_IN_USE,
    .renameOrder = RenameOrder::IdFirst,
    .extraCounterLines = sharedCounterLine,
};

// Names starting with '#' are kept for the owner prefixes below. An empty name is not reserved
// here and is left to the shared name check.
bool reservedName(const String& name) {
  return !name.empty() && name[0] == '#';
}

// An owner's name prefix: for IO_SPRITE and the name "ship" the image is named "#S_ship". It is
// empty for the application and for any other owner.
const char* ownerPrefix(uint32_t owner) {
  switch (owner) {
    case IO_CURSOR:
      return "#C_";
    case IO_TILE:
      return "#T_";
    case IO_SPRITE:
      return "#S_";
    case IO_FONT:
      return "#F_";
    default:
      return "";
  }
}

}  // namespace

ImageMgr::ImageMgr() : ManagerBase(new (std::nothrow) PIMPL_M(kImageTag)) {}

ImageMgr::~ImageMgr() {
  // Warns about the images still open, as counted by currentOpened.
  warnLeaks(*this, kImageManager, pimpl->currentOpened);
}

bool ImageMgr::info(int id) {
  return reportManager(*pimpl, kImageManager, id);
}

// A reserved name is refused before the shared creation runs. Its callback builds the Image, and
// an Image without its impl is deleted and reported as IR_NO_MEMORY.
int ImageMgr::create(const String& name, unsigned version) {
  if (reservedName(name)) return IR_RESERVED_NAME;
  return createObject(
      *pimpl, kImageManager, name,
      [version](uint32_t id, const String& imageName, int& failure) -> ObjectBase* {
        if (version != kImageVersion) {
          kitMsg(LL_WARNING,
                 "\n[ImageMgr] Warning: requested image version '%d' has not a valid loader.\n",
                 version);
          failure = IR_BAD_VERSION;
          return nullptr;
        }
        Image* image = new (std::nothrow) Image(id, imageName);
        if (image && !image->impl()) {
          delete image;
          image = nullptr;
        }
        if (!image) failure = IR_NO_MEMORY;
        return image;
      });
}

bool ImageMgr::close(int id) {
  // For a nonzero screen id nothing is closed. Each image drops its textures for that screen and
  // its draw cache, and the call returns true.
  if (id != 0 && detail::isScreenTarget(id)) {
    for (auto& entry : pimpl->elements) {
      auto* image = static_cast<Image*>(entry.second);
      image->releaseTextures(id);
      image->impl()->forgetDrawCache();
    }
    return true;
  }
  return closeByOwner(id, IO_APPLICATION);
}

bool ImageMgr::closeByOwner(int id, uint32_t owner) {
  // A negative id closes nothing and still returns true.
  if (id < 0) return true;
  bool result = true;
  // The second pass closes the parents whose children the first one closed.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = pimpl->elements.begin(); it != pimpl->elements.end();) {
      const auto current = it++;
      // With id 0 every image is visited, otherwise only the one with that id. The iterator moves
      // on first, so destroyObject can erase the current entry.
      if (id != 0 && current->first != static_cast<uint32_t>(id)) continue;
      Image::PIMPL& p = *static_cast<Image*>(current->second)->impl();
      bool closed = false;
      // Images of other owners are left open, and so are parents that still have children.
      if (p.owner == owner) {
        if (p.state == RS_UNINITIALIZED || p.state == RS_STANDALONE) {
          closed = true;
        } else if (p.state == RS_CHILD) {
          if (Image* parent = get(static_cast<int>(p.parent))) {
            --parent->impl()->state;
            // The texture they shared may carry the child's modulation.
            parent->impl()->forgetDrawCache();
          }
          ++pimpl->sharedClosed;
          closed = true;
        }
      }
      if (closed) destroyObject(*pimpl, current->first);
      // For a single id the result is whether that image was closed. With id 0 it stays true even
      // when some parents stay open.
      if (id != 0) {
        result = closed;
        break;
      }
    }
  }
  return result;
}

int ImageMgr::setName(uint32_t id, const String& name) {
  if (reservedName(name)) return IR_RESERVED_NAME;
  Image* image = get(static_cast<int>(id));
  if (!image) return IR_NOT_FOUND;
  const Image::PIMPL& p = *image->impl();
  // Children and parents keep their names. Any other image gets its new name behind its current
  // owner's prefix.
  if (p.state == RS_CHILD || p.state > RS_STANDALONE) return IR_CHILD_OR_PARENT;
  String prefixed = ownerPrefix(p.owner);
  prefixed += name;
  return renameObject(*pimpl, kImageManager, id, prefixed);
}

int ImageMgr::renameByOwner(uint32_t id, const String& name, uint32_t owner) {
  if (reservedName(name)) return IR_RESERVED_NAME;
  Image* image = get(static_cast<int>(id));
  if (!image) return IR_NOT_FOUND;
  // Unlike setName, this refuses an image with another owner and does not check whether it is a
  // child or a parent.
  if (image->impl()->owner != owner) return IR_FOREIGN_OWNER;
  String prefixed = ownerPrefix(owner);
  prefixed += name;
  return renameObject(*pimpl, kImageManager, id, prefixed);
}

Image* ImageMgr::get(int id) {
  return static_cast<Image*>(pimpl->find(static_cast<uint32_t>(id)));
}

int ImageMgr::loadFromMemory(const void* data, std::size_t size, const String& name) {
  if (name.empty()) return IR_EMPTY_NAME;
  // Unlike the file loaders, this prints nothing for a short or null buffer, and the name is never
  // taken from the bytes.
  if (!data || size <= kSmallestImageBytes) return IR_TOO_SHORT;
  SDL_IOStream* stream = SDL_IOFromConstMem(data, size);
  if (!stream) return IR_NO_STREAM;
  SDL_Surface* decoded = decodeImageBytes(static_cast<const unsigned char*>(data), size, stream);
  SDL_CloseIO(stream);
  if (!decoded) {
    kitMsg(LL_ERROR, "\n[ImageMgr] Error: image buffer format is not supported.\n");
    return IR_UNSUPPORTED;
  }
  return adoptDecoded(decoded, name);
}

// On every failure the surface is destroyed here, so callers never free it themselves.
int ImageMgr::adoptDecoded(SDL_Surface* decoded, const String& name) {
  const int id = create(name, kImageVersion);
  if (id < 0) {
    SDL_DestroySurface(decoded);
    return id;
  }
  // The decoded surface is ours alone, so the image adopts it rather than copying it.
  if (!get(id)->attachSurface(decoded, true)) {
    SDL_DestroySurface(decoded);
    // A new image belongs to the application, so close removes it.
    close(id);
    return IR_NOT_ATTACHED;
  }
  return id;
}

int ImageMgr::clone(int id, const String& name) {
  Image* source = get(id);
  if (!source) return IR_NOT_FOUND;
  const Image::PIMPL& from = *source->impl();
  if (!from.surface) return IR_NO_SURFACE;
  // The clone uses the source's version, so create refuses any source whose version is not
  // kImageVersion.
  const int newId = create(name, static_cast<unsigned>(from.version));
  // An id of zero counts as a failure here as well.
  if (newId <= 0) return IR_CLONE_FAILED;
  Image::PIMPL& to = *get(newId)->impl();
  SDL_Surface* copy = to.surface ? nullptr : copySurface(from.surface);
  if (!copy) {
    close(newId);
    return IR_COPY_FAILED;
  }
  to.surface = copy;
  to.state = RS_STANDALONE;
  // The clone is always a stand-alone image owned by the application, even when the source is a
  // child or has another owner. Its attributes come from the source.
  to.owner = IO_APPLICATION;
  to.width = from.width;
  to.height = from.height;
  to.takeAttributes(from);
  return newId;
}

}  // namespace Halvex
