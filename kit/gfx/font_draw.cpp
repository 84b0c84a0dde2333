// Measuring and drawing text: two table reads and one image draw per glyph,
// nothing allocated.
#include "config/screen.h"
#include "gfx/font.h"
#include "gfx/font_pimpl.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/texture_upload.h"

namespace Halvex {

namespace {

bool isGlyph(unsigned char c) {
  return c >= kFirstGlyph && c <= kLastGlyph;
}

// The size of what the text is placed in.
void targetArea(int target, float& width, float& height) {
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

}  // namespace

int Font::getTextWidth(std::string_view text, int count) {
  const PIMPL& p = *impl();
  if (p.image == -1) return -255;
  const size_t n = count < 0 || static_cast<size_t>(count) >= text.size()
                       ? text.size()
                       : static_cast<size_t>(count);
  int width = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      width += p.blankWidth;
    } else if (isGlyph(c)) {
      width += p.glyphWidth[c - kFirstGlyph];
      if (i + 1 < n) width += p.kerning;
    }
  }
  return width;
}

int Font::drawText(std::string_view text, bool showCursor, int cursorIndex, int target) {
  return drawTextEx(text, showCursor, cursorIndex, target, 1.0f, 1.0f);
}

int Font::drawTextEx(std::string_view text, bool showCursor, int cursorIndex, int target, float sx,
                     float sy, double angle, const SDL_FPoint* center, int flip) {
  const PIMPL& p = *impl();
  ImageMgr* images = imageManager();
  Image* image = images && p.image != -1 ? images->get(p.image) : nullptr;
  if (!image) return -1791;
  const int length = static_cast<int>(text.size());
  cursorIndex = cursorIndex < 0 ? 0 : (cursorIndex > length ? length : cursorIndex);

  float areaWidth = 0.0f, areaHeight = 0.0f;
  if (p.x.mode == POS_CENTER || p.x.mode == POS_RIGHT || p.y.mode == POS_CENTER ||
      p.y.mode == POS_BOTTOM) {
    targetArea(target, areaWidth, areaHeight);
  }
  float x = p.x.value;
  if (p.x.mode == POS_CENTER || p.x.mode == POS_RIGHT) {
    float textWidth = 0.0f;
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == ' ') textWidth += p.blankWidth * sx;
      if (isGlyph(c)) textWidth += (p.glyphWidth[c - kFirstGlyph] + p.kerning) * sx;
    }
    x += p.x.mode == POS_CENTER ? (areaWidth - textWidth) / 2.0f : areaWidth - textWidth;
  }
  float y = p.y.value;
  const float height = p.glyphHeight * sy;
  if (p.y.mode == POS_CENTER) y += (areaHeight - height) / 2.0f;
  if (p.y.mode == POS_BOTTOM) y += areaHeight - height;

  const bool plain = angle == 0.0 && flip == SDL_FLIP_NONE;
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

  int cursorX = 0;
  float pen = x;
  for (int i = 0; i < length; ++i) {
    if (showCursor && i == cursorIndex) cursorX = static_cast<int>(pen);
    const auto c = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
    if (c == ' ') {
      pen += p.blankWidth * sx;
    } else if (isGlyph(c)) {
      if (int code = drawGlyph(c, pen); code != 0) return code;
      pen += (p.kerning + p.glyphWidth[c - kFirstGlyph]) * sx;
    }
  }
  if (showCursor && cursorIndex == length) cursorX = static_cast<int>(pen);
  if (cursorX > 0)
    return drawGlyph(static_cast<unsigned char>(p.cursorChar), static_cast<float>(cursorX));
  return 0;
}

}  // namespace Halvex
