#pragma once
// ImageMgr: the manager of images. Every image has an owner; the application
// owns the images it creates, and the cursor, tile, sprite and font managers and
// the GUI take images over as their pixel sources and close them themselves.
#include <cstddef>
#include <cstdint>

#include "core/base.h"
#include "gfx/gfx_codes.h"

struct SDL_Surface;
struct SDL_Rect;

namespace Halvex {

class Image;

// Owner tags of an image. The cursor, tile, sprite and font owners put their
// prefix ("#C_", "#T_", "#S_", "#F_") before the names of their images, which is
// why the application may not begin a name with "#".
enum ImageOwner : uint32_t {
  IO_APPLICATION = 0x10000000,
  IO_CURSOR = 0x12000000,
  IO_TILE = 0x13000000,
  IO_SPRITE = 0x14000000,
  IO_FONT = 0x18000000,
  IO_GUI = 0x40000000,
};

class ImageMgr final : public ManagerBase {
 public:
  ImageMgr();
  // Warns about images left open; destroys them with their surfaces and textures.
  ~ImageMgr() override;

  bool info(int id) override;
  // A new uninitialised image (no surface yet). The id, or -492 (name begins
  // with "#"), -502 (empty name), -246 (name in use), -96 (version other than
  // 10), -1526 (no object), -226 (id already registered).
  int create(const String& name, unsigned version) override;
  // A screen id (0x04000000 to 0x04FFFFFF) drops every image's texture for that
  // screen and keeps the images. Any other id closes application images, as
  // closeByOwner(id, IO_APPLICATION) does.
  bool close(int id) override;
  // 0, or -492 (name begins with "#"), -1782 (no such id), -246 (child or parent
  // with children), -502 (empty name), -236 (name in use). The owner's prefix
  // goes before the name.
  int setName(uint32_t id, const String& name) override;

  // The image with that id, or null.
  Image* get(int id);

  // Makes an image from BMP, PNG or JPEG bytes. The id, or -502 (empty name), -492 (no
  // data, or 32 bytes or less), -246 (no stream), -236 (format not supported or
  // undecodable; SDL's error text tells why), a code of create, or -5 (surface
  // not attached).
  int loadFromMemory(const void* data, std::size_t size, const String& name);

  // Makes an image from the BMP, PNG or JPEG file at `path`, named `name` (empty:
  // the file's name without its folder). The decoders read the file as they
  // go, so only the picture's own memory is taken, and only after its header
  // was checked. Directories, pipes and devices are refused by the platform
  // layer without waiting. The id, or -502 (no name), -246 (the file cannot
  // be opened or read), -492 (32 bytes or less), -236 (larger than any image
  // the decoders take, or not a decodable BMP, PNG or JPEG: cut short, too large a
  // picture, another format), a code of create, or -5 (surface not attached).
  // Every failure prints one message naming the file, and leaves no image.
  int loadFromFile(const String& path, const String& name = String());

  // The same from the open archive `archiveId` (ArchiveMgr), whose block of
  // kind "file" named `path` holds the file's bytes (names are at most 63
  // characters). The id, or the codes of loadFromFile (-246 then means the
  // block cannot be loaded), -1782 (no archive open with that id), -266 (no
  // such block).
  int loadFromArchive(uint32_t archiveId, const String& path, const String& name = String());

  // A child image of `parentId`: it shares the parent's pixels and its
  // textures on every screen, showing the whole parent or the `region` of it
  // (in the parent's pixels; null: all of it), with its own modulation and
  // blend mode, taken from the parent at first. A child of a child is made a
  // child of the surface's owner. The parent cannot be renamed or closed, nor
  // its colour key changed, while it has children; each child made counts as
  // a shared element. The id, or -1782 (no such parent), -246 (the parent has
  // no surface yet), -502 (an empty region, one outside the parent, or one
  // that does not start on a byte of a format below 8 bits per pixel), a code
  // of create, or -5 (no view of the pixels could be made).
  int createChild(int parentId, const String& name, const SDL_Rect* region = nullptr);

  // Makes the children of `parentId` forget the textures they drew with last,
  // which the parent has just replaced or released (images call it).
  void forgetChildCaches(uint32_t parentId);

  // A stand-alone application image with a copy of the image's surface and
  // attributes. The id, or -1782 (no such id), -246 (no surface), -236 (create
  // failed), -226 (the copy could not be given its surface).
  int clone(int id, const String& name);

  // Closes the image with that id (0: every image) when it belongs to `owner`;
  // parents keep open while they have children. With an id: true when it was
  // closed or does not exist, false when it stayed open. Otherwise true.
  bool closeByOwner(int id, uint32_t owner);

  // Renames an image of `owner`, with the owner's prefix, for the managers
  // that take images over: unlike setName it also renames a child or a
  // parent, whose resource carries the name. 0, or -1782 (no such id), -1000
  // (another owner's image), or setName's -492, -502 and -236.
  int renameByOwner(uint32_t id, const String& name, uint32_t owner);

 private:
  // Gives a decoded surface (adopted) to a new image; the id, or a code of
  // create or -5, with the surface released on failure.
  int adoptDecoded(SDL_Surface* decoded, const String& name);
};

}  // namespace Halvex
