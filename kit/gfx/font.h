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
// A font can instead be made from a TrueType or OpenType file at a pixel
// size (loadOutlineFromFile and its kin): its glyphs are then rasterised with
// FreeType on first use into a glyph atlas (one texture per screen), and text
// is shaped with HarfBuzz (kerning, ligatures, right-to-left runs; see
// gfx/text_shaping.h for what the line direction covers). Such a font has no
// strip image; every call below works on it too, with positions in text still
// byte offsets and `count` a number of bytes. Characters it lacks are taken
// from its fallback font, then shown as its placeholder glyph.
//
// Threads: a font belongs to the main thread.
#include <SDL3/SDL_render.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base.h"
#include "gfx/gfx_codes.h"
#include "gfx/position.h"

namespace Halvex {

class ResourcePIMPL;

// A font's vertical measures in pixels: `height` is what a line of its glyphs
// covers (ascent + descent), `lineHeight` the distance from one baseline to
// the next, `ascent` the baseline's distance from the top of the line.
struct FontMetrics {
  int height = 0;
  int lineHeight = 0;
  int ascent = 0;
  int descent = 0;
};

// A glyph of shaped text: its glyph index in its face, the byte of the text
// where the characters it shows begin, where it stands (origin from the start
// of the line, offset above the baseline, in whole pixels), its advance, and
// which face drew it (0: the font's own, 1: its fallback, 2: the fallback's...).
struct PlacedGlyph {
  uint32_t glyph;
  uint32_t cluster;
  int x;
  int y;
  int advance;
  int face;
  bool rightToLeft;
};

// The glyph atlas of an outline font: glyphs held, its size, and how its
// textures were fed so far (whole textures made or remade, glyph rectangles).
struct GlyphAtlasStats {
  int glyphs = 0;
  int width = 0;
  int height = 0;
  uint64_t wholeUploads = 0;
  uint64_t rectUploads = 0;
};

// A row of wrapped text: the bytes from `start` to `end`.
struct TextRow {
  std::size_t start;
  std::size_t end;
};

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
  // 0, -1791 (the image is gone) or the code of the image's drawing. An
  // outline font gives 0, or -1782 (no such screen), -1772 (no such image),
  // -236 (another kind of target), -246 (no texture could be made), -1535
  // (no memory).
  int drawText(std::string_view text, bool showCursor, int cursorIndex, int target = 0);

  // drawText scaled by sx and sy, and rotated (degrees, about `center` or each
  // glyph's centre) and flipped per glyph.
  int drawTextEx(std::string_view text, bool showCursor, int cursorIndex, int target, float sx,
                 float sy, double angle = 0.0, const SDL_FPoint* center = nullptr,
                 int flip = SDL_FLIP_NONE);

  // Makes the font an outline font from the TrueType/OpenType file at
  // `path`, at `pixels` pixels per em (1 to 1024); a strip or face it had is
  // let go only once the new face is open, so a failed load leaves the font
  // as it was. 0, or -255 (a child or parent font), -248 (size outside 1 to
  // 1024), -246 (the file cannot be opened or read, or is larger than 64 MiB:
  // its size is checked before it is read), -492 (28 bytes or less), -236
  // (not a font FreeType can use: damaged, cut short, or claiming more than
  // it holds), -1535 (no memory). Each failure prints one message naming the
  // file.
  int loadOutlineFromFile(const String& path, int pixels);
  // The same from bytes in memory (copied: the caller's buffer may go after
  // the call). -492 also for null data, -236 also for more than 64 MiB.
  int loadOutlineFromMemory(const void* data, std::size_t size, int pixels);
  // The same from the open archive `archiveId`, whose block of kind "file"
  // named `path` holds the file. Also -1782 (no archive open with that id),
  // -266 (no such block); -246 then means the block cannot be loaded.
  int loadOutlineFromArchive(uint32_t archiveId, const String& path, int pixels);

  // Whether the font is an outline font.
  bool isOutline();
  // The outline font that fills this one's gaps (-1: none): characters this
  // font has no glyph for are taken from it, then from its own fallback, up
  // to four fonts deep. 0, or -255 (this font is no outline font, or the
  // chain would loop), -1791 (no outline font with that id).
  int setFallback(int fontId);
  int getFallback();
  // The atlas of an outline font (zeros for a strip font).
  GlyphAtlasStats getAtlasStats();
  // The vertical measures; zeros for a font without glyphs.
  FontMetrics getMetrics();
  // The glyphs an outline font draws for `text`, in drawing order (left to
  // right). Their count, or -255 for a strip font, -1535 without memory.
  int getGlyphs(std::string_view text, Vector<PlacedGlyph>& out);
  // Cuts `text` into rows at most `width` pixels wide: at newlines, after the
  // last blank that fits, and inside a word only when it is wider than a row
  // (between whole characters, never inside one). Blanks at a break are left
  // out; every row but an empty line holds at least one character. The row
  // count, or -255 for a font without glyphs, -1535 without memory.
  int wrapText(std::string_view text, int width, Vector<TextRow>& rows);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class FontMgr;
  template <typename Resource>
  friend ResourcePIMPL* resourceFields(ObjectBase& object);
};

}  // namespace Halvex
