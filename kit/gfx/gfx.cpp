/*
 * Draws single-colour primitives onto a screen or an image. Each public call first rejects
 * non-finite numbers, then hands a lambda to drawOnTarget, which runs it once per destination
 * through a painter. A screen gets a RendererPainter on its renderer. An image gets a
 * SurfacePainter on its surface, then a RendererPainter for each of its textures, set in turn as
 * render target. Because each shape is a template over the painter, one lambda serves both kinds.
 */
#include "gfx/gfx.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "config/screen.h"
#include "core/main.h"
#include "core/report.h"
#include "gfx/gfx_painters.h"
#include "gfx/gfx_shapes.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/texture_upload.h"
#include "log/log.h"

namespace Halvex {

class GFX::PIMPL : public PIMPL_B {};

namespace {

using detail::Colour;
using detail::RendererPainter;
using detail::SurfacePainter;

// Any NaN or infinity fails the whole set, e.g. {1.0f, INFINITY} gives false, so no painter ever
// sees such a value.
bool allFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Surface drawing writes whole bytes: a surface packing several pixels into a
// byte (1-, 2- and 4-bit formats) would keep its pixels while the textures got
// the drawing, so such an image is refused.
bool drawableSurface(Image& image, SDL_Surface* surface) {
  // A null surface passes, so an image that has only textures is still drawn on them; only a
  // surface of under 8 bits per pixel, or a FOURCC format, is refused.
  if (!surface || (SDL_BITSPERPIXEL(surface->format) >= 8 && !SDL_ISPIXELFORMAT_FOURCC(surface->format))) {
    return true;
  }
  kitMsg(LL_WARNING,
         "\n[GFX] Warning: couldn't draw on image id %#6x '%s' as its pixels are smaller than a "
         "byte (%s).\n",
         image.getID(), image.getName().c_str(), SDL_GetPixelFormatName(surface->format));
  return false;
}

// Runs `draw(painter)` on the target: a screen's renderer, or an image's
// surface followed by each of its textures as render target.
template <typename Draw>
bool drawOnTarget(int target, Colour colour, Draw&& draw) {
  if (detail::isScreenTarget(target)) {
    Screen* screen = detail::findScreen(target);
    SDL_Renderer* renderer = screen ? screen->getRenderer() : nullptr;
    if (!renderer) return false;
    RendererPainter painter(renderer, colour);
    draw(painter);
    return true;
  }
  if (!detail::isImageTarget(target)) return false;
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  Image* image = images ? images->get(target) : nullptr;
  if (!image) return false;
  SDL_Surface* surface = image->getSurface();
  if (!drawableSurface(*image, surface)) return false;
  // With no surface, the surface step is skipped and only the textures get the drawing.
  if (surface) {
    SurfacePainter painter(surface, colour);
    draw(painter);
  }
  int counter = 0;
  SDL_Texture* texture = nullptr;
  int screenId = 0;
  // nextTexture returns 0 while textures remain and advances counter itself; any other value ends
  // the walk.
  while (image->nextTexture(counter, texture, screenId) == 0) {
    Screen* screen = detail::findScreen(screenId);
    SDL_Renderer* renderer = screen ? screen->getRenderer() : nullptr;
    // Returning here leaves the surface and the earlier textures already drawn, while the later
    // ones stay untouched.
    if (!renderer) return false;
    SDL_SetRenderTarget(renderer, texture);
    {
      RendererPainter painter(renderer, colour);
      draw(painter);
    }
    // Resets the renderer to its default target, so the screen's later drawing does not land in
    // this texture.
    SDL_SetRenderTarget(renderer, nullptr);
  }
  return true;
}

}  // namespace

// With nothrow, pimpl is null when allocation fails; the destructor's delete of null does nothing.
GFX::GFX() : pimpl(new (std::nothrow) PIMPL()) {}

GFX::~GFX() {
  delete pimpl;
}

bool GFX::info(int) {
  ReportScope scope("GFX Interface");
  kitMsg(LL_INFO, "- Nothing to display\n");
  return true;
}

bool GFX::drawPoint(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int target) {
  if (!allFinite({x, y})) return false;
  return drawOnTarget(target, {r, g, b, a}, [&](auto& p) { p.point(x, y); });
}

bool GFX::drawLine(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a, int target) {
  if (!allFinite({x1, y1, x2, y2})) return false;
  return drawOnTarget(target, {r, g, b, a}, [&](auto& p) { p.line(x1, y1, x2, y2); });
}

bool GFX::drawHLine(float x1, float x2, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                    int target) {
  // The finiteness check happens inside drawLine.
  return drawLine(x1, y, x2, y, r, g, b, a, target);
}

bool GFX::drawRect(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a, int target) {
  if (!allFinite({x1, y1, x2, y2})) return false;
  return drawOnTarget(target, {r, g, b, a},
                      [&](auto& p) { detail::outlineRect(p, x1, y1, x2, y2); });
}

bool GFX::drawFilledRect(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a, int target) {
  if (!allFinite({x1, y1, x2, y2})) return false;
  return drawOnTarget(target, {r, g, b, a},
                      [&](auto& p) { detail::filledRect(p, x1, y1, x2, y2); });
}

bool GFX::drawRoundedRect(float x1, float y1, float x2, float y2, float radius, uint8_t r,
                          uint8_t g, uint8_t b, uint8_t a, int target) {
  if (!allFinite({x1, y1, x2, y2, radius})) return false;
  // A radius above 1 must still pass walkableRadius once roundedRadius has limited it to the
  // rectangle, else false with nothing drawn; a radius of 1 or less skips the check.
  if (radius > 1.0f && !detail::walkableRadius(detail::roundedRadius(x1, y1, x2, y2, radius))) {
    return false;
  }
  return drawOnTarget(target, {r, g, b, a},
                      [&](auto& p) { detail::roundedRect(p, x1, y1, x2, y2, radius); });
}

bool GFX::drawFilledRoundedRect(float x1, float y1, float x2, float y2, float radius, uint8_t r,
                                uint8_t g, uint8_t b, uint8_t a, int target) {
  if (!allFinite({x1, y1, x2, y2, radius})) return false;
  if (radius > 1.0f &&
      !detail::walkableRadius(detail::filledRoundedRadius(x1, y1, x2, y2, radius))) {
    return false;
  }
  return drawOnTarget(target, {r, g, b, a},
                      [&](auto& p) { detail::filledRoundedRect(p, x1, y1, x2, y2, radius); });
}

bool GFX::drawArc(float x, float y, float radius, float start, float end, uint8_t r, uint8_t g,
                  uint8_t b, uint8_t a, int target) {
  // The radius is checked whatever its size, since an arc has no rectangle to fall back on.
  if (!allFinite({x, y, radius, start, end}) || !detail::walkableRadius(radius)) return false;
  return drawOnTarget(target, {r, g, b, a},
                      [&](auto& p) { detail::arc(p, x, y, radius, start, end); });
}

}  // namespace Halvex
