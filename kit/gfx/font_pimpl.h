#pragma once
// Font's private state: the glyph metrics measured from the strip.
#include "gfx/font.h"
#include "gfx/resource_ops.h"

namespace Halvex {

// Characters the strip holds: 33 ('!') to 126 ('~').
constexpr int kFirstGlyph = 33;
constexpr int kLastGlyph = 126;
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

class Font::PIMPL : public ResourcePIMPL {
 public:
  using ResourcePIMPL::ResourcePIMPL;

  // Forgets the metrics of the previous strip.
  void clearMetrics();

  int kerning = 0;
  char cursorChar = '_';
  char placeholderChar = '?';
  int blankWidth = 0;
  // Entry k for the character 33 + k: visible width plus one.
  int glyphWidth[128] = {};
  // Entry k: the middle of the gap before glyph k; entry 94, the last gap.
  int cellEdge[128] = {};
  int glyphHeight = 0;
  PositionSpec x;
  PositionSpec y;
};

}  // namespace Halvex
