// The GUI font image compiled into the program: an 8-bit RGBA PNG of 1317 x 15
// whose columns split into 94 glyphs the way the font loader reads them, and
// which the kit's own image loading accepts.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/embedded_font.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

constexpr int kWidth = 1317;
constexpr int kHeight = 15;
constexpr int kGlyphs = 94;

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes per pixel, rows top to bottom
  uint8_t& alpha(int x, int y) { return pixels[(y * width + x) * 4 + 3]; }
  // The loader's gap: a column where no pixel has alpha above 0.
  bool isGap(int x) const {
    for (int y = 0; y < height; ++y)
      if (pixels[(y * width + x) * 4 + 3] != 0) return false;
    return true;
  }
};

// Decoded with libpng on its own, apart from the kit's reader.
Rgba decode(const EmbeddedBytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgba out;
  if (!png_image_begin_read_from_memory(&image, png.data, png.size)) return out;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels = std::move(pixels);
  return out;
}

// The loader's view of a strip: a column is a gap when no pixel in it has alpha
// above 0; a valid strip is gap, then 94 times glyph and gap. Returns each
// glyph's width as the loader stores it (inked columns plus one), or the
// number of gap/glyph changes as a single negative entry when it is invalid.
std::vector<int> glyphWidthsByGaps(const Rgba& strip) {
  int changes = 0;
  bool previous = false;  // as if a glyph column came before the first
  std::vector<int> gapStarts, gapEnds;
  for (int x = 0; x < strip.width; ++x) {
    const bool gap = strip.isGap(x);
    if (gap != previous) {
      ++changes;
      (gap ? gapStarts : gapEnds).push_back(x);
    }
    previous = gap;
  }
  if (changes != 2 * kGlyphs + 1) return {-changes};
  std::vector<int> widths;
  for (int j = 1; j < static_cast<int>(gapStarts.size()); ++j)
    widths.push_back(gapStarts[j] - gapEnds[j - 1] + 1);
  return widths;
}

TEST(EmbeddedGuiFont, IsAnEightBitRgbaPngOfTheStripSize) {
  const EmbeddedBytes png = embeddedGuiFontPng();
  ASSERT_NE(png.data, nullptr);
  ASSERT_GT(png.size, 33u);  // signature and IHDR chunk
  EXPECT_EQ(png_sig_cmp(png.data, 0, 8), 0);

  // IHDR: width and height big-endian at 16 and 20, bit depth 24, colour type 25.
  const auto be32 = [&](std::size_t at) {
    return uint32_t{png.data[at]} << 24 | uint32_t{png.data[at + 1]} << 16 |
           uint32_t{png.data[at + 2]} << 8 | uint32_t{png.data[at + 3]};
  };
  EXPECT_EQ(be32(16), uint32_t{kWidth});
  EXPECT_EQ(be32(20), uint32_t{kHeight});
  EXPECT_EQ(png.data[24], 8);
  EXPECT_EQ(png.data[25], PNG_COLOR_TYPE_RGBA);

  const Rgba strip = decode(png);
  EXPECT_EQ(strip.width, kWidth);
  EXPECT_EQ(strip.height, kHeight);
}

TEST(EmbeddedGuiFont, SplitsIntoNinetyFourWhiteGlyphs) {
  const Rgba strip = decode(embeddedGuiFontPng());
  ASSERT_EQ(strip.width, kWidth);

  const std::vector<int> widths = glyphWidthsByGaps(strip);
  ASSERT_EQ(widths.size(), static_cast<std::size_t>(kGlyphs)) << "changes: " << -widths[0];
  for (int k = 0; k < kGlyphs; ++k) {
    SCOPED_TRACE(static_cast<char>(33 + k));
    EXPECT_GE(widths[k], 2);
    EXPECT_LE(widths[k], 14);  // fits a 14-column cell with a gap column
  }

  for (std::size_t i = 0; i < strip.pixels.size(); i += 4) {
    if (strip.pixels[i + 3] == 0) continue;
    ASSERT_EQ(strip.pixels[i] & strip.pixels[i + 1] & strip.pixels[i + 2], 0xff)
        << "visible pixel that is not white at x " << (i / 4) % kWidth;
  }
}

// The helper must tell the loader's refusals from a valid strip, or the test
// above proves nothing: the embedded strip with one gap filled in.
TEST(EmbeddedGuiFont, GapRulesRefuseSpoiledStrips) {
  const Rgba strip = decode(embeddedGuiFontPng());
  ASSERT_EQ(strip.width, kWidth);

  // Gives every column of the gap starting at `x` a faint pixel.
  const auto fillGap = [&](int x) {
    Rgba spoiled = strip;
    for (; x < kWidth && strip.isGap(x); ++x)
      for (int y = 0; y < kHeight; ++y) spoiled.alpha(x, y) = 1;
    return spoiled;
  };

  std::vector<int> gapStarts;
  for (int x = 0; x < kWidth; ++x)
    if (strip.isGap(x) && (x == 0 || !strip.isGap(x - 1))) gapStarts.push_back(x);
  ASSERT_EQ(gapStarts.size(), static_cast<std::size_t>(kGlyphs + 1));

  const struct {
    const char* what;
    int gapStart;
    int changes;
  } cases[] = {
      {"'!' starts at column 0", gapStarts.front(), 2 * kGlyphs - 1},
      {"'!' and '\"' run together", gapStarts[1], 2 * kGlyphs - 1},
      {"'~' ends at the last column", gapStarts.back(), 2 * kGlyphs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(glyphWidthsByGaps(fillGap(c.gapStart)), std::vector<int>{-c.changes});
  }
}

TEST(EmbeddedGuiFont, LoadsThroughTheImageManager) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  const EmbeddedBytes png = embeddedGuiFontPng();
  const int id = images->loadFromMemory(png.data, png.size, "GUI_Font_WhiteAA");
  ASSERT_GT(id, 0) << SDL_GetError();
  const SDL_Surface* surface = images->get(id)->getSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, kWidth);
  EXPECT_EQ(surface->h, kHeight);
  EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(surface->format));
  images->close(id);
}

}  // namespace
}  // namespace Halvex
