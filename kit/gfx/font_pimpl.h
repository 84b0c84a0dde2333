#pragma once
// Font's private state: the glyph metrics measured from the strip.
#include "gfx/font.h"
#include "gfx/resource_ops.h"

namespace Halvex {

// Characters the strip holds: 33 ('!') to 126 ('~').
constexpr int kFirstGlyph = 33;
constexpr int kLastGlyph = 126;
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

class OutlineFont;
struct FaceChain;

class Font::PIMPL : public ResourcePIMPL {
 public:
  using ResourcePIMPL::ResourcePIMPL;
  ~PIMPL() override;

  // The font's face and those of its fallbacks, in order; empty for a strip font.
  void faceChain(FaceChain& chain) const;

  // An outline font's share of getTextWidth, getCharWidth and drawTextEx.
  int outlineTextWidth(std::string_view text);
  int outlineCharWidth(std::string_view text, std::size_t pos, std::size_t& length);
  int drawOutline(std::string_view text, bool showCursor, int cursorIndex, int target, float sx,
                  float sy, double angle, const SDL_FPoint* center, int flip);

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
  // Set for a font made from a TrueType/OpenType file, which has no strip.
  OutlineFont* outline = nullptr;
};

namespace detail {
// The size of what text is placed in: a screen's, an image's surface's, or
// 0 x 0 for any other target.
void fontTargetArea(int target, float& width, float& height);
}  // namespace detail

}  // namespace Halvex
