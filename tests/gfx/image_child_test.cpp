// Child images: views of a parent's pixels drawn with the parent's textures,
// the parent/child states and shared counters, and resources sharing a sheet.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gfx/cursor.h"
#include "gfx/cursor_mgr.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

using testing::contains;

// A 4 x 4 sheet whose pixel (x, y) is 0xXY0000ff-like: red x * 60, green y * 60.
std::vector<uint32_t> gradient() {
  // Rows are pushed top to bottom, so entry y * 4 + x is pixel (x, y) in makeRgbaSurface's
  // packing; for example (1, 2) gives red 60, green 120, blue 0 and alpha 0xff, that is
  // 0x3c7800ff.
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) pixels.push_back((x * 60) << 24 | (y * 60) << 16 | 0xff);
  }
  return pixels;
}

// Rebuilds the sheet and indexes it by row, so sheetPixel(3, 2) is entry 11; tests compare against
// it because surfacePixel and screenPixel return the same packing.
uint32_t sheetPixel(int x, int y) {
  return gradient()[static_cast<size_t>(y * 4 + x)];
}

class ImageChildTest : public ::testing::Test {
 protected:
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  Image* image(int id) { return images()->get(id); }
  // Registers a new image under the given name and attaches a fresh 4 x 4 gradient surface to it.
  int sheet(const char* name = "sheet") {
    const int id = images()->create(name, 10);
    image(id)->attachSurface(testing::makeRgbaSurface(4, 4, gradient()), true);
    return id;
  }
  // Clears the captured output first, so the returned text holds only this image's info and
  // contains() cannot match an earlier report.
  std::string report(int id) {
    kit.clear();
    image(id)->info(0);
    return kit.text();
  }
  // Like report, but for the whole manager, whose text carries the shared-element opened and
  // closed counters.
  std::string managerReport() {
    kit.clear();
    images()->info(-1);
    return kit.text();
  }
  uint32_t screenPixel(int x, int y) { return testing::screenPixel(kit.renderer(), x, y); }

  testing::ScreenSession kit;
};

// Within this test the parent's expected state is 3 with two children and 2 after one is closed.
// The opened and closed counters count children only: three images exist but only 2 are opened.
TEST_F(ImageChildTest, StatesAndSharedCountersFollowTheChildren) {
  const int parent = sheet();
  const SDL_Rect corner{2, 2, 2, 2};
  const int whole = images()->createChild(parent, "whole");
  // The 2 x 2 region at (2, 2) is the bottom-right quarter of the 4 x 4 sheet, hence width 2.
  const int part = images()->createChild(parent, "part", &corner);
  ASSERT_GT(whole, 0);
  ASSERT_GT(part, 0);
  EXPECT_EQ(image(parent)->getState(), 3);
  EXPECT_EQ(image(part)->getState(), RS_CHILD);
  EXPECT_EQ(image(part)->getWidth(), 2);
  EXPECT_TRUE(contains(report(parent), "Version '1.0' - Owner '0x10000000' - Parent(2 children)"));
  const std::string child = report(part);
  EXPECT_TRUE(contains(child, "Owner '0x10000000' - Child(parent id 0x10000000)")) << child;
  EXPECT_TRUE(contains(child, "Size 2x2 - 'SDL_PIXELFORMAT_ABGR8888'")) << child;
  EXPECT_TRUE(contains(managerReport(), "Shared elements: opened 2 and closed 0\n"));

  // The parent holds still while it has children.
  EXPECT_EQ(images()->setName(static_cast<uint32_t>(parent), "renamed"), -246);
  EXPECT_EQ(images()->setName(static_cast<uint32_t>(part), "renamed"), -246);
  EXPECT_EQ(image(parent)->setColorKey(0, 0, 0), -236);
  EXPECT_EQ(image(part)->setColorKey(0, 0, 0), -236);
  EXPECT_FALSE(images()->close(parent));
  EXPECT_NE(image(parent), nullptr);

  EXPECT_TRUE(images()->close(part));
  EXPECT_EQ(image(parent)->getState(), 2);
  EXPECT_TRUE(contains(managerReport(), "Shared elements: opened 2 and closed 1\n"));
  // Closing everything closes the child first and then its parent.
  EXPECT_TRUE(images()->close(0));
  EXPECT_EQ(images()->getCount(), 0u);
  EXPECT_TRUE(contains(managerReport(), "Shared elements: opened 2 and closed 2\n"));
}

// Each refusal is checked for its code and for leaving no trace: the count stays at the sheet plus
// empty, the parent stays RS_STANDALONE and no shared element is opened.
TEST_F(ImageChildTest, RefusalsLeaveNothingBehind) {
  const int parent = sheet();
  const int empty = images()->create("empty", 10);
  struct Case {
    const char* what;
    int parent;
    const char* name;
    std::optional<SDL_Rect> region;
    int code;
  };
  // Width 0 makes a region empty, x = -1 starts outside the parent, and x = 3 with width 2 reaches
  // column 5 of a 4-wide sheet; 'sheet' collides with the parent's own name.
  const std::vector<Case> cases{
      {"no such parent", 0x10000777, "a", std::nullopt, -1782},
      {"parent without pixels", empty, "a", std::nullopt, -246},
      {"empty region", parent, "a", SDL_Rect{0, 0, 0, 2}, -502},
      {"region before the parent", parent, "a", SDL_Rect{-1, 0, 2, 2}, -502},
      {"region past the parent", parent, "a", SDL_Rect{3, 3, 2, 2}, -502},
      {"reserved name", parent, "#a", std::nullopt, -492},
      {"name in use", parent, "sheet", std::nullopt, -246},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The optional region becomes a pointer or nullptr, the same form a call without a region
    // uses.
    EXPECT_EQ(images()->createChild(c.parent, c.name, c.region ? &*c.region : nullptr), c.code);
    EXPECT_EQ(images()->getCount(), 2u);
    EXPECT_EQ(image(parent)->getState(), RS_STANDALONE);
  }
  EXPECT_TRUE(contains(managerReport(), "Shared elements: opened 0 and closed 0\n"));
  images()->close(0);
}

TEST_F(ImageChildTest, ChildrenAreViewsOfTheParentsPixels) {
  const int parent = sheet();
  const SDL_Rect middle{1, 1, 3, 3};
  const SDL_Rect inner{1, 1, 2, 1};
  const int region = images()->createChild(parent, "region", &middle);
  // A region of a child is a region of the parent, whose child it becomes.
  const int nested = images()->createChild(region, "nested", &inner);
  ASSERT_GT(nested, 0);
  EXPECT_TRUE(contains(report(nested), "Child(parent id 0x10000000)"));
  EXPECT_EQ(image(parent)->getState(), 3);
  // The nested rect (1, 1, 2, 1) inside region, which starts at parent (1, 1), lands at parent (2,
  // 2), so the 2 x 1 view starts at sheetPixel(2, 2) and its second pixel is sheetPixel(3, 2).
  SDL_Surface* view = image(nested)->getSurface();
  ASSERT_EQ(view->w, 2);
  EXPECT_EQ(testing::surfacePixel(view, 0, 0), sheetPixel(2, 2));
  EXPECT_EQ(testing::surfacePixel(view, 1, 0), sheetPixel(3, 2));

  // Drawing onto a child draws into the parent's pixels, at the child's place.
  const int dot = images()->create("dot", 10);
  image(dot)->attachSurface(testing::makeRgbaSurface(1, 1, {0x123456ff}), true);
  // Destination x 1 within nested is parent x 3 on row 2; the neighbour at (2, 2) keeps its
  // gradient colour, showing that only one pixel was written.
  const SDL_FRect at{1, 0, 1, 1};
  EXPECT_EQ(image(dot)->render(nested, nullptr, &at), 0);
  EXPECT_EQ(testing::surfacePixel(image(parent)->getSurface(), 3, 2), 0x123456ffu);
  EXPECT_EQ(testing::surfacePixel(image(parent)->getSurface(), 2, 2), sheetPixel(2, 2));

  // A clone of a child is a stand-alone copy of its part only.
  const int copy = images()->clone(region, "copy");
  ASSERT_GT(copy, 0);
  EXPECT_EQ(image(copy)->getState(), RS_STANDALONE);
  EXPECT_EQ(image(copy)->getWidth(), 3);
  EXPECT_EQ(testing::surfacePixel(image(copy)->getSurface(), 0, 0), sheetPixel(1, 1));
  EXPECT_EQ(image(parent)->getState(), 3);
  images()->close(0);
}

TEST_F(ImageChildTest, ChildrenDrawWithTheParentsTexture) {
  const int parent = sheet();
  const SDL_Rect corner{2, 1, 2, 2};
  const int part = images()->createChild(parent, "part", &corner);
  // Destination (8, 8) with size 2 puts child pixel (0, 0), parent (2, 1), at screen (8, 8), and
  // child (1, 1), parent (3, 2), at screen (9, 9).
  const SDL_FRect at{8, 8, 2, 2};
  ASSERT_EQ(image(part)->render(0, nullptr, &at), 0);
  EXPECT_EQ(screenPixel(8, 8), sheetPixel(2, 1));
  EXPECT_EQ(screenPixel(9, 9), sheetPixel(3, 2));
  // A source larger than the child stops at its edge.
  const SDL_FRect beyond{1, 1, 3, 3};
  const SDL_FRect to{0, 0, 1, 1};
  kit.clearScreen();
  ASSERT_EQ(image(part)->render(0, &beyond, &to), 0);
  EXPECT_EQ(screenPixel(0, 0), sheetPixel(3, 2));

  // The one texture is the parent's: the child has none of its own.
  const std::string parentReport = report(parent);
  EXPECT_TRUE(contains(parentReport, "Texture for Screen id 0x4000000")) << parentReport;
  EXPECT_FALSE(contains(report(part), "Texture for Screen")) << report(part);
  // nextTexture with the counter reset to 0 yields each image's first texture; equal pointers
  // confirm that the child draws with the parent's texture.
  int counter = 0;
  SDL_Texture* childTexture = nullptr;
  SDL_Texture* parentTexture = nullptr;
  int screenId = 0;
  EXPECT_EQ(image(part)->nextTexture(counter, childTexture, screenId), 0);
  counter = 0;
  EXPECT_EQ(image(parent)->nextTexture(counter, parentTexture, screenId), 0);
  EXPECT_EQ(childTexture, parentTexture);

  // Each keeps its own modulation on the shared texture.
  image(part)->setColorMod(0, 255, 255);
  const SDL_FRect left{0, 0, 4, 4};
  const SDL_FRect right{4, 0, 2, 2};
  kit.clearScreen();
  ASSERT_EQ(image(part)->render(0, nullptr, &right), 0);
  ASSERT_EQ(image(parent)->render(0, nullptr, &left), 0);
  ASSERT_EQ(image(part)->render(0, nullptr, &right), 0);
  EXPECT_EQ(screenPixel(3, 3), sheetPixel(3, 3));
  EXPECT_EQ(screenPixel(5, 1), sheetPixel(3, 2) & 0x00ffffff);
  images()->close(0);
}

TEST_F(ImageChildTest, ResourcesShareOneSheetThroughChildren) {
  Main& main = *kit.main();
  const int coins = sheet("coins");
  SpriteAnimation spin{};
  spin.type = SAT_LOOP;
  spin.frames = 2;
  spin.lastFrame = 1;
  std::vector<int> sprites;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "coin" + std::to_string(i);
    const int sprite = main.getSpriteMgr()->create(String(name.c_str()), 10);
    // Each sprite gets a whole-sheet child under its own name; setSheet renames that child with
    // the #S_ prefix.
    const int child = images()->createChild(coins, String(name.c_str()));
    ASSERT_EQ(main.getSpriteMgr()->get(sprite)->setSheet(child, 2, 2, &spin, 1), 0);
    EXPECT_EQ(image(child)->getName(), String(("#S_" + name).c_str()));
    sprites.push_back(sprite);
  }
  // The cell (0, 2, 2, 2) is the bottom-left quarter; with the tile at (10, 10), screen (11, 11)
  // is cell pixel (1, 1), which is sheet pixel (1, 3).
  const SDL_Rect cell{0, 2, 2, 2};
  const int grass = main.getTileMgr()->create("grass", 10);
  ASSERT_EQ(main.getTileMgr()->get(grass)->setImage(images()->createChild(coins, "grass", &cell)),
            0);
  // Three sprite children and one tile child give state 5 here.
  EXPECT_EQ(image(coins)->getState(), 5);

  // Renaming a sprite renames its child image too.
  EXPECT_EQ(main.getSpriteMgr()->setName(static_cast<uint32_t>(sprites[0]), "gold"), 0);
  EXPECT_EQ(image(main.getSpriteMgr()->get(sprites[0])->getImage())->getName(), "#S_gold");

  for (int sprite : sprites) EXPECT_EQ(main.getSpriteMgr()->get(sprite)->render(0), 0);
  main.getTileMgr()->get(grass)->setPosition(10, 10);
  EXPECT_EQ(main.getTileMgr()->get(grass)->render(0), 0);
  EXPECT_EQ(screenPixel(11, 11), sheetPixel(1, 3));
  // Four resources drew from one texture.
  EXPECT_EQ(report(coins).find("Texture for Screen"), report(coins).rfind("Texture for Screen"));

  // The resources close their children; then the sheet can go.
  main.getSpriteMgr()->close(0);
  main.getTileMgr()->close(0);
  EXPECT_EQ(image(coins)->getState(), RS_STANDALONE);
  EXPECT_TRUE(images()->close(coins));
  EXPECT_EQ(images()->getCount(), 0u);
}

TEST_F(ImageChildTest, FontsAndCursorsTakeChildrenToo) {
  Main& main = *kit.main();
  // A sheet whose top two rows are a glyph strip: 94 one-column glyphs
  // between transparent gaps; the rows below are opaque.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 4; ++y) {
    // In rows 0 and 1, odd columns are opaque white and even columns have alpha 0, giving 94
    // opaque columns from 1 to 187, each between gaps; 189 is 2 * 94 + 1.
    for (int x = 0; x < 189; ++x) pixels.push_back(y >= 2 || x % 2 ? 0xffffffff : 0xffffff00);
  }
  const int parent = images()->create("sheet", 10);
  image(parent)->attachSurface(testing::makeRgbaSurface(189, 4, pixels), true);
  const SDL_Rect stripArea{0, 0, 189, 2};
  // The pointer takes an opaque 8 x 2 area from rows 2 and 3.
  const SDL_Rect pointerArea{0, 2, 8, 2};
  const int font = main.getFontMgr()->create("small", 10);
  const int cursor = main.getCursorMgr()->create("pointer", 10);
  ASSERT_EQ(main.getFontMgr()->get(font)->loadFromImage(
                images()->createChild(parent, "strip", &stripArea), 1),
            0);
  ASSERT_EQ(main.getCursorMgr()->get(cursor)->setImage(
                images()->createChild(parent, "pointer", &pointerArea), 1, 1),
            0);
  // The font's height equals the strip's 2 rows; the children are renamed with the #F_ and #C_
  // prefixes, and the two of them put the parent at state 3.
  EXPECT_EQ(main.getFontMgr()->get(font)->getHeight(), 2);
  EXPECT_EQ(image(main.getFontMgr()->get(font)->getImage())->getName(), "#F_small");
  EXPECT_EQ(image(main.getCursorMgr()->get(cursor)->getImage())->getName(), "#C_pointer");
  EXPECT_EQ(image(parent)->getState(), 3);
  // Closing each resource releases its child, which returns the parent to RS_STANDALONE.
  main.getFontMgr()->close(font);
  main.getCursorMgr()->close(cursor);
  EXPECT_EQ(image(parent)->getState(), RS_STANDALONE);
  images()->close(0);
}

TEST_F(ImageChildTest, TheKitMayEndWithParentsAndChildrenOpen) {
  const int parent = sheet();
  const SDL_Rect corner{2, 2, 2, 2};
  const int part = images()->createChild(parent, "part", &corner);
  // Null source and destination draw the whole image; both draws happen while the two images stay
  // open up to Terminate.
  ASSERT_EQ(image(part)->render(0, nullptr, nullptr), 0);
  ASSERT_EQ(image(parent)->render(0, nullptr, nullptr), 0);
  // The parent goes first, with the texture its child drew with last.
  Main::Terminate();
  // The warning counts the parent and the child as the two elements left open.
  EXPECT_TRUE(
      contains(kit.fileText(), "[ImageMgr] Warning: your application has left 2 elements opened."));
}

}  // namespace
}  // namespace Halvex
