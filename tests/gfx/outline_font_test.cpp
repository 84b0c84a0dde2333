// Outline fonts: pixels against FreeType's own rendering, shaping (kerning,
// ligatures, right-to-left words, mixed runs), the fallback chain, measuring
// and wrapping, the atlas's uploads, and the loaders' entry points.
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "config/config_mgr.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"
#include "support/archive_files.h"
#include "outline_font_fixture.h"

namespace Halvex {
namespace {

using testing::FreeTypeReference;
using testing::kDejaVuSans;
using testing::kDroidFallback;

constexpr int kWidth = 160;
constexpr int kHeight = 48;
constexpr int kPixels = 24;

class OutlineFontTest : public ::testing::Test {
 protected:
  FontMgr* fonts() { return kit.main()->getFontMgr(); }
  Font* load(const std::string& path, int pixels, const char* name) {
    const int id = fonts()->loadFromFile(String(path.c_str()), pixels, name);
    EXPECT_GT(id, 0) << kit.text();
    return id > 0 ? fonts()->get(id) : nullptr;
  }
  // Draws `text` white at (x, y) on a cleared screen; the red channel of the screen.
  std::string drawn(Font& font, const std::string& text, int x, int y) {
    kit.clearScreen();
    font.setPosition({static_cast<float>(x), POS_ABSOLUTE}, {static_cast<float>(y), POS_ABSOLUTE});
    EXPECT_EQ(font.drawText(text, false, 0), 0);
    return testing::readRed(kit.renderer());
  }
  // The largest difference between the screen and FreeType's rendering, and
  // the ink of the reference (so a blank screen cannot pass).
  static int largestDifference(const std::string& screen, const std::vector<unsigned char>& reference,
                               long& ink) {
    int largest = 0;
    ink = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      ink += reference[i];
      largest = std::max(largest, std::abs(static_cast<unsigned char>(screen[i]) - reference[i]));
    }
    return largest;
  }

  // Draws the single character `c` with `font` at (x, y) and expects the
  // pixels FreeType renders for it with `face` on the line's baseline
  // (`ascent` below y), with at least `minimumInk` of coverage.
  void expectFreeTypesGlyph(Font& font, const FreeTypeReference& face, char32_t c, int x, int y,
                            int ascent, long minimumInk) {
    char utf8[5] = {};
    SDL_UCS4ToUTF8(c, utf8);
    SCOPED_TRACE(utf8);
    std::vector<unsigned char> reference(kWidth * kHeight, 0);
    face.paint(FT_Get_Char_Index(face.face(), c), x, y + ascent, reference.data(), kWidth, kHeight);
    long ink = 0;
    EXPECT_LE(largestDifference(drawn(font, utf8, x, y), reference, ink), 2);
    EXPECT_GT(ink, minimumInk);
  }

  testing::ScreenSession kit{kWidth, kHeight};
};

TEST_F(OutlineFontTest, GlyphsMatchFreeTypesOwnRendering) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, kPixels);
  ASSERT_NE(ft.face(), nullptr);
  // Letters with ascenders, descenders, accents and symbols, ASCII and beyond.
  for (const char32_t c : {U'A', U'g', U'@', U'\u00e9', U'\u20ac', U'\u00df', U'\u0416', U'\u03a9'}) {
    expectFreeTypesGlyph(*font, ft, c, 10, 6, ft.ascent(), 255 * 10);
  }
}

TEST_F(OutlineFontTest, AWordIsPlacedWithItsKerning) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, kPixels);
  const std::string word = "AVATAR Wo";
  // HarfBuzz on the same FreeType face, without the kit.
  hb_font_t* hb = hb_ft_font_create_referenced(ft.face());
  hb_ft_font_set_load_flags(hb, FT_LOAD_DEFAULT);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, word.data(), static_cast<int>(word.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(hb, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);

  Vector<PlacedGlyph> glyphs;
  ASSERT_EQ(font->getGlyphs(word, glyphs), static_cast<int>(count));
  std::vector<unsigned char> reference(kWidth * kHeight, 0);
  int pen = 0, nominal = 0;
  for (unsigned i = 0; i < count; ++i) {
    EXPECT_EQ(glyphs[i].glyph, info[i].codepoint);
    EXPECT_EQ(glyphs[i].x, (pen + pos[i].x_offset + 32) >> 6) << i;
    ft.paint(info[i].codepoint, 4 + ((pen + pos[i].x_offset + 32) >> 6), 6 + ft.ascent(),
             reference.data(), kWidth, kHeight);
    pen += pos[i].x_advance;
    nominal += ft.advance(info[i].codepoint);
  }
  // The pairs A-V, V-A, T-A, W-o are kerned: the word is narrower than its glyphs' advances.
  EXPECT_LT((pen + 32) >> 6, nominal);
  EXPECT_EQ(font->getTextWidth(word), (pen + 32) >> 6);
  long ink = 0;
  EXPECT_LE(largestDifference(drawn(*font, word, 4, 6), reference, ink), 2);
  EXPECT_GT(ink, 255 * 50);
  hb_buffer_destroy(buffer);
  hb_font_destroy(hb);
}

TEST_F(OutlineFontTest, LigaturesBecomeOneGlyph) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, kPixels);
  Vector<PlacedGlyph> glyphs;
  // Arabic lam followed by alef is always drawn as the one lam-alef glyph.
  ASSERT_EQ(font->getGlyphs("\u0644\u0627", glyphs), 1);
  EXPECT_EQ(glyphs[0].glyph, FT_Get_Char_Index(ft.face(), 0xFEFB));
  EXPECT_EQ(glyphs[0].cluster, 0u);
}

TEST_F(OutlineFontTest, ARightToLeftWordIsShapedAndPlacedRightToLeft) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, kPixels);
  // Hebrew shalom: shin, lamed, vav, final mem, two bytes each.
  const char32_t letters[] = {0x05E9, 0x05DC, 0x05D5, 0x05DD};
  Vector<PlacedGlyph> glyphs;
  ASSERT_EQ(font->getGlyphs("\u05e9\u05dc\u05d5\u05dd", glyphs), 4);
  for (int i = 0; i < 4; ++i) {
    // Drawn left to right: the last letter first.
    EXPECT_EQ(glyphs[i].glyph, FT_Get_Char_Index(ft.face(), letters[3 - i])) << i;
    EXPECT_EQ(glyphs[i].cluster, static_cast<uint32_t>(2 * (3 - i))) << i;
    EXPECT_TRUE(glyphs[i].rightToLeft);
    if (i > 0) EXPECT_GT(glyphs[i].x, glyphs[i - 1].x);
  }
  // Arabic salam joins: its first letter takes its initial form, not the one
  // the character map gives alone.
  ASSERT_EQ(font->getGlyphs("\u0633\u0644\u0627\u0645", glyphs), 3);  // seen, lam-alef, meem
  EXPECT_EQ(glyphs[2].cluster, 0u);
  EXPECT_EQ(glyphs[2].glyph, FT_Get_Char_Index(ft.face(), 0xFEB3));  // seen, initial form
  EXPECT_NE(glyphs[2].glyph, FT_Get_Char_Index(ft.face(), 0x0633));
}

TEST_F(OutlineFontTest, RunsOfEachDirectionFollowInTextOrder) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  // "ab <shalom> 12 cd": the Hebrew run reads right to left between the Latin
  // ones, the blank between two runs of different direction stays left to right.
  const std::string text = "ab \u05e9\u05dc\u05d5\u05dd 12 cd";
  Vector<PlacedGlyph> glyphs;
  ASSERT_EQ(font->getGlyphs(text, glyphs), 13);
  std::vector<uint32_t> clusters;
  for (const PlacedGlyph& g : glyphs) clusters.push_back(g.cluster);
  EXPECT_EQ(clusters, (std::vector<uint32_t>{0, 1, 2, 9, 7, 5, 3, 11, 12, 13, 14, 15, 16}));
  for (std::size_t i = 1; i < glyphs.size(); ++i) EXPECT_GT(glyphs[i].x, glyphs[i - 1].x) << i;
}

TEST_F(OutlineFontTest, TheFallbackFillsGapsBeforeThePlaceholder) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  Font* cjk = load(kDroidFallback, kPixels, "cjk");
  ASSERT_TRUE(font && cjk);
  const std::string text = "caf\u00e9 \u65e5\u672c";  // café 日本
  Vector<PlacedGlyph> glyphs;
  ASSERT_EQ(font->getGlyphs(text, glyphs), 7);
  EXPECT_EQ(glyphs[5].glyph, 0u) << "without a fallback: the placeholder";
  EXPECT_EQ(glyphs[5].face, 0);

  ASSERT_EQ(font->setFallback(static_cast<int>(cjk->getID())), 0);
  EXPECT_EQ(cjk->setFallback(static_cast<int>(font->getID())), -255) << "a loop";
  ASSERT_EQ(font->getGlyphs(text, glyphs), 7);
  FreeTypeReference droid(kDroidFallback, kPixels);
  EXPECT_EQ(glyphs[0].face, 0);
  EXPECT_EQ(glyphs[5].face, 1);
  EXPECT_EQ(glyphs[5].glyph, FT_Get_Char_Index(droid.face(), 0x65E5));
  EXPECT_EQ(glyphs[6].glyph, FT_Get_Char_Index(droid.face(), 0x672C));

  // Drawn from the fallback's face, on the font's own baseline.
  FreeTypeReference sans(kDejaVuSans, kPixels);
  expectFreeTypesGlyph(*font, droid, 0x65E5, 8, 4, sans.ascent(), 255 * 20);

  // A closed fallback leaves the gap to the placeholder again.
  fonts()->close(static_cast<int>(cjk->getID()));
  ASSERT_EQ(font->getGlyphs(text, glyphs), 7);
  EXPECT_EQ(glyphs[5].glyph, 0u);
}

TEST_F(OutlineFontTest, MetricsAndWidthsAreFreeTypes) {
  Font* font = load(kDejaVuSans, 16, "sans16");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, 16);
  const FontMetrics m = font->getMetrics();
  EXPECT_EQ(m.ascent, ft.ascent());
  EXPECT_EQ(m.descent, ft.descent());
  EXPECT_EQ(m.height, ft.ascent() + ft.descent());
  EXPECT_EQ(m.lineHeight, ft.lineHeight());
  EXPECT_EQ(font->getHeight(), m.height);
  // "Hi!" has no kerning: the sum of the hinted advances. A count is bytes.
  const int h = ft.advance(FT_Get_Char_Index(ft.face(), 'H'));
  const int i = ft.advance(FT_Get_Char_Index(ft.face(), 'i'));
  const int bang = ft.advance(FT_Get_Char_Index(ft.face(), '!'));
  EXPECT_EQ(font->getTextWidth("Hi!"), h + i + bang);
  EXPECT_EQ(font->getTextWidth("Hi!", 2), h + i);
  std::size_t length = 0;
  EXPECT_EQ(font->getCharWidth("\u20ac", 0, length), ft.advance(FT_Get_Char_Index(ft.face(), 0x20AC)));
  EXPECT_EQ(length, 3u);
  // Control characters take no room; a tab is a blank.
  EXPECT_EQ(font->getTextWidth("H\ni"), h + i);
  EXPECT_EQ(font->getTextWidth("\t"), font->getTextWidth(" "));
}

TEST_F(OutlineFontTest, WrappingBreaksAtBlanksAndBetweenWholeCharacters) {
  Font* font = load(kDejaVuSans, 16, "sans16");
  ASSERT_NE(font, nullptr);
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> rows;
  };
  const int cafe = font->getTextWidth("caf\u00e9 caf\u00e9");
  const int wide = font->getTextWidth("\u00e9\u00e9\u00e9");
  const Case cases[] = {
      {"caf\u00e9 caf\u00e9 caf\u00e9", cafe, {"caf\u00e9 caf\u00e9", "caf\u00e9"}},
      {"caf\u00e9 caf\u00e9 caf\u00e9", cafe - 1, {"caf\u00e9", "caf\u00e9", "caf\u00e9"}},
      {"one\n\ntwo", 1000, {"one", "", "two"}},
      // A word wider than the row is cut between characters, never inside one.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", wide, {"\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9", "\u00e9"}},
      // Narrower than any character: one character a row.
      {"\u65e5\u672c", 1, {"\u65e5", "\u672c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Vector<TextRow> rows;
    ASSERT_EQ(font->wrapText(c.text, c.width, rows), static_cast<int>(c.rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const std::string row = c.text.substr(rows[k].start, rows[k].end - rows[k].start);
      EXPECT_EQ(row, c.rows[k]) << k;
      if (c.rows[k].size() > 3) EXPECT_LE(font->getTextWidth(row), c.width);
    }
  }
}

TEST_F(OutlineFontTest, TheAtlasTakesOnlyNewGlyphsAndNoWholeUploadPerFrame) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  drawn(*font, "Halvex", 0, 0);
  const GlyphAtlasStats first = font->getAtlasStats();
  EXPECT_EQ(first.glyphs, 6);
  EXPECT_EQ(first.wholeUploads, 1u);
  for (int frame = 0; frame < 3; ++frame) drawn(*font, "Halvex", 0, 0);
  GlyphAtlasStats now = font->getAtlasStats();
  EXPECT_EQ(now.wholeUploads, 1u);
  EXPECT_EQ(now.rectUploads, first.rectUploads);
  // New glyphs reach the texture as their own rectangles.
  drawn(*font, "Halvex GDK", 0, 0);
  now = font->getAtlasStats();
  EXPECT_EQ(now.glyphs, 10);  // H a l v e x, blank, G D K
  EXPECT_EQ(now.wholeUploads, 1u);
  EXPECT_EQ(now.rectUploads, first.rectUploads + 3);  // the blank has no ink
  // Thousands of glyphs grow the atlas; the text still matches FreeType.
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {
    char utf8[5] = {};
    SDL_UCS4ToUTF8(c, utf8);
    many += utf8;
  }
  Font* cjk = load(kDroidFallback, kPixels, "cjk");
  ASSERT_NE(cjk, nullptr);
  drawn(*cjk, many, 0, 0);
  now = cjk->getAtlasStats();
  EXPECT_GT(now.width, 256);
  EXPECT_GE(now.glyphs, 2900);
  FreeTypeReference droid(kDroidFallback, kPixels);
  expectFreeTypesGlyph(*cjk, droid, 0x4E01, 2, 2, droid.ascent(), 255 * 5);
}

TEST_F(OutlineFontTest, DrawsOntoImagesAndAcrossScreensThatClose) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, kPixels);
  // Onto an image: a software blit with the same pixels.
  ImageMgr* images = kit.main()->getImageMgr();
  const int canvas = images->create("canvas", 10);
  SDL_Surface* black = SDL_CreateSurface(kWidth, kHeight, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillSurfaceRect(black, nullptr, 0xFF000000);
  ASSERT_TRUE(images->get(canvas)->attachSurface(black, true));
  font->setPosition({5.0f, POS_ABSOLUTE}, {3.0f, POS_ABSOLUTE});
  ASSERT_EQ(font->drawText("g", false, 0, canvas), 0);
  std::string red(kWidth * kHeight, '\0');
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      red[y * kWidth + x] = static_cast<char>(testing::surfacePixel(images->get(canvas)->getSurface(), x, y) >> 24);
  std::vector<unsigned char> reference(kWidth * kHeight, 0);
  ft.paint(FT_Get_Char_Index(ft.face(), 'g'), 5, 3 + ft.ascent(), reference.data(), kWidth, kHeight);
  long ink = 0;
  EXPECT_LE(largestDifference(red, reference, ink), 2);
  EXPECT_GT(ink, 255 * 10);
  EXPECT_EQ(font->drawText("g", false, 0, 0x10FFFFFF), -1772);

  // A second screen gets a texture of its own; closing it takes it away.
  drawn(*font, "ab", 0, 0);
  const int other = kit.openScreen("other");
  ASSERT_EQ(font->drawText("ab", false, 0, other), 0);
  EXPECT_EQ(font->getAtlasStats().wholeUploads, 2u);
  ASSERT_TRUE(kit.main()->getConfigMgr()->close(other));
  ASSERT_EQ(font->drawText("ab", false, 0), 0);
  EXPECT_EQ(font->getAtlasStats().wholeUploads, 2u);
  images->close(canvas);
}

TEST_F(OutlineFontTest, TheCursorStandsBeforeItsCharacter) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  FreeTypeReference ft(kDejaVuSans, kPixels);
  const std::string text = "ab\u20ac";  // the cursor before the euro sign, at byte 2
  kit.clearScreen();
  font->setPosition({4.0f, POS_ABSOLUTE}, {4.0f, POS_ABSOLUTE});
  ASSERT_EQ(font->drawText(text, true, 2), 0);
  std::vector<unsigned char> reference(kWidth * kHeight, 0);
  int pen = 4;
  for (const char32_t c : {U'a', U'b', U'\u20ac'}) {
    const unsigned glyph = FT_Get_Char_Index(ft.face(), c);
    ft.paint(glyph, pen, 4 + ft.ascent(), reference.data(), kWidth, kHeight);
    if (c == U'b') ft.paint(FT_Get_Char_Index(ft.face(), '_'), pen + ft.advance(glyph), 4 + ft.ascent(),
                            reference.data(), kWidth, kHeight);
    pen += ft.advance(glyph);
  }
  long ink = 0;
  EXPECT_LE(largestDifference(testing::readRed(kit.renderer()), reference, ink), 2);
}

TEST_F(OutlineFontTest, ColourAlphaAndPositionModesApply) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  font->setColorMod(255, 0, 0);
  kit.clearScreen();
  font->setPosition({0.0f, POS_RIGHT}, {0.0f, POS_BOTTOM});
  ASSERT_EQ(font->drawText("I", false, 0), 0);
  // The stem of the I lies at the right edge, in red only.
  bool found = false;
  for (int x = kWidth - 8; x < kWidth; ++x) {
    const uint32_t pixel = testing::screenPixel(kit.renderer(), x, kHeight - 10);
    if (pixel >> 24 == 0xFF) {
      found = true;
      EXPECT_EQ(pixel & 0x00FFFF00u, 0u);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(font->setBlendMode(0x12345));
}

TEST_F(OutlineFontTest, LoadsFromFileMemoryAndArchiveAlike) {
  std::string bytes;
  {
    SDL_IOStream* io = SDL_IOFromFile(kDejaVuSans.c_str(), "rb");
    ASSERT_NE(io, nullptr);
    size_t size = 0;
    void* data = SDL_LoadFile_IO(io, &size, true);
    bytes.assign(static_cast<const char*>(data), size);
    SDL_free(data);
  }
  const int fromFile = fonts()->loadFromFile(String(kDejaVuSans.c_str()), 20);
  ASSERT_GT(fromFile, 0);
  EXPECT_EQ(fonts()->get(fromFile)->getName(), "DejaVuSans.ttf");
  const int fromMemory = fonts()->loadFromMemory(bytes.data(), bytes.size(), 20, "memory");
  ASSERT_GT(fromMemory, 0);
  const int archive = testing::makeArchive(*kit.main()->getArchiveMgr(),
                                           testing::scratchPath("fonts") + ".cdc",
                                           {{"fonts/sans.ttf", bytes}});
  ASSERT_GT(archive, 0);
  const int fromArchive = fonts()->loadFromArchive(static_cast<uint32_t>(archive), "fonts/sans.ttf", 20);
  ASSERT_GT(fromArchive, 0) << kit.text();
  EXPECT_EQ(fonts()->get(fromArchive)->getName(), "sans.ttf");
  for (const int id : {fromFile, fromMemory, fromArchive}) {
    Font* font = fonts()->get(id);
    EXPECT_TRUE(font->isOutline());
    EXPECT_EQ(font->getTextWidth("Same width"), fonts()->get(fromFile)->getTextWidth("Same width"));
  }
  kit.clear();
  EXPECT_EQ(fonts()->loadFromArchive(static_cast<uint32_t>(archive), "fonts/none.ttf", 20), -266);
  EXPECT_EQ(kit.text(), "\n[FontMgr] Warning: couldn't find font 'fonts/none.ttf' in archive '" +
                            std::string(kit.main()->getArchiveMgr()->get(archive)->getName().c_str()) +
                            "'.\n");
  EXPECT_EQ(fonts()->loadFromArchive(0x7777, "fonts/sans.ttf", 20, "other"), -1782);
  kit.main()->getArchiveMgr()->close(archive);
  EXPECT_EQ(fonts()->getCount(), 3u);
}

TEST_F(OutlineFontTest, ReportsItsFace) {
  Font* font = load(kDejaVuSans, kPixels, "sans");
  ASSERT_NE(font, nullptr);
  drawn(*font, "ab", 0, 0);
  kit.clear();
  font->info(0);
  char heading[64];
  std::snprintf(heading, sizeof heading, "\n- Font id %#6x 'sans':\n", font->getID());
  EXPECT_EQ(kit.text(), std::string(heading) +
                            "  Version '1.0' - Stand-alone\n"
                            "  Cursor '_' - Kerning 0 - Position (0, 0) - Image not assigned\n"
                            "  Outline 'DejaVu Sans' at 24px - 2 glyphs in a 256x256 atlas - "
                            "Fallback none\n");
}

}  // namespace
}  // namespace Halvex
