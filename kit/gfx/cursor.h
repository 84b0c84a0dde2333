#pragma once
// Cursor: a mouse cursor. The first twenty are the platform's system cursors;
// an application cursor is made from an image it owns, with a hotspot. SDL
// frees every platform cursor when its video subsystem stops, so a cursor
// keeps only what it needs to make its platform cursor again.
//
// Threads: every call belongs to the main thread.
#include <SDL3/SDL_mouse.h>

#include <cstdint>

#include "core/base.h"
#include "gfx/gfx_codes.h"

namespace Halvex {

class ResourcePIMPL;

// Special hotspot coordinates: the middle of the image, or its last pixel.
enum CursorHotspot : int { PH_CENTER = -1, PH_SIZE = -2 };

class Cursor final : public ObjectBase {
 public:
  // Made by CursorMgr: uninitialised, without image or platform cursor.
  Cursor(uint32_t id, const String& name);
  // Destroys the platform cursor and closes the cursor's image.
  ~Cursor() override;

  // Prints the cursor's report (the argument is ignored). True.
  bool info(int id) override;

  // Makes an application cursor from an application image, which the cursor
  // takes over (renamed with the "#C_" prefix, closed with the cursor). Each
  // hotspot coordinate is a pixel of the image, PH_CENTER or PH_SIZE. 0, or
  // -246 (the cursor has an image, or is a system cursor), -1782 (no such
  // image), -236 (the image has no pixels yet), -502 (hotspot outside the
  // image), -226 (the platform refused the cursor; SDL's error text tells
  // why), -1000 (the image belongs to another owner), -2000 (the prefixed
  // name is in use).
  int setImage(int imageId, int hotX, int hotY);
  // setImage on the BMP or PNG file at `path`, loaded as
  // ImageMgr::loadFromFile does (no image left behind by a failure). 0, or its
  // codes or setImage's.
  int setImageFromFile(const String& path, int hotX, int hotY);
  // The image id, or -1 for none.
  int getImage();
  // The hotspot in pixels of the image.
  void getHotspot(int* x, int* y);
  // Moves the hotspot of an application cursor that has its image (PH_CENTER
  // and PH_SIZE as in setImage). 0, or -246 (a system cursor, or no image
  // yet), -502 (outside the image), -226 (the platform refused the cursor).
  // A selected cursor stays selected with its new hotspot.
  int setHotspot(int hotX, int hotY);

  // The platform cursor, made on first use (and again after video went down
  // and came back): a system cursor from its index, an application cursor
  // from its image and hotspot. Null for an application cursor without an
  // image, while video is down, or when the platform has none.
  SDL_Cursor* getPlatformCursor();
  // Destroys the platform cursor while video is up (it goes with video
  // otherwise); the next getPlatformCursor makes it again.
  void releasePlatformCursor();

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class CursorMgr;
  template <typename Resource>
  friend ResourcePIMPL* resourceFields(ObjectBase& object);
};

}  // namespace Halvex
