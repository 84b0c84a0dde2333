// Measuring and drawing text: two table reads and one image draw per glyph,
// nothing allocated. Text is walked one UTF-8 character at a time.
#include "config/screen.h"
#include "gfx/font.h"
#include "gfx/font_pimpl.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/texture_upload.h"
#include "tool/utf8.h"

namespace Halvex {

namespace {

// True for the bytes drawn straight from the strip. Every other byte is a blank, a control
// character that takes no room, or the start of a placeholder.
bool isGlyph(unsigned char c) {
  return c >= kFirstGlyph && c <= kLastGlyph;
}

// How one character of a text is shown.
struct CharShape {
  // None draws nothing and takes no room. Blank moves the pen by the font's blank width. Glyph
  // draws `glyph` and moves the pen by its width plus kerning.
  enum Kind { None, Blank, Glyph } kind;
  unsigned char glyph;  // for Glyph: the character of the strip drawn
  std::size_t length;   // bytes it takes in the text
};

// Classifies the byte at pos, which must lie inside the text. The tests run in this order: space
// and tab are blanks, strip bytes stand for themselves, other bytes below 0x80 are control
// characters, and any byte from 0x80 up starts a character shown as the placeholder. utf8Step
// gives that character's byte length, so the loops step over it as one character.
CharShape shapeAt(const Font::PIMPL& p, std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c == ' ' || c == '\t') return {CharShape::Blank, 0, 1};
  if (isGlyph(c)) return {CharShape::Glyph, c, 1};
  if (c < 0x80) return {CharShape::None, 0, 1};  // other control characters
  return {CharShape::Glyph, static_cast<unsigned char>(p.placeholderChar), utf8Step(text, pos)};
}

}  // namespace

// The size of what the text is placed in.
void detail::fontTargetArea(int target, float& width, float& height) {
  // Both stay 0 for a target that is neither a screen nor an image, or that cannot be found.
  // drawTextEx then aligns against a 0 by 0 area; for example, right-aligning a 100-pixel text
  // puts it at x.value - 100.
  width = height = 0.0f;
  if (detail::isScreenTarget(target)) {
    if (Screen* screen = detail::findScreen(target)) {
      width = static_cast<float>(screen->getWidth());
      height = static_cast<float>(screen->getHeight());
    }
  } else if (detail::isImageTarget(target)) {
    ImageMgr* images = imageManager();
    Image* image = images ? images->get(target) : nullptr;
    if (SDL_Surface* surface = image ? image->getSurface() : nullptr) {
      width = static_cast<float>(surface->w);
      height = static_cast<float>(surface->h);
    }
  }
}

// n counts bytes. A count that ends inside a multi-byte character still measures that character
// whole, because the loop steps by full lengths. Outline fonts are measured before the image test
// because they have no strip image.
int Font::getTextWidth(std::string_view text, int count) {
  PIMPL& p = *impl();
  const size_t n = count < 0 || static_cast<size_t>(count) >= text.size()
                       ? text.size()
                       : static_cast<size_t>(count);
  if (p.outline) return p.outlineTextWidth(text.substr(0, n));
  if (p.image == -1) return -255;
  int width = 0;
  for (size_t i = 0; i < n;) {
    const CharShape shape = shapeAt(p, text, i);
    i += shape.length;
    if (shape.kind == CharShape::Blank) {
      width += p.blankWidth;
    } else if (shape.kind == CharShape::Glyph) {
      width += p.glyphWidth[shape.glyph - kFirstGlyph];
      // Kerning is added only between a glyph and a following byte within n. So "AB" with widths 5
      // and 6 and kerning 1 measures 5 + 1 + 6 = 12.
      if (i < n) width += p.kerning;
    }
  }
  return width;
}

// Unlike getTextWidth, this adds kerning after every glyph, even one that ends the text. Summing
// it over a text that ends in a glyph therefore comes out one kerning wider than getTextWidth.
int Font::getCharWidth(std::string_view text, std::size_t pos, std::size_t& length) {
  length = 0;
  if (pos >= text.size()) return 0;
  PIMPL& p = *impl();
  if (p.outline) return p.outlineCharWidth(text, pos, length);
  const CharShape shape = shapeAt(p, text, pos);
  length = shape.length;
  if (shape.kind == CharShape::Blank) return p.blankWidth;
  if (shape.kind == CharShape::Glyph) return p.glyphWidth[shape.glyph - kFirstGlyph] + p.kerning;
  return 0;
}

int Font::drawText(std::string_view text, bool showCursor, int cursorIndex, int target) {
  return drawTextEx(text, showCursor, cursorIndex, target, 1.0f, 1.0f);
}

int Font::drawTextEx(std::string_view text, bool showCursor, int cursorIndex, int target, float sx,
                     float sy, double angle, const SDL_FPoint* center, int flip) {
  PIMPL& p = *impl();
  if (p.outline) return p.drawOutline(text, showCursor, cursorIndex, target, sx, sy, angle, center, flip);
  ImageMgr* images = imageManager();
  Image* image = images && p.image != -1 ? images->get(p.image) : nullptr;
  if (!image) return -1791;
  const int length = static_cast<int>(text.size());
  // Clamped to 0..length, so an index out of range puts the cursor at the start or at the end.
  cursorIndex = cursorIndex < 0 ? 0 : (cursorIndex > length ? length : cursorIndex);

  float areaWidth = 0.0f, areaHeight = 0.0f;
  // The target's size is looked up only when an alignment needs it.
  if (p.x.mode == POS_CENTER || p.x.mode == POS_RIGHT || p.y.mode == POS_CENTER ||
      p.y.mode == POS_BOTTOM) {
    detail::fontTargetArea(target, areaWidth, areaHeight);
  }
  float x = p.x.value;
  if (p.x.mode == POS_CENTER || p.x.mode == POS_RIGHT) {
    // This width counts kerning after every glyph, the last one included, and scales it by sx. For
    // example, POS_RIGHT on a 640-wide screen with a 100-pixel text gives x = value + 540.
    float textWidth = 0.0f;
    for (size_t i = 0; i < text.size();) {
      const CharShape shape = shapeAt(p, text, i);
      i += shape.length;
      if (shape.kind == CharShape::Blank) textWidth += p.blankWidth * sx;
      if (shape.kind == CharShape::Glyph) textWidth += (p.glyphWidth[shape.glyph - kFirstGlyph] + p.kerning) * sx;
    }
    x += p.x.mode == POS_CENTER ? (areaWidth - textWidth) / 2.0f : areaWidth - textWidth;
  }
  float y = p.y.value;
  const float height = p.glyphHeight * sy;
  if (p.y.mode == POS_CENTER) y += (areaHeight - height) / 2.0f;
  if (p.y.mode == POS_BOTTOM) y += areaHeight - height;

  const bool plain = angle == 0.0 && flip == SDL_FLIP_NONE;
  // The source rectangle is the glyph's whole cell between cellEdge[k] and cellEdge[k+1], gaps
  // included. The destination is moved left by half the cell's extra width (halved in whole source
  // pixels, then scaled) so the glyph's own pixels start at penX. A 10-wide cell around a 6-wide
  // glyph is shifted by 2 * sx.
  auto drawGlyph = [&](unsigned char c, float penX) {
    const int k = c - kFirstGlyph;
    const int cellWidth = p.cellEdge[k + 1] - p.cellEdge[k];
    const SDL_FRect source{static_cast<float>(p.cellEdge[k]), 0.0f, static_cast<float>(cellWidth),
                           static_cast<float>(p.glyphHeight)};
    const SDL_FRect destination{penX - static_cast<float>((cellWidth - p.glyphWidth[k]) / 2) * sx,
                                y, cellWidth * sx, height};
    return plain ? image->render(target, &source, &destination)
                 : image->renderEx(angle, center, flip, target, &source, &destination);
  };

  // 0 means no cursor, so a cursor at or left of x 0 is never drawn.
  int cursorX = 0;
  float pen = x;
  for (int i = 0; i < length;) {
    const CharShape shape = shapeAt(p, text, static_cast<size_t>(i));
    // The cursor stands before the character that holds its byte.
    if (showCursor && cursorIndex >= i && cursorIndex < i + static_cast<int>(shape.length)) {
      cursorX = static_cast<int>(pen);
    }
    i += static_cast<int>(shape.length);
    if (shape.kind == CharShape::Blank) {
      pen += p.blankWidth * sx;
    } else if (shape.kind == CharShape::Glyph) {
      // The first failed draw ends the call with its code, and the glyphs after it are not drawn.
      if (int code = drawGlyph(shape.glyph, pen); code != 0) return code;
      pen += (p.kerning + p.glyphWidth[shape.glyph - kFirstGlyph]) * sx;
    }
  }
  // A cursor index equal to the length puts the cursor after the last character.
  if (showCursor && cursorIndex == length) cursorX = static_cast<int>(pen);
  // The cursor glyph is drawn last, over the text, with the same vertical placement and scale as
  // the text.
  if (cursorX > 0)
    return drawGlyph(static_cast<unsigned char>(p.cursorChar), static_cast<float>(cursorX));
  return 0;
}

}  // namespace Halvex
