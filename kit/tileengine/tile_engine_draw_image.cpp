// Drawing a level onto an image: a software compositor working on a
// premultiplied ARGB copy of the target, written back once, after which the
// target's textures are refreshed once. Also the whole-level rendering into a
// new image.
#include <algorithm>
#include <cmath>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/texture_upload.h"
#include "tileengine/tile_engine.h"
#include "tileengine/detail/map_orientation.h"
#include "tileengine/detail/tile_engine_draw_orient.h"
#include "tileengine/detail/tile_engine_draw_walk.h"
#include "tileengine/tile_engine_pimpl.h"

namespace Halvex {

namespace detail {

namespace {

// A whole-level image larger than this many pixels (1 GiB of ARGB) is refused.
constexpr int64_t kMostPixels = int64_t{1} << 28;

// Every channel of a premultiplied pixel times alpha / 255, rounded.
inline uint32_t scalePixel(uint32_t pixel, uint32_t alpha) {
  uint32_t rb = (pixel & 0x00ff00ffu) * alpha + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((pixel >> 8) & 0x00ff00ffu) * alpha + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return rb | ag;
}

// A premultiplied pixel tinted by an RGBA colour: each colour channel times
// the tint's premultiplied by its alpha, then the whole pixel faded by the
// tint's alpha, as the screen's colour and alpha modulation do it. On opaque
// pixels this is what the map editor shows; on half-transparent ones the
// editor lightens the tinted colour somewhat more. Kept to this one function so that
// drawing can hand tinting to the images' colour modulation later.
inline uint32_t tinted(uint32_t pixel, uint32_t tint) {
  const uint32_t alpha = tint & 0xFF;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const uint32_t channel = pixel >> (16 - 8 * c) & 0xFF;
    const uint32_t factor = ((tint >> (24 - 8 * c) & 0xFF) * alpha + 127) / 255;
    out |= ((channel * factor + 127) / 255) << (16 - 8 * c);
  }
  return scalePixel(out | (pixel & 0xFF000000u), alpha);
}

// Source over destination, both premultiplied.
inline void blendOver(uint32_t& destination, uint32_t source) {
  const uint32_t alpha = source >> 24;
  if (alpha == 0) return;
  destination = alpha == 255 ? source : source + scalePixel(destination, 255 - alpha);
}

inline uint32_t* row(SDL_Surface* surface, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

void unpremultiply(SDL_Surface* surface, const SDL_Rect& area) {
  for (int y = area.y; y < area.y + area.h; ++y) {
    uint32_t* pixels = row(surface, y);
    for (int x = area.x; x < area.x + area.w; ++x) {
      const uint32_t p = pixels[x];
      const uint32_t a = p >> 24;
      if (a == 255) continue;
      if (a == 0) {
        pixels[x] = 0;
        continue;
      }
      auto channel = [&](int shift) {
        return std::min<uint32_t>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a) << shift;
      };
      pixels[x] = (a << 24) | channel(16) | channel(8) | channel(0);
    }
  }
}

// A premultiplied ARGB8888 copy of the surface, or null. Each channel is
// rounded to the nearest (SDL's own premultiplication rounds down, which
// puts edges where translucent tiles overlap a few steps darker than the map
// editor draws them).
SDL_Surface* premultipliedCopy(SDL_Surface* surface) {
  SDL_Surface* copy = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_ARGB8888);
  if (!copy) return nullptr;
  for (int y = 0; y < copy->h; ++y) {
    uint32_t* pixels = row(copy, y);
    for (int x = 0; x < copy->w; ++x) {
      const uint32_t alpha = pixels[x] >> 24;
      if (alpha != 255) pixels[x] = (scalePixel(pixels[x], alpha) & 0x00FFFFFFu) | alpha << 24;
    }
  }
  return copy;
}

// Composites onto a premultiplied ARGB8888 canvas within a clip rectangle.
// Sources are sampled at the centre of each covered pixel (nearest neighbour).
class ImageSink {
 public:
  ImageSink(SDL_Surface* canvas, const SDL_Rect& clip) : canvas_(canvas), clip_(clip) {}

  void begin(TileDrawState&) {}

  void end(TileDrawState& state) {
    for (DrawImage& d : state.images) {
      SDL_DestroySurface(d.premultiplied);
      d.premultiplied = nullptr;
      d.conversionFailed = false;
    }
  }

  void fill(uint32_t rgba) { rect(clip_, rgba); }

  void rect(const SDL_Rect& box, uint32_t rgba) {
    SDL_Rect inside;
    if (!SDL_GetRectIntersection(&box, &clip_, &inside)) return;
    const uint32_t colour = scalePixel(0xff000000u | (rgba >> 8), rgba & 0xffu);
    for (int y = inside.y; y < inside.y + inside.h; ++y) {
      uint32_t* pixels = row(canvas_, y);
      for (int x = inside.x; x < inside.x + inside.w; ++x) blendOver(pixels[x], colour);
    }
  }

  // Scaled pieces are always sampled at the nearest pixel here.
  void layer(int alpha, bool, uint32_t tint) {
    alpha_ = static_cast<uint32_t>(alpha);
    tint_ = tint;
  }

  void tile(DrawImage& d, const SDL_Rect& source, int x, int y, uint32_t flips) {
    SDL_Surface* pixels = premultiplied(d);
    if (!pixels) return;
    if (flips != 0) {
      const bool diagonal = (flips & TF_FLIP_DIAGONAL) != 0;
      const SDL_FRect box{static_cast<float>(x), static_cast<float>(y),
                          static_cast<float>(diagonal ? source.h : source.w),
                          static_cast<float>(diagonal ? source.w : source.h)};
      piece(d, source, box, flips, 0.0, SDL_FPoint{box.x, box.y});
      return;
    }
    const SDL_Rect to{x, y, source.w, source.h};
    SDL_Rect inside;
    if (!SDL_GetRectIntersection(&to, &clip_, &inside)) return;
    for (int ty = inside.y; ty < inside.y + inside.h; ++ty) {
      const uint32_t* from = row(pixels, source.y + ty - y) + source.x + (inside.x - x);
      uint32_t* into = row(canvas_, ty) + inside.x;
      if (alpha_ == 255 && tint_ == 0xFFFFFFFFu) {
        for (int i = 0; i < inside.w; ++i) blendOver(into[i], from[i]);
      } else {
        for (int i = 0; i < inside.w; ++i) blendOver(into[i], shade(from[i]));
      }
    }
  }

  // Maps each covered target pixel back into the source: turned back about
  // the pivot, scaled out of the box, then the flips undone (vertical,
  // horizontal, then diagonal).
  void piece(DrawImage& d, const SDL_Rect& source, const SDL_FRect& box, uint32_t flips,
             double angle, SDL_FPoint pivot) {
    SDL_Surface* pixels = premultiplied(d);
    if (!pixels || !(box.w > 0.0f) || !(box.h > 0.0f)) return;
    const bool diagonal = (flips & TF_FLIP_DIAGONAL) != 0;
    const int shownW = diagonal ? source.h : source.w, shownH = diagonal ? source.w : source.h;
    const double radians = angle * (M_PI / 180.0);
    const double c = std::cos(radians), s = std::sin(radians);
    // The covered area: the turned box's bounds within the clip.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    const double cornersX[4] = {box.x, box.x + box.w, box.x, box.x + box.w};
    const double cornersY[4] = {box.y, box.y, box.y + box.h, box.y + box.h};
    for (int i = 0; i < 4; ++i) {
      const double dx = cornersX[i] - pivot.x, dy = cornersY[i] - pivot.y;
      const double tx = pivot.x + dx * c - dy * s, ty = pivot.y + dx * s + dy * c;
      minX = std::min(minX, tx);
      maxX = std::max(maxX, tx);
      minY = std::min(minY, ty);
      maxY = std::max(maxY, ty);
    }
    const int x0 = static_cast<int>(std::max<double>(clip_.x, std::floor(minX)));
    const int x1 = static_cast<int>(std::min<double>(clip_.x + clip_.w, std::ceil(maxX)));
    const int y0 = static_cast<int>(std::max<double>(clip_.y, std::floor(minY)));
    const int y1 = static_cast<int>(std::min<double>(clip_.y + clip_.h, std::ceil(maxY)));
    const double scaleX = shownW / static_cast<double>(box.w);
    const double scaleY = shownH / static_cast<double>(box.h);
    for (int ty = y0; ty < y1; ++ty) {
      uint32_t* into = row(canvas_, ty);
      for (int tx = x0; tx < x1; ++tx) {
        const double dx = tx + 0.5 - pivot.x, dy = ty + 0.5 - pivot.y;
        const double qx = pivot.x + dx * c + dy * s, qy = pivot.y - dx * s + dy * c;
        const double u = (qx - box.x) * scaleX, v = (qy - box.y) * scaleY;
        if (!(u >= 0.0 && u < shownW && v >= 0.0 && v < shownH)) continue;
        int iu = static_cast<int>(u), iv = static_cast<int>(v);
        if (flips & TF_FLIP_VERTICAL) iv = shownH - 1 - iv;
        if (flips & TF_FLIP_HORIZONTAL) iu = shownW - 1 - iu;
        const int sx = diagonal ? iv : iu, sy = diagonal ? iu : iv;
        const uint32_t p = row(pixels, source.y + sy)[source.x + sx];
        blendOver(into[tx], shade(p));
      }
    }
  }

 private:
  SDL_Surface* premultiplied(DrawImage& d) {
    if (d.premultiplied || d.conversionFailed) return d.premultiplied;
    SDL_Surface* copy = d.surface ? premultipliedCopy(d.surface) : nullptr;
    d.premultiplied = copy;
    d.conversionFailed = copy == nullptr;
    return copy;
  }

  // A source pixel as this layer draws it: tinted, then faded.
  uint32_t shade(uint32_t pixel) const {
    if (tint_ != 0xFFFFFFFFu) pixel = tinted(pixel, tint_);
    return alpha_ == 255 ? pixel : scalePixel(pixel, alpha_);
  }

  SDL_Surface* canvas_;
  SDL_Rect clip_;
  uint32_t alpha_ = 255;
  uint32_t tint_ = 0xFFFFFFFFu;
};

}  // namespace

int drawOntoImage(TileEngine::PIMPL& p, int target, float x, float y) {
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  Image* image = images ? images->get(target) : nullptr;
  if (!image) return -1772;
  SDL_Surface* surface = image->getSurface();
  if (!surface) return -1771;
  SDL_Rect clip;
  if (!viewportClip(p, x, y, SDL_Rect{0, 0, surface->w, surface->h}, clip)) {
    p.effectiveWidth = p.effectiveHeight = 0;
    return 0;
  }
  p.effectiveWidth = clip.w;
  p.effectiveHeight = clip.h;
  SDL_Surface* canvas = premultipliedCopy(surface);
  if (!canvas) return -1535;
  ImageSink sink(canvas, clip);
  walkLayers(p, viewportPlan(p, x, y, clip), sink);
  unpremultiply(canvas, clip);
  // The canvas replaces the clip's pixels as they are, alpha included.
  SDL_SetSurfaceBlendMode(canvas, SDL_BLENDMODE_NONE);
  SDL_Rect into = clip;
  const bool written = SDL_BlitSurface(canvas, &clip, surface, &into);
  SDL_DestroySurface(canvas);
  if (!written) return -1535;
  int counter = 0, screenId = -1;
  SDL_Texture* texture = nullptr;
  while (image->nextTexture(counter, texture, screenId) == 0) uploadSurface(texture, surface);
  return 0;
}

}  // namespace detail

namespace detail {

// The size of the whole-level picture and where the level's corner lies in it.
struct PictureFrame {
  int64_t width = 0, height = 0;  // the level itself
  double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;  // margins
};

PictureFrame pictureFrame(const TileEngine::PIMPL& p) {
  PictureFrame f;
  // The map's own size, or for an engine filled by hand its largest tile layer.
  f.width = static_cast<int64_t>(p.mapWidth) * p.tileWidth;
  f.height = static_cast<int64_t>(p.mapHeight) * p.tileHeight;
  // Offsets push layers beyond the map; the image grows to hold the furthest
  // on each side, the level's corner moving in by the left and top margins.
  // On an infinite map object and image layers hold the move to the box's
  // corner in their position, which is no offset of theirs.
  double shiftX = static_cast<double>(p.originX) * p.tileWidth;
  double shiftY = static_cast<double>(p.originY) * p.tileHeight;
  const bool oriented = p.orientation != MO_ORTHOGONAL;
  const MapGeometry geometry = engineGeometry(p);
  if (oriented) {
    f.width = geometry.pixelWidth();
    f.height = geometry.pixelHeight();
    originShift(geometry, p.originX, p.originY, shiftX, shiftY);
  }
  for (const Layer* layer : p.layers) {
    if (!layer) continue;
    if (!oriented && f.width <= 0 && f.height <= 0 && layer->getType() == LT_TILE) {
      const auto* tiles = static_cast<const LayerTile*>(layer);
      f.width = std::max<int64_t>(f.width, static_cast<int64_t>(tiles->mapWidth) * tiles->cellWidth);
      f.height =
          std::max<int64_t>(f.height, static_cast<int64_t>(tiles->mapHeight) * tiles->cellHeight);
    }
    if (!std::isfinite(layer->x) || !std::isfinite(layer->y)) continue;
    const bool moved = p.infinite && layer->getType() != LT_TILE;
    const double x = layer->x + (moved ? shiftX : 0.0), y = layer->y + (moved ? shiftY : 0.0);
    f.left = std::max(f.left, std::ceil(-x));
    f.right = std::max(f.right, std::ceil(x));
    f.top = std::max(f.top, std::ceil(-y));
    f.bottom = std::max(f.bottom, std::ceil(y));
  }
  if (p.infinite && oriented) {
    // The box is rounded out to whole chunks of 16 cells, as the editor keeps
    // them; the level's corner moves to where its cell lies in that box.
    const auto first = [](int64_t from) { return from - (from & 15); };
    const auto last = [](int64_t end) { return end + ((16 - (end & 15)) & 15); };
    const int64_t fx = first(p.originX), fy = first(p.originY);
    const MapGeometry whole = MapGeometry::make(
        p.orientation, p.staggerAxis, p.staggerIndex, p.hexSideLength, geometry.tileWidth,
        geometry.tileHeight, last(p.originX + geometry.mapWidth) - fx,
        last(p.originY + geometry.mapHeight) - fy);
    int64_t cornerX = 0, cornerY = 0, paddedX = 0, paddedY = 0;
    geometry.anchor(0, 0, cornerX, cornerY);
    whole.anchor(p.originX - fx, p.originY - fy, paddedX, paddedY);
    const double before = static_cast<double>(paddedX - cornerX);
    const double above = static_cast<double>(paddedY - cornerY);
    f.left += before;
    f.top += above;
    f.right += static_cast<double>(whole.pixelWidth() - f.width) - before;
    f.bottom += static_cast<double>(whole.pixelHeight() - f.height) - above;
  } else if (p.infinite) {
    // The box is rounded out to whole chunks of 16 cells, as the editor keeps
    // them.
    const auto chunkPad = [](int64_t from, int64_t cells, int32_t size, double& before,
                             double& after) {
      const int64_t first = from - (from & 15), end = from + cells;
      const int64_t last = end + ((16 - (end & 15)) & 15);
      before += static_cast<double>(from - first) * size;
      after += static_cast<double>(last - end) * size;
    };
    chunkPad(p.originX, p.mapWidth, p.tileWidth, f.left, f.right);
    chunkPad(p.originY, p.mapHeight, p.tileHeight, f.top, f.bottom);
  }
  return f;
}

}  // namespace detail

void TileEngine::getPictureOrigin(int* x, int* y) {
  const detail::PictureFrame f = detail::pictureFrame(*impl());
  if (x) *x = static_cast<int>(f.left);
  if (y) *y = static_cast<int>(f.top);
}

int TileEngine::renderToImage(const String& imageName, bool objects) {
  PIMPL& p = *impl();
  p.drawing.lastDrawCount = 0;
  const detail::PictureFrame frame = detail::pictureFrame(p);
  const int64_t width = frame.width, height = frame.height;
  const double left = frame.left, right = frame.right, top = frame.top, bottom = frame.bottom;
  if (width <= 0 || height <= 0) return -246;
  const double fullWidth = static_cast<double>(width) + left + right;
  const double fullHeight = static_cast<double>(height) + top + bottom;
  if (fullWidth * fullHeight > static_cast<double>(detail::kMostPixels) || fullWidth > 1 << 20 ||
      fullHeight > 1 << 20) {
    return -1535;
  }
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  if (!images) return -1772;
  SDL_Surface* canvas = SDL_CreateSurface(static_cast<int>(fullWidth), static_cast<int>(fullHeight),
                                          SDL_PIXELFORMAT_ARGB8888);
  if (!canvas) return -1535;
  const int id = images->create(imageName, 10);
  if (id < 0) {
    SDL_DestroySurface(canvas);
    return id;
  }
  detail::DrawPlan plan;
  plan.clip = SDL_Rect{0, 0, canvas->w, canvas->h};
  plan.originX = static_cast<float>(left);
  plan.originY = static_cast<float>(top);
  plan.parallax = false;
  plan.scroll = false;
  plan.objects = objects;
  plan.callbacks = false;
  plan.background = p.background;
  plan.cellGrid = p.cellGridColor;
  plan.renderOrder = p.renderOrder;
  detail::orientPlan(p, plan);
  detail::ImageSink sink(canvas, plan.clip);
  detail::walkLayers(p, plan, sink);
  detail::unpremultiply(canvas, plan.clip);
  if (!images->get(id)->attachSurface(canvas, true)) {
    SDL_DestroySurface(canvas);
    images->close(id);
    return -1535;
  }
  return id;
}

}  // namespace Halvex
