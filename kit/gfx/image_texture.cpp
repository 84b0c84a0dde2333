// An image's textures: one per screen, made from the source surface on the
// screen's renderer, rebuilt when the surface's key changes, refreshed after the
// surface was drawn into, released with the screen or the image.
#include <new>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/report.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/image_pimpl.h"
#include "gfx/texture_upload.h"
#include "log/log.h"

namespace Halvex {

namespace detail {

Screen* findScreen(int id) {
  Main* main = Main::Current();
  ConfigMgr* config = main ? main->getConfigMgr() : nullptr;
  return config ? config->get(id) : nullptr;
}

SDL_Texture* makeTexture(SDL_Renderer* renderer, SDL_Surface* surface, SDL_PixelFormat format) {
  if (!renderer || !surface) return nullptr;
  SDL_Surface* converted = SDL_ConvertSurface(surface, format);
  if (!converted) return nullptr;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, converted->w, converted->h);
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (!SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch)) {
      SDL_DestroyTexture(texture);
      texture = nullptr;
    }
  }
  SDL_DestroySurface(converted);
  return texture;
}

bool uploadSurface(SDL_Texture* texture, SDL_Surface* surface) {
  if (texture->format == surface->format) {
    return SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch);
  }
  SDL_Surface* converted = SDL_ConvertSurface(surface, texture->format);
  if (!converted) return false;
  const bool uploaded = SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch);
  SDL_DestroySurface(converted);
  return uploaded;
}

}  // namespace detail

namespace {

using detail::findScreen;
using detail::makeTexture;

void forgetChildCachesOf(uint32_t parentId) {
  Main* main = Main::Current();
  if (ImageMgr* images = main ? main->getImageMgr() : nullptr) images->forgetChildCaches(parentId);
}

// Index of the software renderer among the screens' renderer drivers.
constexpr int kSoftwareRenderDriver = 1;

// Opaque images without a key on a software screen take the window's own
// format, so drawing them is a plain copy; everything else needs alpha.
SDL_PixelFormat textureFormatFor(Screen& screen, SDL_Surface* surface) {
  if (screen.getRenderDriver() == kSoftwareRenderDriver && !SDL_SurfaceHasColorKey(surface) &&
      !SDL_ISPIXELFORMAT_ALPHA(surface->format)) {
    SDL_Surface* windowSurface = SDL_GetWindowSurface(screen.getWindow());
    return windowSurface ? windowSurface->format : SDL_PIXELFORMAT_UNKNOWN;
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

void Image::PIMPL::refreshTextures() {
  for (TextureRecord& record : textures) {
    if (record.texture) detail::uploadSurface(record.texture, surface);
  }
}

int Image::createTexture(int screenId) {
  PIMPL* owner = impl()->surfaceOwner();
  if (!impl()->surface || !owner) return IR_NO_SURFACE;
  PIMPL& p = *owner;
  Screen* screen = findScreen(screenId);
  if (!screen) return IR_NO_SCREEN;
  if (!screen->getWindow()) return IR_NO_WINDOW;
  const uint32_t key = screen->getID();
  if (p.findTexture(key)) return 0;
  SDL_Texture* texture =
      makeTexture(screen->getRenderer(), p.surface, textureFormatFor(*screen, p.surface));
  if (!texture) {
    kitMsg(LL_ERROR,
           "\n[ImageMgr] Error: unable to create a texture for image id %#6x '%s' (%s).\n", p.id,
           p.name.c_str(), SDL_GetError());
    return IR_TEXTURE_FAILED;
  }
  try {
    p.textures.push_back(TextureRecord{key, texture, 0, 1});
  } catch (const std::bad_alloc&) {
    SDL_DestroyTexture(texture);
    return IR_RECORD_NOT_STORED;
  }
  return 0;
}

bool Image::rebuildTextures() {
  PIMPL* owner = impl()->surfaceOwner();
  if (!owner) return false;
  PIMPL& p = *owner;
  // The children draw with these textures too.
  if (p.state > RS_STANDALONE && !p.textures.empty()) forgetChildCachesOf(p.id);
  for (TextureRecord& record : p.textures) {
    ++record.offline;
    // The format is chosen again: a key added to an opaque image needs alpha.
    Screen* screen = findScreen(static_cast<int>(record.screenId));
    SDL_Texture* texture =
        screen && screen->getWindow()
            ? makeTexture(screen->getRenderer(), p.surface, textureFormatFor(*screen, p.surface))
            : nullptr;
    if (!texture) {
      kitMsg(LL_ERROR,
             "\n[ImageMgr] Error: unable to rebuild a texture for image id %#6x '%s' (%s).\n", p.id,
             p.name.c_str(), SDL_GetError());
      return false;
    }
    SDL_DestroyTexture(record.texture);
    record.texture = texture;
    p.forgetDrawCache();
  }
  return true;
}

int Image::nextTexture(int& counter, SDL_Texture*& texture, int& screenId) {
  const PIMPL* owner = impl()->surfaceOwner();
  if (counter < 0) counter = 0;
  const auto index = static_cast<std::size_t>(counter);
  if (owner && index < owner->textures.size() && owner->textures[index].texture) {
    texture = owner->textures[index].texture;
    screenId = static_cast<int>(owner->textures[index].screenId);
    ++counter;
    return 0;
  }
  texture = nullptr;
  screenId = -1;
  return -1;
}

void Image::PIMPL::dropTextures(int screenId) {
  for (auto it = textures.begin(); it != textures.end();) {
    if (screenId == 0 || it->screenId == static_cast<uint32_t>(screenId)) {
      SDL_DestroyTexture(it->texture);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
  // The cache may point at a texture just destroyed.
  forgetDrawCache();
}

int Image::releaseTextures(int screenId) {
  PIMPL& p = *impl();
  if (!p.ownsSurface()) return 0;
  p.dropTextures(screenId);
  // So may the children's, which draw with these textures.
  if (p.state > RS_STANDALONE) forgetChildCachesOf(p.id);
  return 0;
}

}  // namespace Halvex
