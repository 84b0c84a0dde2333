// Fonts: glyph strips validated and measured, text widths, drawing with the
// position modes and the cursor, ownership of the strip image, the reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "gfx/embedded_font.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

constexpr int kStripHeight = 4;
constexpr int kGap = 2;
// Glyph k (character 33 + k) is 1 + k % 3 columns wide, painted in its own colour.
int inkWidth(int k) {
  return 1 + k % 3;
}
uint32_t glyphColour(int k) {
  return static_cast<uint32_t>(100 + k) << 24 | 0x32C8FF;
}  // RGBA
int glyphIndex(char c) {
  return c - 33;
}

// A strip: a gap, then every glyph followed by a gap. `leadingGap` false leaves
// the first gap out.
SDL_Surface* makeStrip(bool leadingGap = true) {
  int width = leadingGap ? kGap : 0;
  for (int k = 0; k < 94; ++k) width += inkWidth(k) + kGap;
  SDL_Surface* strip = SDL_CreateSurface(width, kStripHeight, SDL_PIXELFORMAT_RGBA32);
  int x = leadingGap ? kGap : 0;
  for (int k = 0; k < 94; ++k) {
    const uint32_t c = glyphColour(k);
    for (int i = 0; i < inkWidth(k); ++i, ++x) {
      for (int y = 0; y < kStripHeight; ++y)
        SDL_WriteSurfacePixel(strip, x, y, c >> 24, (c >> 16) & 0xff, (c >> 8) & 0xff, 255);
    }
    x += kGap;
  }
  return strip;
}

class FontTest : public ::testing::Test {
 protected:
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  FontMgr* fonts() { return kit.main()->getFontMgr(); }
  int stripImage(const char* name, SDL_Surface* strip = makeStrip()) {
    const int id = images()->create(name, 10);
    images()->get(id)->attachSurface(strip, true);
    return id;
  }
  // A font built from a fresh synthetic strip, which it takes over.
  Font* loadedFont(const char* name) {
    Font* font = fonts()->get(fonts()->create(name, 10));
    EXPECT_EQ(font->loadFromImage(stripImage((std::string(name) + "_strip").c_str()), 1), 0);
    return font;
  }
  // The glyph whose colour is at that screen pixel, or -1.
  int glyphAt(int x, int y) {
    const uint32_t pixel = testing::screenPixel(kit.renderer(), x, y);
    const int k = static_cast<int>(pixel >> 24) - 100;
    return (pixel & 0x00ffffff) == 0x32C8FF && k >= 0 && k < 94 ? k : -1;
  }
  std::string report(Font* font) {
    kit.clear();
    font->info(0);
    return kit.text();
  }

  testing::ScreenSession kit{40, 12};
};

TEST_F(FontTest, TheGuiStripBuildsAFont) {
  const EmbeddedBytes png = embeddedGuiFontPng();
  const int image = images()->loadFromMemory(png.data, png.size, "gui_strip");
  ASSERT_GT(image, 0) << SDL_GetError();
  EXPECT_EQ(images()->get(image)->getWidth(), 1317);
  Font* font = fonts()->get(fonts()->create("gui", 10));
  ASSERT_EQ(font->loadFromImage(image, 1), 0);
  EXPECT_EQ(font->getHeight(), 15);
  EXPECT_EQ(images()->get(image)->getName(), "#F_gui");
  EXPECT_GT(font->getTextWidth("Halvex"), font->getTextWidth("Hal"));
  fonts()->close(0);
}

TEST_F(FontTest, StripValidation) {
  std::remove("FontWithErrors.bmp");
  Font* font = fonts()->get(fonts()->create("checked", 10));
  SDL_Surface* opaque = testing::makeRgbaSurface(3, 2, std::vector<uint32_t>(6, 0xffffffff));
  struct Case {
    const char* what;
    SDL_Surface* strip;
    int code;
  };
  // Without the leading gap: 94 glyph-to-gap and 93 gap-to-glyph changes.
  const Case cases[] = {
      {"no leading gap", makeStrip(false), -187},
      {"no change at all", opaque, -999},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int image = stripImage(("bad" + std::to_string(n++)).c_str(), c.strip);
    EXPECT_EQ(font->loadFromImage(image, 1), c.code);
    EXPECT_EQ(font->getImage(), -1);
    EXPECT_EQ(images()->get(image)->getOwner(), static_cast<uint32_t>(IO_APPLICATION));
    // The strip is written out with its gaps marked magenta on the top row.
    SDL_Surface* written = SDL_LoadBMP("FontWithErrors.bmp");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->w, c.strip->w);
    if (c.code == -187) {
      EXPECT_EQ(testing::surfacePixel(written, inkWidth(0), 0), 0xff00ffffu);
      EXPECT_EQ(testing::surfacePixel(written, inkWidth(0), 1) & 0xff, 0u);
    }
    SDL_DestroySurface(written);
    std::remove("FontWithErrors.bmp");
  }
  EXPECT_EQ(font->getTextWidth("A"), -255);
  EXPECT_EQ(font->loadFromImage(0x10000999, 1), -1791);
  EXPECT_EQ(font->loadFromImage(images()->create("empty", 10), 1), -254);
  images()->close(0);
  fonts()->close(0);
}

TEST_F(FontTest, TakingOrCopyingTheStrip) {
  Font* taker = fonts()->get(fonts()->create("taker", 10));
  const int strip = stripImage("strip");
  ASSERT_EQ(taker->loadFromImage(strip, 1), 0);
  EXPECT_EQ(taker->getImage(), strip);
  EXPECT_EQ(images()->get(strip)->getName(), "#F_taker");
  EXPECT_EQ(taker->loadFromImage(strip, 0), 0) << "the same image again";
  EXPECT_EQ(taker->loadFromImage(strip, 1), -253) << "no longer the application's to give";

  // A font-owned image cannot be taken, but it can be copied.
  Font* copier = fonts()->get(fonts()->create("copier", 10));
  EXPECT_EQ(copier->loadFromImage(strip, 1), -253);
  ASSERT_EQ(copier->loadFromImage(strip, 0), 0);
  EXPECT_NE(copier->getImage(), strip);
  EXPECT_EQ(images()->get(copier->getImage())->getName(), "#F_copier");
  EXPECT_EQ(images()->get(copier->getImage())->getOwner(), static_cast<uint32_t>(IO_FONT));

  // A second strip replaces the first, whose image closes.
  const int old = copier->getImage();
  ASSERT_EQ(copier->loadFromImage(stripImage("second"), 1), 0);
  EXPECT_EQ(images()->get(old), nullptr);

  // Closing a font closes its image; closing all closes every font image.
  const int takerImage = taker->getImage();
  EXPECT_TRUE(fonts()->close(static_cast<int>(taker->getID())));
  EXPECT_EQ(images()->get(takerImage), nullptr);
  EXPECT_TRUE(fonts()->close(0));
  EXPECT_EQ(images()->getCount(), 0u);
}

TEST_F(FontTest, TextWidths) {
  Font* font = loadedFont("widths");
  const int a = inkWidth(glyphIndex('A')) + 1, b = inkWidth(glyphIndex('B')) + 1;
  const int blank = inkWidth(glyphIndex('R')) + 1;
  EXPECT_EQ(font->getTextWidth("A B"), a + blank + b);
  EXPECT_EQ(font->getTextWidth("A B", 1), a);
  EXPECT_EQ(font->getTextWidth("A B", 7), a + blank + b);
  EXPECT_EQ(font->getTextWidth("A\x01\x7f"), a) << "characters outside 32..126 count nothing";
  font->setKerning(2);
  EXPECT_EQ(font->getTextWidth("A B"), a + blank + b + 2) << "kerning after A only";
  EXPECT_EQ(font->getTextWidth("AB"), a + b + 2);
  fonts()->close(0);
}

TEST_F(FontTest, CharactersTheStripLacksTakeThePlaceholderGlyph) {
  Font* font = loadedFont("utf8");
  const int a = inkWidth(glyphIndex('A')) + 1, q = inkWidth(glyphIndex('?')) + 1;
  const int blank = inkWidth(glyphIndex('R')) + 1;
  struct Case {
    const char* text;
    int width;
    const char* what;
  };
  const Case cases[] = {
      {"A\xC3\xA9", a + q, "two-byte character"},
      {"\xE2\x82\xAC\xF0\x9F\x8E\xAE", 2 * q, "three- and four-byte characters"},
      {"\xC3", q, "a sequence cut short"},
      {"\xC0\xAF", 2 * q, "an overlong form: two bad bytes"},
      {"\xED\xA0\x80", 3 * q, "a surrogate: three bad bytes"},
      {"\xFF" "A", q + a, "a byte that never starts a character"},
      {"A\tA", a + blank + a, "a tab counts as a blank"},
  };
  for (const Case& c : cases) EXPECT_EQ(font->getTextWidth(c.text), c.width) << c.what;
  std::size_t length = 0;
  EXPECT_EQ(font->getCharWidth("\xE2\x82\xAC!", 0, length), q);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(font->getCharWidth("\xE2\x82\xAC!", 3, length), inkWidth(glyphIndex('!')) + 1);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(font->getCharWidth("!", 1, length), 0);
  EXPECT_EQ(length, 0u);

  // Drawn: the placeholder, then the next glyph one ink + 1 further.
  font->setPosition({3, POS_ABSOLUTE}, {1, POS_ABSOLUTE});
  ASSERT_EQ(font->drawText("\xC3\xA9!", false, 0), 0);
  EXPECT_EQ(glyphAt(4, 1), glyphIndex('?'));
  EXPECT_EQ(glyphAt(4 + q, 1), glyphIndex('!'));
  // The cursor index counts bytes: inside a character it stands before it.
  font->setCursorChar('#');
  for (const auto& [index, ink] : {std::pair{1, 4}, std::pair{2, 4 + q}}) {
    kit.clearScreen();
    ASSERT_EQ(font->drawText("\xC3\xA9!", true, index), 0);
    EXPECT_EQ(glyphAt(ink, 1), glyphIndex('#')) << index;
  }
  EXPECT_FALSE(font->setPlaceholderChar(200));
  ASSERT_TRUE(font->setPlaceholderChar('%'));
  kit.clearScreen();
  ASSERT_EQ(font->drawText("\xC3\xA9", false, 0), 0);
  EXPECT_EQ(glyphAt(4, 1), glyphIndex('%'));
  fonts()->close(0);
}

TEST_F(FontTest, DrawingPlacesGlyphsAndTheCursor) {
  Font* font = loadedFont("drawn");
  ASSERT_TRUE(font->setCursorChar('#'));
  EXPECT_FALSE(font->setCursorChar(32));
  EXPECT_FALSE(font->setCursorChar(127));
  EXPECT_TRUE(font->setCursorChar(124));
  font->setCursorChar('#');
  const int cursor = glyphIndex('#');

  // Ink starts one column after the pen; the pen moves by ink + 1.
  font->setPosition({3, POS_ABSOLUTE}, {1, POS_ABSOLUTE});
  ASSERT_EQ(font->drawText("\"\x01!", false, 0), 0);
  const int quote = glyphIndex('"'), bang = glyphIndex('!');
  EXPECT_EQ(glyphAt(3, 1), -1);
  EXPECT_EQ(glyphAt(4, 1), quote);
  EXPECT_EQ(glyphAt(4 + inkWidth(quote) - 1, 4), quote);
  EXPECT_EQ(glyphAt(4 + inkWidth(quote), 1), -1);
  EXPECT_EQ(glyphAt(4 + inkWidth(quote) + 1, 1), bang) << "the control character takes no room";
  EXPECT_EQ(glyphAt(4, 0), -1);
  EXPECT_EQ(glyphAt(4, 5), -1);

  // A cursor at x 0 is not drawn; further right it is, before character 0 or
  // after the last.
  struct Case {
    float x;
    int index;
    int cursorInk;  // first cursor ink column, or -1 for none
  };
  const Case cases[] = {
      {0, 0, -1}, {10, 0, 11}, {10, 1, 11 + inkWidth(bang) + 1}, {10, 9, 11 + inkWidth(bang) + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    kit.clearScreen();
    font->setPosition({c.x, POS_ABSOLUTE}, {1, POS_ABSOLUTE});
    ASSERT_EQ(font->drawText("!", true, c.index), 0);
    int found = -1;
    for (int x = 0; x < 40 && found < 0; ++x) {
      if (glyphAt(x, 1) == cursor) found = x;
    }
    EXPECT_EQ(found, c.cursorInk);
  }
  fonts()->close(0);
}

TEST_F(FontTest, PositionModesUseTheTargetArea) {
  Font* font = loadedFont("placed");
  const int bang = glyphIndex('!');
  // Right and bottom: the ink ends in the last column and row of the screen.
  font->setPosition({0, POS_RIGHT}, {0, POS_BOTTOM});
  ASSERT_EQ(font->drawText("!", false, 0), 0);
  EXPECT_EQ(glyphAt(39, 11), bang);
  EXPECT_EQ(glyphAt(39, 12 - kStripHeight), bang);
  EXPECT_EQ(glyphAt(39, 12 - kStripHeight - 1), -1);
  EXPECT_EQ(glyphAt(39 - inkWidth(bang), 11), -1);

  // On an image the area is the image's size.
  const int canvas = images()->create("canvas", 10);
  images()->get(canvas)->attachSurface(
      testing::makeRgbaSurface(8, 6, std::vector<uint32_t>(48, 0x000000ff)), true);
  font->setPosition({0, POS_CENTER}, {0, POS_CENTER});
  ASSERT_EQ(font->drawText("!", false, 0, canvas), 0);
  // Text width 2, so x = 3; ink at column 4; height 4, so y = 1.
  SDL_Surface* s = images()->get(canvas)->getSurface();
  EXPECT_EQ(testing::surfacePixel(s, 4, 1), glyphColour(bang));
  EXPECT_EQ(testing::surfacePixel(s, 4, 4), glyphColour(bang));
  EXPECT_EQ(testing::surfacePixel(s, 4, 0), 0x000000ffu);
  EXPECT_EQ(testing::surfacePixel(s, 3, 1), 0x000000ffu);

  // Horizontal modes on y (and vertical ones on x) count as absolute.
  font->setPosition({5, POS_BOTTOM}, {2, POS_CENTER});
  EXPECT_NE(report(font).find("Position (5, CENTER+2)"), std::string::npos) << report(font);
  font->setPosition({-3, POS_CENTER}, {4, POS_LEFT});
  EXPECT_NE(report(font).find("Position (CENTER-3, 4)"), std::string::npos) << report(font);
  images()->close(0);
  fonts()->close(0);
}

TEST_F(FontTest, ManagerCodesNamesAndReports) {
  EXPECT_EQ(fonts()->create("", 10), -511);
  kit.clear();
  EXPECT_EQ(fonts()->create("f", 9), -240);
  EXPECT_EQ(kit.text(),
            "\n[FontMgr] Warning: requested font version '9' has not a valid loader.\n");
  const int plain = fonts()->create("f", 10);
  EXPECT_EQ(plain, 0x18000000);
  EXPECT_EQ(fonts()->create("f", 10), -255);
  EXPECT_EQ(report(fonts()->get(plain)),
            "\n- Font id 0x18000000 'f':\n"
            "  Version '1.0' - Uninitialized\n"
            "  Cursor '_' - Kerning 0 - Position (0, 0) - Image not assigned\n");
  // A font without a strip renames on its own.
  EXPECT_EQ(fonts()->setName(plain, "g"), 0);
  Font* loaded = loadedFont("h");
  EXPECT_EQ(fonts()->setName(loaded->getID(), "g"), -254);
  EXPECT_EQ(fonts()->setName(loaded->getID(), "i"), 0);
  EXPECT_EQ(images()->get(loaded->getImage())->getName(), "#F_i");
  EXPECT_EQ(fonts()->setName(0x18000999, "j"), -1791);
  const std::string text = report(loaded);
  EXPECT_NE(text.find("Version '1.0' - Stand-alone\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Image id  0x10000000\n"), std::string::npos) << text;

  kit.clear();
  fonts()->info(-1);
  EXPECT_EQ(kit.text(),
            "\n[Font Manager] Info:\n"
            "|  Total elements opened: 2\n"
            "|  Maximum elements opened: 2\n"
            "|  Current elements opened: 2\n"
            "|  Shared elements: opened 0 and closed 0\n"
            "\n");
  kit.clear();
  Main::Terminate();
  EXPECT_NE(kit.text().find("\n[FontMgr] Warning: your application has left 2 elements opened.\n"),
            std::string::npos);
  EXPECT_EQ(kit.text().find("[ImageMgr] Warning"), std::string::npos)
      << "the font closed its image";
}

}  // namespace
}  // namespace Halvex
