/*
 * Each cursor keeps the data needed to rebuild its SDL platform cursor (the image id and the
 * resolved hotspot), because SDL frees platform cursors whenever video stops. System cursors carry
 * only their id, whose offset from IO_CURSOR is SDL's system cursor index. An application cursor
 * gets one image through setImage, which builds and checks a platform cursor before taking
 * ownership of the image. getPlatformCursor rebuilds the platform cursor lazily after video went
 * down, and releasePlatformCursor destroys it only while video is still up.
 */
#include "gfx/cursor.h"

#include <SDL3/SDL_init.h>

#include <new>

#include "core/report.h"
#include "gfx/cursor_pimpl.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "log/log.h"

namespace Halvex {

namespace {

constexpr uint32_t kSystemCursorCount = uint32_t{SDL_SYSTEM_CURSOR_COUNT};

bool isSystemCursor(uint32_t id) {
  // Unsigned subtraction makes any id below IO_CURSOR wrap to a huge value, so a single compare
  // covers both bounds: IO_CURSOR + 5 gives 5 (a system cursor), IO_CURSOR - 1 gives 0xFFFFFFFF
  // (not one).
  return id - IO_CURSOR < kSystemCursorCount;
}

// A hotspot coordinate in pixels of an image `size` pixels long, or -1 when it
// lies outside.
int resolveHotspot(int value, int size) {
  // The special values are resolved before the range check, so for a 32-pixel side PH_CENTER gives
  // 16, PH_SIZE gives 31, and 32 gives -1; a negative pixel can never be asked for directly.
  if (value == PH_CENTER) value = size / 2;
  if (value == PH_SIZE) value = size - 1;
  return value >= 0 && value < size ? value : -1;
}

}  // namespace

// The nothrow allocation may leave pimpl null; the destructor checks for that before touching any
// state.
Cursor::Cursor(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

Cursor::~Cursor() {
  PIMPL* p = impl();
  if (!p) return;
  // The platform cursor goes first, while the image it was made from still exists; the image is
  // then closed under the cursor's owner tag.
  releasePlatformCursor();
  releaseImage(*p, IO_CURSOR);
}

void Cursor::releasePlatformCursor() {
  PIMPL& p = *impl();
  // Stopping video destroys every platform cursor; one kept from before
  // points to freed memory (or to another cursor since), never destroy it.
  if (p.platform && SDL_WasInit(SDL_INIT_VIDEO)) SDL_DestroyCursor(p.platform);
  // Cleared in both cases, so the next getPlatformCursor rebuilds it rather than reusing a stale
  // pointer.
  p.platform = nullptr;
}

Cursor::PIMPL* Cursor::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

bool Cursor::info(int) {
  PIMPL& p = *impl();
  char state[48], image[32];
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- Cursor id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent;
  // version is stored in tenths: 15 prints as '1.5'.
  kitMsg(LL_INFO, "Version '%.1f' - %s\n", p.version / 10.0, stateText(p, state, sizeof state));
  if (!isSystemCursor(p.id)) {
    kitMsg(LL_INFO, "HotX %d - HotY %d - %s\n", p.hotX, p.hotY, imageText(p, image, sizeof image));
  }
  return true;
}

int Cursor::setImage(int imageId, int hotX, int hotY) {
  PIMPL& p = *impl();
  // An image is set once; system cursors never take one, so both cases share CUR_HAS_IMAGE.
  if (isSystemCursor(p.id) || p.image != -1) return CUR_HAS_IMAGE;
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(imageId) : nullptr;
  if (!image) return CUR_IMAGE_NOT_FOUND;
  if (image->getState() == RS_UNINITIALIZED) return CUR_IMAGE_EMPTY;
  const int x = resolveHotspot(hotX, image->getWidth());
  const int y = resolveHotspot(hotY, image->getHeight());
  if (x < 0 || y < 0) return CUR_BAD_HOTSPOT;
  if (image->getOwner() != IO_APPLICATION) return CUR_FOREIGN_IMAGE;
  // The platform cursor is made before the image is adopted, so a refusal leaves the image with
  // its current owner and name.
  SDL_Cursor* platform = SDL_CreateColorCursor(image->getSurface(), x, y);
  if (!platform) {
    kitMsg(LL_ERROR, "\n[CursorMgr] Error: couldn't create the cursor '%s': %s\n", p.name.c_str(),
           SDL_GetError());
    return CUR_PLATFORM_REFUSED;
  }
  // If adopting fails, the new platform cursor is destroyed and the cursor stays without image or
  // state change.
  if (int code = adoptImage(p, imageId, IO_CURSOR); code != 0) {
    SDL_DestroyCursor(platform);
    return code;
  }
  p.platform = platform;
  p.hotX = x;
  p.hotY = y;
  p.state = RS_STANDALONE;
  return 0;
}

int Cursor::setHotspot(int hotX, int hotY) {
  PIMPL& p = *impl();
  if (isSystemCursor(p.id) || p.image == -1) return CUR_NO_IMAGE_YET;
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(p.image) : nullptr;
  if (!image) return CUR_NO_IMAGE_YET;
  const int x = resolveHotspot(hotX, image->getWidth());
  const int y = resolveHotspot(hotY, image->getHeight());
  if (x < 0 || y < 0) return CUR_BAD_HOTSPOT;
  // The new platform cursor exists before the old one is released, so a refusal keeps the old
  // hotspot and cursor intact.
  SDL_Cursor* platform = SDL_CreateColorCursor(image->getSurface(), x, y);
  if (!platform) {
    kitMsg(LL_ERROR, "\n[CursorMgr] Error: couldn't create the cursor '%s': %s\n", p.name.c_str(),
           SDL_GetError());
    return CUR_PLATFORM_REFUSED;
  }
  const bool inUse = p.platform && SDL_GetCursor() == p.platform;
  // A selected cursor is switched to the new platform cursor before the old one is destroyed, so
  // SDL never points at a freed cursor.
  if (inUse) SDL_SetCursor(platform);
  // This must run before the assignment below, since it destroys whatever p.platform holds and
  // then nulls it.
  releasePlatformCursor();
  p.platform = platform;
  p.hotX = x;
  p.hotY = y;
  return 0;
}

int Cursor::setImageFromFile(const String& path, int hotX, int hotY) {
  // Checked here too so no file is loaded for a cursor that would reject it.
  if (impl()->image != -1) return CUR_HAS_IMAGE;
  return takeImageFromFile(path, impl()->name, [&](int id) { return setImage(id, hotX, hotY); });
}

int Cursor::getImage() {
  return impl()->image;
}

void Cursor::getHotspot(int* x, int* y) {
  if (x) *x = impl()->hotX;
  if (y) *y = impl()->hotY;
}

SDL_Cursor* Cursor::getPlatformCursor() {
  PIMPL& p = *impl();
  // Video stopped behind the kit's back (SDL_Quit) took the platform cursor.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) p.platform = nullptr;
  if (p.platform) return p.platform;
  // Made when first used, and again after video went down: system cursors
  // from their index, application cursors from their image and hotspot.
  if (isSystemCursor(p.id)) {
    // The index is the id's offset, e.g. IO_CURSOR + 11 asks SDL for system cursor 11.
    p.platform = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(p.id - IO_CURSOR));
  } else if (p.image != -1) {
    ImageMgr* images = imageManager();
    Image* image = images ? images->get(p.image) : nullptr;
    SDL_Surface* surface = image ? image->getSurface() : nullptr;
    // Without a surface the result stays null and the next call tries again.
    if (surface) p.platform = SDL_CreateColorCursor(surface, p.hotX, p.hotY);
  }
  return p.platform;
}

}  // namespace Halvex
