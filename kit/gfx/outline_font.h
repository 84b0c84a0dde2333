#pragma once
// OutlineFont: what a Font made from a TrueType/OpenType file holds besides
// the fields every font has: its face, the atlas its glyphs (and those its
// fallbacks lend it) are drawn from, the shaper, and the texts shaped last,
// kept so that a text drawn every frame is shaped once.
//
// Threads: main thread only.
#include <SDL3/SDL_blendmode.h>

#include <cstdint>
#include <string_view>

#include "core/base.h"
#include "gfx/glyph_atlas.h"
#include "gfx/outline_face.h"
#include "gfx/text_shaping.h"

namespace Halvex {

// The texts shaped last, looked up by their bytes and the faces they were
// shaped with. Each entry keeps its storage when reused, so a frame that draws
// what the last one drew shapes nothing and allocates nothing.
class ShapeCache final : public CMemAllocator {
 public:
  static constexpr int kEntries = 32;
  // Longer texts are shaped every time rather than kept.
  static constexpr std::size_t kLongestText = 4096;

  // The shaping of `text` with `chain`, shaped now when it is not kept; null
  // without memory.
  ShapedText* get(TextShaper& shaper, const FaceChain& chain, std::string_view text);
  void clear();

  uint64_t hits = 0;
  uint64_t misses = 0;

 private:
  struct Entry {
    uint64_t hash = 0;
    uint64_t chainKey = 0;
    uint64_t lastUse = 0;
    bool used = false;
    String text;
    ShapedText shaped;
  };
  Entry entries_[kEntries];
  ShapedText scratch_;  // for texts too long to keep
  uint64_t clock_ = 0;
};

class OutlineFont final : public CMemAllocator {
 public:
  // Takes the face over.
  explicit OutlineFont(OutlineFace* face) : face(face) {}
  ~OutlineFont() { delete face; }
  OutlineFont(const OutlineFont&) = delete;
  OutlineFont& operator=(const OutlineFont&) = delete;

  // The glyph of `face` from the atlas, rasterised into it first when it is
  // not there yet; null when it cannot be stored. A glyph the face cannot
  // rasterise is stored without ink, so it is not tried again.
  const AtlasGlyph* glyph(OutlineFace& from, uint32_t glyphId);

  OutlineFace* face;
  int fallback = -1;  // the font that fills this one's gaps, or -1
  GlyphAtlas atlas;
  TextShaper shaper;
  ShapeCache shapes;
  uint8_t colorMod[3] = {255, 255, 255};
  uint8_t alphaMod = 255;
  SDL_BlendMode blendMode = SDL_BLENDMODE_BLEND;
};

}  // namespace Halvex
