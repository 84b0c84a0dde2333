// Drawing an image: with its texture onto a screen, or in software onto another
// image, whose textures then follow its surface.
#include <cstring>

#include "config/screen.h"
#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/image_pimpl.h"
#include "gfx/texture_upload.h"

namespace Halvex {

namespace {

using detail::findScreen;
using detail::isImageTarget;
using detail::isScreenTarget;

SDL_Rect truncated(const SDL_FRect& r) {
  return SDL_Rect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
                  static_cast<int>(r.h)};
}

// A copy of `area` of the surface, mirrored as `flip` asks, in the surface's
// format with its palette and colour key, or null. Parts of the area outside
// the surface stay zero. Formats below 8 bits per pixel are widened to INDEX8.
SDL_Surface* flippedCopy(SDL_Surface* surface, const SDL_Rect& area, int flip) {
  SDL_Surface* source = surface;
  if (SDL_BITSPERPIXEL(surface->format) < 8) {
    source = SDL_ConvertSurfaceAndColorspace(surface, SDL_PIXELFORMAT_INDEX8,
                                             SDL_GetSurfacePalette(surface),
                                             SDL_GetSurfaceColorspace(surface), 0);
    if (!source) return nullptr;
  }
  SDL_Surface* copy = SDL_CreateSurface(area.w, area.h, source->format);
  if (copy) {
    if (SDL_Palette* palette = SDL_GetSurfacePalette(source)) SDL_SetSurfacePalette(copy, palette);
    Uint32 key = 0;
    if (SDL_GetSurfaceColorKey(surface, &key)) SDL_SetSurfaceColorKey(copy, true, key);
    // A raw copy of the rows: no blending, no key, no modulation on the way.
    const SDL_Rect bounds{0, 0, source->w, source->h};
    SDL_Rect inside;
    if (SDL_GetRectIntersection(&area, &bounds, &inside)) {
      const int bytes = SDL_BYTESPERPIXEL(source->format);
      const auto* from = static_cast<const Uint8*>(source->pixels);
      auto* to = static_cast<Uint8*>(copy->pixels);
      for (int row = 0; row < inside.h; ++row) {
        std::memcpy(to + static_cast<size_t>(inside.y - area.y + row) * copy->pitch +
                        static_cast<size_t>(inside.x - area.x) * bytes,
                    from + static_cast<size_t>(inside.y + row) * source->pitch +
                        static_cast<size_t>(inside.x) * bytes,
                    static_cast<size_t>(inside.w) * bytes);
      }
    }
    if (flip & SDL_FLIP_HORIZONTAL) SDL_FlipSurface(copy, SDL_FLIP_HORIZONTAL);
    if (flip & SDL_FLIP_VERTICAL) SDL_FlipSurface(copy, SDL_FLIP_VERTICAL);
  }
  if (source != surface) SDL_DestroySurface(source);
  return copy;
}

}  // namespace

int Image::render(int target, const SDL_FRect* source, const SDL_FRect* destination) {
  return renderEx(0.0, nullptr, SDL_FLIP_NONE, target, source, destination);
}

int Image::renderEx(double angle, const SDL_FPoint* center, int flip, int target,
                    const SDL_FRect* source, const SDL_FRect* destination) {
  PIMPL& p = *impl();
  SDL_FRect whole;
  if (!destination) {
    whole = source
                ? *source
                : SDL_FRect{0.0f, 0.0f, static_cast<float>(p.width), static_cast<float>(p.height)};
    destination = &whole;
  }

  if (isScreenTarget(target)) {
    DrawCache& cache = p.cache;
    if (target != cache.target) {
      Screen* screen = findScreen(target);
      if (!screen) return IR_NO_SCREEN;
      // A child draws with its parent's texture.
      PIMPL* owner = p.surfaceOwner();
      if (!owner) return IR_NO_TEXTURE;
      const uint32_t key = screen->getID();
      TextureRecord* record = owner->findTexture(key);
      if (!record) {
        if (createTexture(static_cast<int>(key)) != 0) return IR_NO_TEXTURE;
        // Made while drawing: counted as an offline build.
        record = owner->findTexture(key);
        ++record->offline;
        --record->online;
      }
      cache = DrawCache{};
      cache.target = target;
      cache.renderer = screen->getRenderer();
      cache.texture = record->texture;
    }
    SDL_Texture* texture = cache.texture;
    // A texture shared with a parent or children may carry their modulation.
    if (p.sharesTextures() || !cache.attributesSet || cache.alphaMod != p.alphaMod ||
        cache.blendMode != p.blendMode || cache.colorMod[0] != p.colorMod[0] ||
        cache.colorMod[1] != p.colorMod[1] || cache.colorMod[2] != p.colorMod[2]) {
      SDL_SetTextureAlphaMod(texture, p.alphaMod);
      SDL_SetTextureBlendMode(texture, static_cast<SDL_BlendMode>(p.blendMode));
      SDL_SetTextureColorMod(texture, p.colorMod[0], p.colorMod[1], p.colorMod[2]);
      cache.attributesSet = true;
      cache.alphaMod = p.alphaMod;
      cache.blendMode = p.blendMode;
      for (int i = 0; i < 3; ++i) cache.colorMod[i] = p.colorMod[i];
    }
    SDL_FRect region;
    if (p.state == RS_CHILD) {
      // The child's part of the parent's texture; what lies outside it is not drawn.
      const SDL_FRect bounds{0.0f, 0.0f, static_cast<float>(p.width), static_cast<float>(p.height)};
      if (!SDL_GetRectIntersectionFloat(source ? source : &bounds, &bounds, &region)) return 0;
      region.x += static_cast<float>(p.offsetX);
      region.y += static_cast<float>(p.offsetY);
      source = &region;
    }
    if (angle != 0.0 || flip != SDL_FLIP_NONE) {
      SDL_RenderTextureRotated(cache.renderer, texture, source, destination, angle, center,
                               static_cast<SDL_FlipMode>(flip));
    } else {
      SDL_RenderTexture(cache.renderer, texture, source, destination);
    }
    return 0;
  }

  if (!isImageTarget(target)) return IR_BAD_TARGET;
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  Image* targetImage = images ? images->get(target) : nullptr;
  if (!targetImage) return IR_NO_TARGET_IMAGE;
  p.forgetDrawCache();
  if (!p.surface) return IR_NO_SURFACE;

  SDL_Rect from = source ? truncated(*source) : SDL_Rect{0, 0, p.surface->w, p.surface->h};
  const SDL_Rect to = truncated(*destination);
  SDL_Surface* blitSource = p.surface;
  SDL_Surface* temporary = nullptr;
  SDL_BlendMode ownBlend = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(p.surface, &ownBlend);
  if ((flip & (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)) && from.w > 0 && from.h > 0) {
    temporary = flippedCopy(p.surface, from, flip);
  }
  if (temporary) {
    blitSource = temporary;
    from = SDL_Rect{0, 0, from.w, from.h};
  }
  p.applyAttributes(blitSource);
  auto restore = [&] {
    if (temporary) {
      SDL_DestroySurface(temporary);
    } else {
      SDL_SetSurfaceBlendMode(p.surface, ownBlend);
    }
  };

  PIMPL& t = *targetImage->impl();
  if (!t.surface) {
    restore();
    return IR_TARGET_NO_SURFACE;
  }
  t.applyAttributes(t.surface);
  if (to.w == from.w && to.h == from.h) {
    SDL_BlitSurface(blitSource, &from, t.surface, &to);
  } else {
    SDL_BlitSurfaceScaled(blitSource, &from, t.surface, &to, SDL_SCALEMODE_LINEAR);
  }
  restore();
  // A child's pixels are its parent's, and so are the textures to refresh.
  if (PIMPL* owner = t.surfaceOwner()) owner->refreshTextures();
  return 0;
}

}  // namespace Halvex
