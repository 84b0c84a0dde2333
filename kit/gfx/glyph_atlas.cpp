// Packing glyphs on shelves, growing the surface, and keeping each screen's
// texture in step with rectangle uploads.
#include "gfx/glyph_atlas.h"

#include <cstring>
#include <new>

#include "config/screen.h"
#include "gfx/outline_face.h"
#include "gfx/texture_upload.h"

namespace Halvex {

namespace {

// Empty columns and rows between glyphs, so filtering never bleeds a neighbour in.
constexpr int kPadding = 1;

// Fills with white at zero alpha, the same white every glyph pixel carries, so untouched space and
// padding draw as nothing. The surface is null when creation fails.
SDL_Surface* blankSurface(int side) {
  SDL_Surface* s = SDL_CreateSurface(side, side, SDL_PIXELFORMAT_ARGB8888);
  if (s) SDL_FillSurfaceRect(s, nullptr, 0x00FFFFFF);
  return s;
}

}  // namespace

// Every screen's texture is destroyed before the surface it was made from.
GlyphAtlas::~GlyphAtlas() {
  releaseScreen(0);
  if (surface_) SDL_DestroySurface(surface_);
}

const AtlasGlyph* GlyphAtlas::find(uint64_t key) const {
  const auto it = glyphs_.find(key);
  return it == glyphs_.end() ? nullptr : &it->second;
}

// Places glyphs first-fit. A glyph goes on the first shelf tall enough whose free column still
// leaves room for its width plus padding. A shelf's height is fixed by the glyph that opened it,
// so a taller glyph never lands on it. Example: on a 256-wide surface, a shelf whose free column
// is 250 cannot take a 6-wide glyph, because 250 + 7 > 256.
bool GlyphAtlas::place(int w, int h, SDL_Rect& where) {
  const int needW = w + kPadding, needH = h + kPadding;
  for (Shelf& shelf : shelves_) {
    if (needH <= shelf.height && shelf.x + needW <= surface_->w) {
      where = {shelf.x, shelf.y, w, h};
      shelf.x += needW;
      return true;
    }
  }
  // A new shelf opens directly below the last one, at column 0.
  const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
  // Fails when no row is left below or the glyph is wider than the surface. The caller then grows
  // or starts over.
  if (top + needH > surface_->h || needW > surface_->w) return false;
  // The free column starts past the glyph just placed at column 0.
  shelves_.push_back(Shelf{top, needH, needW});
  where = {0, top, w, h};
  return true;
}

// Copies the old pixels into the top-left corner of a surface with doubled sides, so every stored
// rectangle and shelf stays valid. Each screen texture must then be made again whole at the new
// size.
bool GlyphAtlas::grow() {
  if (surface_->w >= kLargestSize) return false;
  SDL_Surface* larger = blankSurface(surface_->w * 2);
  if (!larger) return false;
  // With no blending the blit copies each ARGB value as it is, instead of blending onto the
  // transparent white.
  SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(surface_, nullptr, larger, nullptr);
  SDL_DestroySurface(surface_);
  surface_ = larger;
  // The pending rectangles are dropped, since the whole-texture upload that follows holds them
  // all.
  added_.clear();
  ++generation_;
  return true;
}

// Drops every glyph and shelf and clears the pixels at the current size. Pointers returned by
// earlier add calls no longer refer to stored glyphs.
void GlyphAtlas::startOver() {
  glyphs_.clear();
  shelves_.clear();
  added_.clear();
  SDL_FillSurfaceRect(surface_, nullptr, 0x00FFFFFF);
  ++generation_;
}

const AtlasGlyph* GlyphAtlas::add(uint64_t key, const GlyphBitmap& bitmap) {
  try {
    // The surface is created lazily, on the first add.
    if (!surface_ && !(surface_ = blankSurface(kFirstSize))) return nullptr;
    AtlasGlyph glyph;
    glyph.left = bitmap.left;
    glyph.top = bitmap.top;
    // A glyph no atlas could hold is kept without ink rather than emptying
    // the atlas for nothing.
    const bool fits = bitmap.width + kPadding <= kLargestSize && bitmap.height + kPadding <= kLargestSize;
    // A glyph with zero width or height, or one too large, keeps an empty rect.
    if (bitmap.width > 0 && bitmap.height > 0 && fits) {
      SDL_Rect where;
      // Tries place, then grow, then start over, and repeats until the glyph finds room.
      while (!place(bitmap.width, bitmap.height, where)) {
        if (grow()) continue;
        // An atlas already empty that still cannot place the glyph returns null rather than
        // looping.
        if (glyphs_.empty()) return nullptr;  // larger than the whole atlas
        startOver();
      }
      // Reserving first means a bad_alloc comes before any pixel is written.
      added_.reserve(added_.size() + 1);
      for (int y = 0; y < bitmap.height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) +
                                              static_cast<std::size_t>(where.y + y) * surface_->pitch) +
                    where.x;
        const unsigned char* coverage = bitmap.coverage + static_cast<std::size_t>(y) * bitmap.pitch;
        // Coverage goes into the alpha byte of white. For example, coverage 0x80 gives 0x80FFFFFF.
        for (int x = 0; x < bitmap.width; ++x) row[x] = Uint32{coverage[x]} << 24 | 0x00FFFFFF;
      }
      added_.push_back(where);
      glyph.rect = where;
    }
    // An existing entry under the same key is replaced. The pointer into the unordered_map
    // survives rehashing, until startOver clears the map.
    return &glyphs_.insert_or_assign(key, glyph).first->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Records are matched by the screen's own id, not by the argument. A generation mismatch rebuilds
// the texture whole. Otherwise only the rectangles added since the last call are uploaded.
SDL_Texture* GlyphAtlas::texture(int screenId) {
  if (!surface_) return nullptr;
  Screen* screen = detail::findScreen(screenId);
  SDL_Renderer* renderer = screen ? screen->getRenderer() : nullptr;
  if (!renderer) return nullptr;
  const uint32_t key = screen->getID();
  ScreenTexture* record = nullptr;
  for (ScreenTexture& t : textures_) {
    if (t.screenId == key) record = &t;
  }
  if (record && record->generation != generation_) {
    // Grown or started over: the texture is made again at the new size.
    SDL_DestroyTexture(record->texture);
    record->texture = nullptr;
  }
  if (!record || !record->texture) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, surface_->w, surface_->h);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
    if (!SDL_UpdateTexture(texture, nullptr, surface_->pixels, surface_->pitch)) {
      SDL_DestroyTexture(texture);
      return nullptr;
    }
    ++wholeUploads_;
    if (!record) {
      try {
        // The record is added only once its texture exists. On failure the texture is destroyed so
        // nothing leaks.
        textures_.push_back(ScreenTexture{key, nullptr, 0, 0});
      } catch (const std::bad_alloc&) {
        SDL_DestroyTexture(texture);
        return nullptr;
      }
      record = &textures_.back();
    }
    record->texture = texture;
    record->generation = generation_;
    // A whole upload already holds every pending rectangle.
    record->uploaded = added_.size();
    return texture;
  }
  for (; record->uploaded < added_.size(); ++record->uploaded) {
    const SDL_Rect& r = added_[record->uploaded];
    // Each rectangle's pixels start at its row times the pitch plus 4 bytes per column. The
    // surface pitch serves as the row stride.
    const auto* pixels = static_cast<const Uint8*>(surface_->pixels) +
                         static_cast<std::size_t>(r.y) * surface_->pitch + r.x * 4;
    SDL_UpdateTexture(record->texture, &r, pixels, surface_->pitch);
    ++rectUploads_;
  }
  return record->texture;
}

// Erasing while iterating advances through the iterator that erase returns.
void GlyphAtlas::releaseScreen(uint32_t screenId) {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (screenId == 0 || it->screenId == screenId) {
      if (it->texture) SDL_DestroyTexture(it->texture);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace Halvex
