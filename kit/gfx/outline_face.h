#pragma once
// OutlineFace: one TrueType/OpenType face opened with FreeType at a pixel size,
// with its HarfBuzz font for shaping. The face keeps the file's bytes (in kit
// memory) for as long as it lives, and its own FreeType library whose every
// allocation comes from the kit allocator and counts against a ceiling, so a
// hostile file cannot make FreeType take more than that.
//
// Threads: a face belongs to the thread that uses the font (the main thread).
#include <cstddef>
#include <cstdint>

#include "core/base.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_MemoryRec_* FT_Memory;
typedef struct hb_font_t hb_font_t;

namespace Halvex {

// Pixel sizes an outline font is made at.
constexpr int kMinOutlinePixels = 1;
constexpr int kMaxOutlinePixels = 1024;
// Font files larger than this are refused before they are read.
constexpr uint64_t kLargestFontBytes = uint64_t{64} << 20;
// Fewer bytes cannot hold an sfnt header and one table record.
constexpr std::size_t kSmallestFontBytes = 28;
// The most working memory FreeType may take for one face.
constexpr std::size_t kFaceMemoryLimit = std::size_t{48} << 20;

// A glyph rasterised to 8-bit coverage, rows of `pitch` bytes from the top.
struct GlyphBitmap {
  const unsigned char* coverage = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int left = 0;  // from the pen to the bitmap's left edge
  int top = 0;   // from the baseline up to the bitmap's top edge
};

class OutlineFace final : public CMemAllocator {
 public:
  // Opens the face in `bytes` (taken over) at `pixels` pixels per em. Null
  // on failure, with `why` saying why in a few words.
  static OutlineFace* open(String&& bytes, int pixels, const char*& why);
  ~OutlineFace();
  OutlineFace(const OutlineFace&) = delete;
  OutlineFace& operator=(const OutlineFace&) = delete;

  hb_font_t* shaper() const { return hbFont_; }
  // The glyph for a code point, 0 when the face has none.
  uint32_t glyphFor(char32_t codePoint) const;
  // The glyph's advance in 26.6 pixels at the face's size (hinted).
  int32_t advance(uint32_t glyph) const;
  // Rasterises a glyph; false (bitmap left empty) when the face cannot, or
  // when the glyph would be larger than any glyph of this size can honestly
  // be. The bitmap stays valid until the next call.
  bool render(uint32_t glyph, GlyphBitmap& bitmap);

  int pixels() const { return pixels_; }
  // Line metrics in whole pixels: ascent above the baseline, descent below
  // it, and the distance between baselines.
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int lineHeight() const { return lineHeight_; }
  const char* familyName() const;
  std::size_t fileBytes() const { return bytes_.size(); }
  // Unique among the faces opened in this process, so glyphs of different
  // faces never share a key in an atlas.
  uint32_t serial() const { return serial_; }

 private:
  OutlineFace() = default;

  String bytes_;
  FT_Memory memory_ = nullptr;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  int pixels_ = 0;
  uint32_t serial_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  int lineHeight_ = 0;
  Vector<unsigned char> converted_;  // a 1-bit glyph widened to 8 bits
};

}  // namespace Halvex
