#pragma once
// Shaping UTF-8 text with HarfBuzz over a chain of faces (a font and its
// fallbacks): each character goes to the first face that has a glyph for it
// (the first face's placeholder glyph when none has), the text is cut into
// runs of one face and one direction, and each run is shaped on its own.
//
// Direction: the line reads left to right. A run of right-to-left script
// (Hebrew, Arabic, ...) is shaped and placed right to left; neutral
// characters (blanks, punctuation) between two right-to-left runs belong to
// them, digits read left to right. Runs follow one another left to right in
// the order they come in the text: there is no reordering of whole
// paragraphs, no right-to-left paragraph direction and no embedding controls.
// Control characters take no room; a tab is one blank.
//
// Threads: main thread only (the faces are).
#include <cstdint>
#include <string_view>

#include "core/base.h"
#include "gfx/glyph_atlas.h"

typedef struct hb_buffer_t hb_buffer_t;

namespace Halvex {

class OutlineFace;

// One glyph placed in a line: `x` is its origin from the line's start and `y`
// its offset above the baseline, both in 26.6 pixels; `cluster` is the byte
// where the characters it shows begin; `face` is its face's place in the chain.
struct ShapedGlyph {
  uint32_t glyph;
  uint32_t cluster;
  int32_t x;
  int32_t y;
  int32_t advance;
  uint16_t face;
  bool rightToLeft;
};

struct ShapedText {
  Vector<ShapedGlyph> glyphs;
  int32_t width = 0;  // 26.6 pixels
  // Where the glyphs lie in the drawing font's atlas, one entry per glyph,
  // valid while the atlas is at generation `atlasGeneration`: a text drawn
  // again looks nothing up. Shaping anew invalidates it.
  Vector<AtlasGlyph> atlasGlyphs;
  uint32_t atlasGeneration = UINT32_MAX;
};

// The faces a text is shaped with, the font's own first.
struct FaceChain {
  static constexpr int kMostFaces = 5;
  OutlineFace* faces[kMostFaces] = {};
  int count = 0;
};

// What the shaper keeps for one character between the passes.
struct ShapingChar {
  uint32_t start;
  uint8_t length;
  uint8_t flow;
  uint8_t face;
};

// A shaper with its HarfBuzz buffer and scratch space, reused from text to
// text so that shaping a line allocates nothing once they are large enough.
class TextShaper final : public CMemAllocator {
 public:
  TextShaper();
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // Shapes `text` into `out` (its glyphs in the order they are drawn, left
  // to right). False without memory, when `out` is left empty.
  bool shape(const FaceChain& chain, std::string_view text, ShapedText& out);

 private:
  bool shapeRun(const FaceChain& chain, std::string_view text, const ShapingChar& first,
                uint32_t endByte, ShapedText& out);

  hb_buffer_t* buffer_ = nullptr;
  Vector<ShapingChar> chars_;
};

// Whole pixels from 26.6, rounded to the nearest.
inline int roundPixels(int32_t value) {
  return (value + 32) >> 6;
}

}  // namespace Halvex
