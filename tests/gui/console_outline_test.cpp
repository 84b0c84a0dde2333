// The GUI with an outline font: UTF-8 printed into a console shows as its own
// glyphs (with a fallback for what the first font lacks), wrapping counts
// whole characters, and the GUI's default font can be swapped and given back.
#include <SDL3/SDL_render.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "console_fixture.h"
#include "tool/utf8.h"

namespace Halvex::testing {
namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// True when the whole row decodes as UTF-8.
bool wholeCharacters(const std::string& row) {
  for (std::size_t pos = 0; pos < row.size();) {
    char32_t c;
    const std::size_t length = utf8Decode(row, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

class OutlineConsoleTest : public ConsoleViewTest {
 protected:
  // Gives the GUI DejaVu Sans with the CJK fallback behind it; the sans id.
  int useOutlineFont(int pixels = 14) {
    FontMgr* fonts = session().main()->getFontMgr();
    const int sans = fonts->loadFromFile(kSans, pixels);
    const int cjk = fonts->loadFromFile(kFallback, pixels);
    EXPECT_GT(sans, 0);
    EXPECT_GT(cjk, 0);
    EXPECT_EQ(fonts->get(sans)->setFallback(cjk), 0);
    EXPECT_EQ(gui()->setFont(sans), 0);
    return sans;
  }
};

TEST_F(OutlineConsoleTest, Utf8PrintedIntoAConsoleShowsAsItsOwnGlyphs) {
  Screen* screen = session().main()->getConfigMgr()->get(0);
  screen->setSize(320, 120);
  screen->setRenderDriver(1);
  ASSERT_TRUE(screen->open());
  const int sans = useOutlineFont();
  Console& console = shownConsole(300, 100);
  const std::string text = "caf\xC3\xA9, 5 \xE2\x82\xAC, \xE6\x97\xA5\xE6\x9C\xAC";  // café, 5 €, 日本
  console.print("\n%s\n", text.c_str());
  const Vector<String> shown = console.getShownLines();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(str(shown.back()), text);

  // Every character has a glyph of its own: none is the placeholder.
  Font& font = *session().main()->getFontMgr()->get(sans);
  Vector<PlacedGlyph> glyphs;
  ASSERT_EQ(font.getGlyphs(text, glyphs), 13);
  for (const PlacedGlyph& g : glyphs) EXPECT_NE(g.glyph, 0u) << g.cluster;
  EXPECT_EQ(glyphs[11].face, 1);  // 日 from the fallback

  SDL_Renderer* renderer = screen->getRenderer();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ASSERT_EQ(console.render(0), 0);
  // The glyphs of every line shown were rasterised into the font's atlas.
  EXPECT_GE(font.getAtlasStats().glyphs, 10);
  // The row of the text has ink where the euro sign is drawn.
  const int euroX = 10 + 4 + font.getTextWidth("caf\xC3\xA9, 5 ");
  SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
  ASSERT_NE(shot, nullptr);
  int ink = 0;
  for (int y = 10; y < 110; ++y) {
    for (int x = euroX; x < euroX + font.getTextWidth("\xE2\x82\xAC"); ++x) {
      Uint8 r, g, b, a;
      SDL_ReadSurfacePixel(shot, x, y, &r, &g, &b, &a);
      ink += r > 200 && g > 200 ? 1 : 0;
    }
  }
  SDL_DestroySurface(shot);
  EXPECT_GT(ink, 10);
}

TEST_F(OutlineConsoleTest, WrappingCountsWholeCharacters) {
  const int sans = useOutlineFont();
  Font& font = *session().main()->getFontMgr()->get(sans);
  Console& console = shownConsole(120, 400);
  const int width = 120 - 8;
  std::string line;
  for (int i = 0; i < 12; ++i) line += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E caf\xC3\xA9 ";  // 日本語 café
  line += std::string(20, 'x') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  console.print("\n%s\n", line.c_str());
  std::string joined;
  int rows = 0;
  for (const String& shown : console.getShownLines()) {
    const std::string row = str(shown);
    if (row.empty() || row == "view") continue;
    ++rows;
    EXPECT_TRUE(wholeCharacters(row)) << row;
    EXPECT_LE(font.getTextWidth(row), width) << row;
    joined += (joined.empty() || row[0] == 'x' || joined.back() == 'x' ? "" : " ") + row;
  }
  EXPECT_GT(rows, 6);
  std::string expected = line;
  // The blanks at the breaks are left out; the text is otherwise whole.
  auto strip = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  EXPECT_EQ(strip(joined), strip(expected));
}

TEST_F(OutlineConsoleTest, TheGuiFontCanBeSwappedAndGivenBack) {
  FontMgr* fonts = session().main()->getFontMgr();
  const int strip = gui()->getFont();
  ASSERT_GT(strip, 0);
  EXPECT_EQ(gui()->setFont(0x18FFFFFF), -1791);
  EXPECT_EQ(gui()->getFont(), strip);
  const int sans = useOutlineFont();
  EXPECT_EQ(gui()->getFont(), sans);
  // Widgets without a font of their own measure with it.
  Panel* panel = newPanel("panel");
  ASSERT_NE(panel, nullptr);
  Widget* widget = panel->getWidget();
  widget->setSize(200, 40);
  // Placed against the right edge, the text starts its own width from it.
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9";
  widget->setText(String(text.c_str()), {0, POS_RIGHT}, {0, POS_TOP});
  EXPECT_EQ(widget->getTextX(), 200 - fonts->get(sans)->getTextWidth(text));
  // Given back: the GUI closes the font it took over, and the strip returns.
  EXPECT_EQ(gui()->setFont(-1), 0);
  EXPECT_EQ(fonts->get(sans), nullptr);
  EXPECT_EQ(gui()->getFont(), strip);
}

}  // namespace
}  // namespace Halvex::testing
