#pragma once
// GlyphAtlas: the rasterised glyphs of one outline font, packed on shelves in
// one surface that grows (256 to 2048 pixels square) as glyphs arrive, with
// one texture per screen made from it. A glyph added later reaches each
// texture as an upload of its own rectangle only; a texture is uploaded whole
// only when it is made, after the atlas grew, or after the atlas was full and
// started over. Glyphs are white with their coverage as alpha, so the colour
// modulation of the draw gives the text its colour.
//
// Threads: main thread only.
#include <SDL3/SDL_render.h>

#include <cstdint>
#include <unordered_map>

#include "core/base.h"

namespace Halvex {

struct GlyphBitmap;

// Where a glyph lies in the atlas: `rect` (empty for a glyph without ink) and
// the offsets from the pen and baseline to its top-left corner.
struct AtlasGlyph {
  SDL_Rect rect{0, 0, 0, 0};
  int left = 0;
  int top = 0;
};

class GlyphAtlas final : public CMemAllocator {
 public:
  static constexpr int kFirstSize = 256;
  static constexpr int kLargestSize = 2048;

  GlyphAtlas() = default;
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph stored under `key`, or null.
  const AtlasGlyph* find(uint64_t key) const;
  // Stores a rasterised glyph under `key`; null when there is no memory. A
  // full atlas at its largest size starts over empty first (`generation`
  // then changes, and glyphs found before are gone).
  const AtlasGlyph* add(uint64_t key, const GlyphBitmap& bitmap);

  // The atlas texture on the screen with that id (0: the default screen),
  // brought up to date; null without a screen, a renderer or memory.
  SDL_Texture* texture(int screenId);
  // The pixels, for drawing onto images; null before the first glyph.
  SDL_Surface* surface() const { return surface_; }

  // Destroys the textures of one screen (0: every screen).
  void releaseScreen(uint32_t screenId);

  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }
  std::size_t glyphCount() const { return glyphs_.size(); }
  uint32_t generation() const { return generation_; }
  // Texture uploads so far: whole textures, and glyph rectangles.
  uint64_t wholeUploads() const { return wholeUploads_; }
  uint64_t rectUploads() const { return rectUploads_; }

 private:
  struct Shelf {
    int y;
    int height;
    int x;  // first free column
  };
  struct ScreenTexture {
    uint32_t screenId;
    SDL_Texture* texture;
    uint32_t generation;     // of the pixels it holds
    std::size_t uploaded;    // entries of `added_` it holds
  };

  // A free place for a w x h glyph, or false when none is left at this size.
  bool place(int w, int h, SDL_Rect& where);
  // Doubles the surface's sides; false at the largest size or without memory.
  bool grow();
  void startOver();

  SDL_Surface* surface_ = nullptr;
  Vector<Shelf> shelves_;
  std::unordered_map<uint64_t, AtlasGlyph, std::hash<uint64_t>, std::equal_to<uint64_t>,
                     stl_allocator<std::pair<const uint64_t, AtlasGlyph>>>
      glyphs_;
  // The rectangles filled since the surface last changed size or started over.
  Vector<SDL_Rect> added_;
  Vector<ScreenTexture> textures_;
  uint32_t generation_ = 0;
  uint64_t wholeUploads_ = 0;
  uint64_t rectUploads_ = 0;
};

}  // namespace Halvex
