// Measuring and drawing with an outline font: the text is shaped (or found
// shaped in the font's cache), its glyphs are found in the atlas (rasterised
// into it on first use), and each is drawn from the atlas texture of the
// target screen; nothing is allocated once the glyphs and the text are known.
#include <SDL3/SDL_render.h>

#include <new>

#include "gfx/font.h"
#include "gfx/font_pimpl.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/outline_font.h"
#include "gfx/texture_upload.h"
#include "tool/utf8.h"

namespace Halvex {

int Font::PIMPL::outlineTextWidth(std::string_view text) {
  FaceChain chain;
  faceChain(chain);
  const ShapedText* shaped = outline->shapes.get(outline->shaper, chain, text);
  return shaped ? roundPixels(shaped->width) : -1535;
}

int Font::PIMPL::outlineCharWidth(std::string_view text, std::size_t pos, std::size_t& length) {
  char32_t c = 0;
  length = utf8Decode(text, pos, c);
  if (length == 0) length = 1;  // shown as the placeholder
  if (c == '\t') c = U' ';
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  // The character alone, as the first face of the chain that has it draws it.
  FaceChain chain;
  faceChain(chain);
  for (int k = 0; k < chain.count; ++k) {
    if (const uint32_t glyph = chain.faces[k]->glyphFor(c)) return roundPixels(chain.faces[k]->advance(glyph));
  }
  return roundPixels(chain.faces[0]->advance(0));
}

namespace {

// Where the cursor stands before the character at byte `index`: the start of
// the first glyph drawn for it or for a later character, else the line's end.
int32_t cursorPen(const ShapedText& shaped, std::size_t index) {
  int32_t best = shaped.width;
  uint32_t bestCluster = UINT32_MAX;
  for (const ShapedGlyph& g : shaped.glyphs) {
    if (g.cluster >= index && g.cluster < bestCluster) {
      bestCluster = g.cluster;
      // A right-to-left glyph's character begins at its right edge.
      best = g.rightToLeft ? g.x + g.advance : g.x;
    }
  }
  return best;
}

// Draws the glyphs onto an image's surface in software, then refreshes the
// image's textures.
int drawOntoImage(Image& target, OutlineFont& font, const SDL_FRect* rects, const SDL_Rect* sources,
                  std::size_t count) {
  SDL_Surface* surface = target.getSurface();
  SDL_Surface* atlas = font.atlas.surface();
  if (!surface) return IR_TARGET_NO_SURFACE;
  if (!atlas) return 0;
  SDL_SetSurfaceColorMod(atlas, font.colorMod[0], font.colorMod[1], font.colorMod[2]);
  SDL_SetSurfaceAlphaMod(atlas, font.alphaMod);
  SDL_SetSurfaceBlendMode(atlas, font.blendMode);
  for (std::size_t i = 0; i < count; ++i) {
    SDL_Rect to{static_cast<int>(rects[i].x), static_cast<int>(rects[i].y),
                static_cast<int>(rects[i].w), static_cast<int>(rects[i].h)};
    SDL_BlitSurfaceScaled(atlas, &sources[i], surface, &to, SDL_SCALEMODE_NEAREST);
  }
  SDL_SetSurfaceColorMod(atlas, 255, 255, 255);
  SDL_SetSurfaceAlphaMod(atlas, 255);
  SDL_SetSurfaceBlendMode(atlas, SDL_BLENDMODE_NONE);
  target.rebuildTextures();
  return 0;
}

}  // namespace

int Font::PIMPL::drawOutline(std::string_view text, bool showCursor, int cursorIndex, int target,
                             float sx, float sy, double angle, const SDL_FPoint* center, int flip) {
  FaceChain chain;
  faceChain(chain);
  OutlineFont& font = *outline;
  ShapedText* shaped = font.shapes.get(font.shaper, chain, text);
  if (!shaped) return FNR_OUTLINE_NO_MEMORY;
  const int length = static_cast<int>(text.size());
  cursorIndex = cursorIndex < 0 ? 0 : (cursorIndex > length ? length : cursorIndex);

  const bool onScreen = detail::isScreenTarget(target);
  Image* targetImage = nullptr;
  if (onScreen && !detail::findScreen(target)) return FNR_DRAW_NO_SCREEN;
  if (!onScreen) {
    if (!detail::isImageTarget(target)) return FNR_DRAW_BAD_TARGET;
    ImageMgr* images = imageManager();
    targetImage = images ? images->get(target) : nullptr;
    if (!targetImage) return IR_NO_TARGET_IMAGE;
  }

  // Every glyph into the atlas first, so that its texture is brought up to
  // date once. An atlas that had to start over meanwhile may have lost
  // glyphs found before: they are looked up once more.
  const uint32_t cursorGlyph = chain.faces[0]->glyphFor(static_cast<unsigned char>(cursorChar));
  if (showCursor) font.glyph(*chain.faces[0], cursorGlyph);
  if (shaped->atlasGeneration != font.atlas.generation()) {
    for (int pass = 0; pass < 2; ++pass) {
      const uint32_t generation = font.atlas.generation();
      for (const ShapedGlyph& g : shaped->glyphs) font.glyph(*chain.faces[g.face], g.glyph);
      if (font.atlas.generation() == generation) break;
    }
    // Where each glyph lies, kept with the text for the frames that draw it again.
    try {
      shaped->atlasGlyphs.resize(shaped->glyphs.size());
      for (std::size_t i = 0; i < shaped->glyphs.size(); ++i) {
        const ShapedGlyph& g = shaped->glyphs[i];
        const AtlasGlyph* glyph = font.atlas.find(uint64_t{chain.faces[g.face]->serial()} << 32 | g.glyph);
        shaped->atlasGlyphs[i] = glyph ? *glyph : AtlasGlyph{};
      }
      shaped->atlasGeneration = font.atlas.generation();
    } catch (const std::bad_alloc&) {
      shaped->atlasGlyphs.clear();
      shaped->atlasGeneration = UINT32_MAX;
      return FNR_OUTLINE_NO_MEMORY;
    }
  }

  const float textWidth = roundPixels(shaped->width) * sx;
  const float height = static_cast<float>(font.face->ascent() + font.face->descent()) * sy;
  float areaWidth = 0.0f, areaHeight = 0.0f;
  if (x.mode == POS_CENTER || x.mode == POS_RIGHT || y.mode == POS_CENTER || y.mode == POS_BOTTOM) {
    detail::fontTargetArea(target, areaWidth, areaHeight);
  }
  float left = x.value;
  if (x.mode == POS_CENTER) left += (areaWidth - textWidth) / 2.0f;
  if (x.mode == POS_RIGHT) left += areaWidth - textWidth;
  float top = y.value;
  if (y.mode == POS_CENTER) top += (areaHeight - height) / 2.0f;
  if (y.mode == POS_BOTTOM) top += areaHeight - height;
  const int ascent = font.face->ascent();

  SDL_Texture* texture = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (onScreen) {
    texture = font.atlas.texture(target);
    if (!texture) return font.atlas.surface() ? -246 : 0;
    renderer = SDL_GetRendererFromTexture(texture);
    SDL_SetTextureColorMod(texture, font.colorMod[0], font.colorMod[1], font.colorMod[2]);
    SDL_SetTextureAlphaMod(texture, font.alphaMod);
    SDL_SetTextureBlendMode(texture, font.blendMode);
  }
  const bool plain = angle == 0.0 && flip == SDL_FLIP_NONE;
  // Onto an image the glyphs are gathered first and blitted together.
  constexpr std::size_t kBatch = 64;
  SDL_FRect rects[kBatch];
  SDL_Rect sources[kBatch];
  std::size_t batched = 0;
  int result = 0;
  auto draw = [&](const AtlasGlyph& glyph, float penX, float raise) {
    if (glyph.rect.w <= 0 || glyph.rect.h <= 0) return;
    const SDL_FRect to{penX + static_cast<float>(glyph.left) * sx,
                       top + static_cast<float>(ascent - glyph.top) * sy - raise * sy,
                       static_cast<float>(glyph.rect.w) * sx, static_cast<float>(glyph.rect.h) * sy};
    if (onScreen) {
      const SDL_FRect from{static_cast<float>(glyph.rect.x), static_cast<float>(glyph.rect.y),
                           static_cast<float>(glyph.rect.w), static_cast<float>(glyph.rect.h)};
      if (plain) {
        SDL_RenderTexture(renderer, texture, &from, &to);
      } else {
        SDL_RenderTextureRotated(renderer, texture, &from, &to, angle, center,
                                 static_cast<SDL_FlipMode>(flip));
      }
      return;
    }
    rects[batched] = to;
    sources[batched] = glyph.rect;
    if (++batched == kBatch) {
      result = drawOntoImage(*targetImage, font, rects, sources, batched);
      batched = 0;
    }
  };
  for (std::size_t i = 0; i < shaped->glyphs.size(); ++i) {
    const ShapedGlyph& g = shaped->glyphs[i];
    draw(shaped->atlasGlyphs[i], left + static_cast<float>(roundPixels(g.x)) * sx,
         static_cast<float>(roundPixels(g.y)));
  }
  if (showCursor) {
    const int cursorX = static_cast<int>(left + roundPixels(cursorPen(*shaped, static_cast<std::size_t>(cursorIndex))) * sx);
    const AtlasGlyph* glyph =
        font.atlas.find(uint64_t{chain.faces[0]->serial()} << 32 | cursorGlyph);
    if (cursorX > 0 && glyph) draw(*glyph, static_cast<float>(cursorX), 0.0f);
  }
  if (batched > 0) result = drawOntoImage(*targetImage, font, rects, sources, batched);
  return result;
}

}  // namespace Halvex
