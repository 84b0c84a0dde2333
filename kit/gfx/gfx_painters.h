#pragma once
// The two destinations a primitive is drawn on: a renderer (a screen, or one of
// an image's textures as render target) and a surface in system memory. Both
// offer the same four calls, so every shape is written once, as a template.
#include <SDL3/SDL_render.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Halvex::detail {

struct Colour {
  uint8_t r, g, b, a;
};

// Where a painter's drawing can show, in its own coordinates, ends included
// (with pixels to spare for rounding).
struct Bounds {
  double left, top, right, bottom;
};

class RendererPainter {
 public:
  RendererPainter(SDL_Renderer* renderer, Colour c) : renderer_(renderer) {
    SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  }
  void point(float x, float y) { SDL_RenderPoint(renderer_, x, y); }
  void line(float x1, float y1, float x2, float y2) { SDL_RenderLine(renderer_, x1, y1, x2, y2); }
  void rect(float x1, float y1, float x2, float y2) {
    const SDL_FRect area{x1, y1, x2 - x1, y2 - y1};
    SDL_RenderRect(renderer_, &area);
  }
  void fillRect(float x1, float y1, float x2, float y2) {
    const SDL_FRect area{x1, y1, x2 - x1, y2 - y1};
    SDL_RenderFillRect(renderer_, &area);
  }
  // The renderer clips what falls outside by itself.
  bool showsSpan(double, double, double) const { return true; }
  // The current target's drawing area (its viewport, in render coordinates).
  Bounds bounds() const {
    SDL_Rect area{0, 0, 0, 0};
    if (!SDL_GetRenderViewport(renderer_, &area)) {
      SDL_GetCurrentRenderOutputSize(renderer_, &area.w, &area.h);
    }
    return {-kSpare, -kSpare, area.w + kSpare, area.h + kSpare};
  }

 private:
  static constexpr double kSpare = 2.0;
  SDL_Renderer* renderer_;
};

// Writes the colour mapped into the surface's format, without blending. Takes
// surfaces of 8 bits per pixel or more (drawOnTarget refuses the others).
class SurfacePainter {
 public:
  SurfacePainter(SDL_Surface* surface, Colour c)
      : surface_(surface),
        pixel_(SDL_MapSurfaceRGBA(surface, c.r, c.g, c.b, c.a)),
        bytes_(SDL_BYTESPERPIXEL(surface->format)),
        locked_(SDL_MUSTLOCK(surface) && SDL_LockSurface(surface)) {
    SDL_GetSurfaceClipRect(surface, &clip_);
  }
  ~SurfacePainter() {
    if (locked_) SDL_UnlockSurface(surface_);
  }
  SurfacePainter(const SurfacePainter&) = delete;
  SurfacePainter& operator=(const SurfacePainter&) = delete;

  void point(float x, float y) {
    const long px = roundClamped(x);
    const long py = roundClamped(y);
    if (px >= 0 && py >= 0 && px < surface_->w && py < surface_->h)
      plot(static_cast<int>(px), static_cast<int>(py));
  }

  // Bresenham between the rounded end points, clamped into the clip rectangle.
  void line(float x1, float y1, float x2, float y2) {
    if (clip_.w <= 0 || clip_.h <= 0) return;
    int ax = clampX(roundClamped(x1)), ay = clampY(roundClamped(y1));
    const int bx = clampX(roundClamped(x2)), by = clampY(roundClamped(y2));
    const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    if (dx >= dy) {
      int error = dx / 2;
      for (int i = 0; i <= dx; ++i, ax += sx) {
        plot(ax, ay);
        error += dy;
        if (error >= dx) {
          error -= dx;
          ay += sy;
        }
      }
    } else {
      int error = dy / 2;
      for (int i = 0; i <= dy; ++i, ay += sy) {
        plot(ax, ay);
        error += dx;
        if (error >= dy) {
          error -= dy;
          ax += sx;
        }
      }
    }
  }

  void rect(float x1, float y1, float x2, float y2) {
    line(x1, y1, x2, y1);
    line(x1, y2, x2, y2);
    line(x1, y1, x1, y2);
    line(x2, y1, x2, y2);
  }

  // Corners far outside are brought to just outside the surface, so the
  // rectangle's size always fits an int.
  void fillRect(float x1, float y1, float x2, float y2) {
    const int left = nearX(roundClamped(x1)), top = nearY(roundClamped(y1));
    const SDL_Rect area{left, top, nearX(roundClamped(x2)) - left, nearY(roundClamped(y2)) - top};
    SDL_FillSurfaceRect(surface_, &area, pixel_);
  }

  // Whether a horizontal span lands inside at all: a line outside would be
  // clamped onto the surface's edge row or column.
  bool showsSpan(double x1, double x2, double y) const {
    const long row = roundClamped(static_cast<float>(y));
    long left = roundClamped(static_cast<float>(x1)), right = roundClamped(static_cast<float>(x2));
    if (left > right) std::swap(left, right);
    return row >= clip_.y && row < clip_.y + clip_.h && right >= clip_.x &&
           left < clip_.x + clip_.w;
  }
  // The surface and its clip rectangle.
  Bounds bounds() const {
    const double left = std::min(0, clip_.x), top = std::min(0, clip_.y);
    const double right = std::max(surface_->w, clip_.x + clip_.w);
    const double bottom = std::max(surface_->h, clip_.y + clip_.h);
    return {left - kSpare, top - kSpare, right + kSpare, bottom + kSpare};
  }

 private:
  static constexpr double kSpare = 2.0;
  // Far enough outside any surface to stay outside, small enough for an int.
  static constexpr float kFar = 1073741824.0f;  // 2^30

  // Rounded, after bringing values beyond the reach of a long (and NaN) into range.
  static long roundClamped(float value) {
    if (!(value > -kFar)) return -static_cast<long>(kFar);
    if (value > kFar) return static_cast<long>(kFar);
    return std::lround(value);
  }
  int nearX(long x) const { return static_cast<int>(SDL_clamp(x, -1L, surface_->w + 1L)); }
  int nearY(long y) const { return static_cast<int>(SDL_clamp(y, -1L, surface_->h + 1L)); }

  int clampX(long x) const {
    return static_cast<int>(SDL_clamp(x, clip_.x, clip_.x + clip_.w - 1));
  }
  int clampY(long y) const {
    return static_cast<int>(SDL_clamp(y, clip_.y, clip_.y + clip_.h - 1));
  }

  void plot(int x, int y) {
    Uint8* at = static_cast<Uint8*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch +
                static_cast<size_t>(x) * bytes_;
    switch (bytes_) {
      case 1:
        *at = static_cast<Uint8>(pixel_);
        break;
      case 2: {
        const Uint16 value = static_cast<Uint16>(pixel_);
        std::memcpy(at, &value, 2);
        break;
      }
      case 3:  // little-endian byte order, as SDL keeps 24-bit pixels
        at[0] = static_cast<Uint8>(pixel_);
        at[1] = static_cast<Uint8>(pixel_ >> 8);
        at[2] = static_cast<Uint8>(pixel_ >> 16);
        break;
      case 4:
        std::memcpy(at, &pixel_, 4);
        break;
      default:
        break;
    }
  }

  SDL_Surface* surface_;
  Uint32 pixel_;
  int bytes_;
  bool locked_;
  SDL_Rect clip_{};
};

}  // namespace Halvex::detail
