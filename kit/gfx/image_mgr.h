#pragma once
// ImageMgr: the manager of images. Every image has an owner; the application
// owns the images it creates, and the cursor, tile, sprite and font managers and
// the GUI take images over as their pixel sources and close them themselves.
#include <cstddef>
#include <cstdint>

#include "core/base.h"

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

  // Makes an image from BMP or PNG bytes. The id, or -502 (empty name), -492 (no
  // data, or 32 bytes or less), -246 (no stream), -236 (format not supported or
  // undecodable; SDL's error text tells why), a code of create, or -5 (surface
  // not attached).
  int loadFromMemory(const void* data, std::size_t size, const String& name);

  // A stand-alone application image with a copy of the image's surface and
  // attributes. The id, or -1782 (no such id), -246 (no surface), -236 (create
  // failed), -226 (the copy could not be given its surface).
  int clone(int id, const String& name);

  // Closes the image with that id (0: every image) when it belongs to `owner`;
  // parents keep open while they have children. With an id: true when it was
  // closed or does not exist, false when it stayed open. Otherwise true.
  bool closeByOwner(int id, uint32_t owner);
};

}  // namespace Halvex
