// Child images: views of a part of a parent's pixels that draw with the
// parent's textures, so many sprites, tiles or glyph sets share one sheet in
// memory and on every screen.
#include <SDL3/SDL_rect.h>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/image_pimpl.h"

namespace Halvex {

Image::PIMPL* Image::PIMPL::surfaceOwner() {
  if (state != RS_CHILD) return this;
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  Image* parentImage = images ? images->get(static_cast<int>(parent)) : nullptr;
  return parentImage ? parentImage->impl() : nullptr;
}

namespace {

// A surface over `area` of the owner's pixels (not a copy), with its palette
// and colour key; null when SDL cannot make one or the area does not start on
// a byte.
SDL_Surface* viewOf(SDL_Surface* owner, const SDL_Rect& area) {
  const int bits = SDL_BITSPERPIXEL(owner->format);
  if ((area.x * bits) % 8 != 0) return nullptr;
  auto* pixels = static_cast<Uint8*>(owner->pixels) + static_cast<size_t>(area.y) * owner->pitch +
                 static_cast<size_t>(area.x) * bits / 8;
  SDL_Surface* view = SDL_CreateSurfaceFrom(area.w, area.h, owner->format, pixels, owner->pitch);
  if (!view) return nullptr;
  if (SDL_Palette* palette = SDL_GetSurfacePalette(owner)) SDL_SetSurfacePalette(view, palette);
  Uint32 key = 0;
  if (SDL_GetSurfaceColorKey(owner, &key)) SDL_SetSurfaceColorKey(view, true, key);
  return view;
}

}  // namespace

int ImageMgr::createChild(int parentId, const String& name, const SDL_Rect* region) {
  Image* given = get(parentId);
  if (!given) return IR_NOT_FOUND;
  Image::PIMPL& from = *given->impl();
  Image::PIMPL* owner = from.surfaceOwner();
  if (!from.surface || !owner || !owner->surface) return IR_NO_SURFACE;
  SDL_Rect area = region ? *region : SDL_Rect{0, 0, from.width, from.height};
  if (area.w < 1 || area.h < 1 || area.x < 0 || area.y < 0 || area.x > from.width - area.w ||
      area.y > from.height - area.h) {
    return IR_BAD_REGION;
  }
  // A region of a child is a region of the surface's owner.
  area.x += from.offsetX;
  area.y += from.offsetY;
  SDL_Surface* view = viewOf(owner->surface, area);
  if (!view) return SDL_BITSPERPIXEL(owner->surface->format) < 8 ? IR_BAD_REGION : IR_NOT_ATTACHED;
  const int id = create(name, 10);
  if (id < 0) {
    SDL_DestroySurface(view);
    return id;
  }
  Image::PIMPL& child = *get(id)->impl();
  child.surface = view;
  child.state = RS_CHILD;
  child.parent = owner->id;
  child.offsetX = area.x;
  child.offsetY = area.y;
  child.width = area.w;
  child.height = area.h;
  child.takeAttributes(from);
  ++owner->state;
  ++pimpl->sharedOpened;
  return id;
}

void ImageMgr::forgetChildCaches(uint32_t parentId) {
  for (auto& entry : pimpl->elements) {
    Image::PIMPL& p = *static_cast<Image*>(entry.second)->impl();
    if (p.state == RS_CHILD && p.parent == parentId) p.forgetDrawCache();
  }
}

}  // namespace Halvex
