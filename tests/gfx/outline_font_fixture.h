#pragma once
// Test fixtures for outline fonts: the system's test fonts, FreeType's own
// rendering of a glyph as the reference, and a screen read back whole.
#include <SDL3/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace Halvex::testing {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// FreeType on its own, with a face opened at a pixel size, as a user of the
// library would render text without the kit.
class FreeTypeReference {
 public:
  FreeTypeReference(const std::string& path, int pixels) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
    if (face_) FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
  }
  ~FreeTypeReference() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face face() const { return face_; }
  int ascent() const { return static_cast<int>((face_->size->metrics.ascender + 63) >> 6); }
  int descent() const { return static_cast<int>((-face_->size->metrics.descender + 63) >> 6); }
  int lineHeight() const { return static_cast<int>((face_->size->metrics.height + 63) >> 6); }
  // Hinted advance of a glyph in whole pixels.
  int advance(unsigned glyph) const {
    FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT);
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }
  // Paints FreeType's rendering of `glyph` into `coverage` (a width x height
  // grey map, 8 bits per pixel), its origin at (penX, baseline), adding to
  // what is there (saturating).
  void paint(unsigned glyph, int penX, int baseline, unsigned char* coverage, int width,
             int height) const {
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0) return;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& b = slot->bitmap;
    for (unsigned y = 0; y < b.rows; ++y) {
      for (unsigned x = 0; x < b.width; ++x) {
        const int px = penX + slot->bitmap_left + static_cast<int>(x);
        const int py = baseline - slot->bitmap_top + static_cast<int>(y);
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        const int value = coverage[py * width + px] + b.buffer[y * b.pitch + x];
        coverage[py * width + px] = static_cast<unsigned char>(value > 255 ? 255 : value);
      }
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The red channel of every pixel of the renderer's output, row by row.
inline std::string readRed(SDL_Renderer* renderer) {
  SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
  SDL_Surface* argb = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ARGB8888) : nullptr;
  std::string red;
  if (argb) {
    red.resize(static_cast<std::size_t>(argb->w) * argb->h);
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
      for (int x = 0; x < argb->w; ++x) red[y * argb->w + x] = static_cast<char>((row[x] >> 16) & 0xFF);
    }
  }
  SDL_DestroySurface(argb);
  SDL_DestroySurface(shot);
  return red;
}

}  // namespace Halvex::testing
