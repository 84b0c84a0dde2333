#pragma once
// Font: a bitmap font built from a glyph strip, an image holding the 94
// printable characters 33 to 126 in one row, in order, with fully transparent
// columns between them. The glyphs are measured once, when the font is built;
// text is drawn one part of the image per character, with an optional cursor.
//
// Text is UTF-8. A character the strip lacks (anything beyond 126, and every
// byte that is not valid UTF-8) is drawn as the placeholder glyph, '?' unless
// set otherwise; a tab counts as a blank, other control characters take no
// room. Positions in text (counts, the cursor index) are byte offsets.
//
// Threads: a font belongs to the main thread.
#include <SDL3/SDL_render.h>

#include <cstdint>
#include <string_view>

#include "core/base.h"
#include "gfx/gfx_codes.h"
#include "gfx/position.h"

namespace Halvex {

class ResourcePIMPL;

class Font final : public ObjectBase {
 public:
  // Made by FontMgr: uninitialised, cursor '_', no kerning, at (0, 0).
  Font(uint32_t id, const String& name);
  // Closes the font's image.
  ~Font() override;

  // Prints the font's report (the argument is ignored). True.
  bool info(int id) override;

  // Builds the font from a glyph strip: with take = 1 the application image
  // itself becomes the font's (renamed "#F_" + the font's name), with take = 0
  // a copy of it. 0, or -255 (a child or parent font), -1791 (no such image),
  // -254 (image without surface), -253 (take of an image the application does
  // not own), -249 (conversion failed), -999 or minus the number of
  // transparent/opaque changes for a strip that is not 94 glyphs (the strip,
  // with its gaps marked magenta, is then written to "FontWithErrors.bmp"),
  // -252 (rename failed), -251 (hand-over failed), -250 (copy failed).
  int loadFromImage(int imageId, int take);

  // The glyph drawn as text cursor, 33 to 126; false for any other character.
  // The font's colour modulation, alpha modulation and blend mode, kept by
  // its image (see Image); a font made on a child image tints only itself
  // while it shares the strip. False without an image.
  bool setColorMod(uint8_t red, uint8_t green, uint8_t blue);
  bool setAlphaMod(int alpha);
  bool setBlendMode(uint32_t mode);
  bool setCursorChar(int character);
  // loadFromImage (taking the image) on the BMP or PNG strip at `path`, loaded
  // as ImageMgr::loadFromFile does; a failure leaves no image behind. 0, or
  // its codes or loadFromImage's.
  int loadFromFile(const String& path);
  // The glyph drawn for characters the strip lacks, 33 to 126; false for any
  // other character.
  bool setPlaceholderChar(int character);
  // Where drawText puts the text; vertical modes on x and horizontal ones on y
  // count as absolute. True.
  bool setPosition(PositionSpec x, PositionSpec y);
  // Extra pixels after each glyph.
  void setKerning(int pixels);

  int getHeight();
  // The glyph strip's image id, or -1.
  int getImage();

  // Width in pixels of the first `count` characters (all for a negative count
  // or one not below the length): blanks, glyphs and the kerning between them.
  // -255 for a font without an image.
  int getTextWidth(std::string_view text, int count = -1);
  // The character that starts at byte `pos` of `text`: its advance in pixels
  // (kerning included for a glyph) and, in `length`, its size in bytes (at
  // least 1 while pos is inside the text; 0 at or past its end, where the
  // width is 0 too).
  int getCharWidth(std::string_view text, std::size_t pos, std::size_t& length);

  // Draws the text at the font's position on a target (0: the default screen,
  // a screen id or an image id), with the cursor glyph before character
  // `cursorIndex` when `showCursor` is set and that place is right of x = 0.
  // 0, -1791 (the image is gone) or the code of the image's drawing.
  int drawText(std::string_view text, bool showCursor, int cursorIndex, int target = 0);

  // drawText scaled by sx and sy, and rotated (degrees, about `center` or each
  // glyph's centre) and flipped per glyph.
  int drawTextEx(std::string_view text, bool showCursor, int cursorIndex, int target, float sx,
                 float sy, double angle = 0.0, const SDL_FPoint* center = nullptr,
                 int flip = SDL_FLIP_NONE);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class FontMgr;
  template <typename Resource>
  friend ResourcePIMPL* resourceFields(ObjectBase& object);
};

}  // namespace Halvex
