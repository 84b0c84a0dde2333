// The tile manager and tiles: codes, the image a tile takes over (owner, name
// prefix, closing), tileset mode, drawing cells, the parent/child rules of the
// shared close, and the reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/resource_ops.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "gfx/tile_pimpl.h"
#include "resource_fixture.h"

namespace Halvex {
namespace {

// Tile ids start here and rise by one per created tile, so the second tile is kFirstTile + 1.
constexpr int kFirstTile = 0x13000000;

using testing::contains;

class TileTest : public testing::ResourceTest {
 protected:
  TileMgr* tiles() { return kit.main()->getTileMgr(); }
  // Clears the captured output first, so the text holds only this tile's report.
  std::string report(int id) {
    kit.clear();
    tiles()->get(id)->info(0);
    return kit.text();
  }
};

TEST_F(TileTest, CreateCodes) {
  // The empty name and the unsupported version fail without using an id, so "water" gets
  // kFirstTile + 1. getCount then counts only the two tiles that were made.
  expectCreates(*tiles(), {
      {"grass", 10, kFirstTile, ""},
      {"", 10, -511, ""},
      {"grass", 10, -255,
       "\n[TileMgr] Warning: couldn't create new tile 'grass' as its name is already in use.\n"},
      {"water", 9, -240,
       "\n[TileMgr] Warning: requested tile version '9' has not a valid loader.\n"},
      {"water", 10, kFirstTile + 1, ""},
  });
  EXPECT_EQ(tiles()->getCount(), 2u);
  tiles()->close(0);
}

TEST_F(TileTest, ANewTile) {
  ASSERT_EQ(tiles()->create("grass", 10), kFirstTile);
  EXPECT_EQ(report(kFirstTile),
            "\n- Tile id 0x13000000 'grass':\n"
            "  Version '1.0' - Uninitialized\n"
            "  Position (0.0,0.0) - Image not assigned\n"
            "  Tileset mode disabled\n");
  // Preset to -1 to show that getCellSize writes 0 to both even when it returns false. The next
  // call shows that null pointers are accepted.
  int width = -1, height = -1;
  EXPECT_FALSE(tiles()->get(kFirstTile)->getCellSize(&width, &height));
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_FALSE(tiles()->get(kFirstTile)->getCellSize(nullptr, nullptr));
  // Drawing a tile that has no image fails with -254.
  EXPECT_EQ(tiles()->get(kFirstTile)->render(0), -254);
  tiles()->close(0);
}

// The tile takes the image over: the image carries the tiles' prefix, only the
// tile manager closes it, and it goes with its tile.
TEST_F(TileTest, TheTileOwnsItsImage) {
  const int grass = tiles()->create("grass", 10);
  const int other = tiles()->create("other", 10);
  const int sheet = image("sheet", 64, 32);
  const int blank = images()->create("blank", 10);

  struct Case {
    const char* what;
    int tile, image, result;
  };
  // The cases run in order. Failures leave grass without an image, and "taken over" gives it
  // sheet. After that, grass already holds an image (-246), and sheet's tile owner keeps other
  // from taking it (-1000).
  const Case cases[] = {
      {"no such image", grass, 0x10000077, -1782},
      {"image without pixels", grass, blank, -236},
      {"taken over", grass, sheet, 0},
      {"the tile has an image", grass, image("spare"), -246},
      {"image of another owner", other, sheet, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tiles()->get(c.tile)->setImage(c.image), c.result);
  }
  Image* owned = images()->get(sheet);
  EXPECT_EQ(owned->getOwner(), static_cast<uint32_t>(IO_TILE));
  EXPECT_EQ(owned->getName(), "#T_sheet");
  EXPECT_EQ(tiles()->get(grass)->getImage(), sheet);
  EXPECT_EQ(tiles()->get(other)->getImage(), -1);

  char line[64];
  // The image id is only known at run time, so the expected line is formatted with the report's
  // %#6x width.
  std::snprintf(line, sizeof line, "  Position (0.0,0.0) - Image id  %#6x\n", sheet);
  const std::string text = report(grass);
  EXPECT_TRUE(contains(text, "  Version '1.0' - Stand-alone\n")) << text;
  EXPECT_TRUE(contains(text, line)) << text;

  EXPECT_FALSE(images()->close(sheet));
  EXPECT_NE(images()->get(sheet), nullptr);
  // Closing the owning tile removes its image, which the image manager refused to close just
  // above.
  EXPECT_TRUE(tiles()->close(grass));
  EXPECT_EQ(images()->get(sheet), nullptr);
  tiles()->close(0);
  images()->close(0);
}

TEST_F(TileTest, SetNameCarriesTheImage) {
  const int grass = tiles()->create("grass", 10);
  const int water = tiles()->create("water", 10);
  const int sheet = image("sheet");
  ASSERT_EQ(tiles()->get(grass)->setImage(sheet), 0);

  struct Case {
    uint32_t id;
    String name;
    int result;
    const char* warning;
    const char* tileName;
    const char* imageName;
  };
  // Each case checks the return code, the warning and both names afterwards. Renaming water, which
  // has no image, gives -1782. An empty name gives -511, an unknown id -1791, and a taken name
  // -254 with a warning. A leading '#' is refused with -492. The unchanged name returns 0, and
  // "meadow" renames the image to #T_meadow.
  const Case cases[] = {
      {static_cast<uint32_t>(water), "lake", -1782, "", "grass", "#T_sheet"},
      {static_cast<uint32_t>(grass), "", -511, "", "grass", "#T_sheet"},
      {0x13000099, "meadow", -1791, "", "grass", "#T_sheet"},
      {static_cast<uint32_t>(grass), "water", -254,
       "\n[TileMgr] Warning: couldn't modify the tile name to 'water' as it is already in use.\n",
       "grass", "#T_sheet"},
      {static_cast<uint32_t>(grass), "#meadow", -492, "", "grass", "#T_sheet"},
      {static_cast<uint32_t>(grass), "grass", 0, "", "grass", "#T_sheet"},
      {static_cast<uint32_t>(grass), "meadow", 0, "", "meadow", "#T_meadow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.c_str());
    // Cleared before each call, so the warning comparison sees only that call's output.
    kit.clear();
    EXPECT_EQ(tiles()->setName(c.id, c.name), c.result);
    EXPECT_EQ(kit.text(), c.warning);
    EXPECT_EQ(tiles()->get(grass)->getName(), c.tileName);
    EXPECT_EQ(images()->get(sheet)->getName(), c.imageName);
  }
  // Every failed or repeated rename left the other tile's name as it was.
  EXPECT_EQ(tiles()->get(water)->getName(), "water");
  tiles()->close(0);
}

TEST_F(TileTest, TilesetMode) {
  const int tile = tiles()->create("terrain", 10);
  Tile* terrain = tiles()->get(tile);
  EXPECT_FALSE(terrain->setTileset(16, 8));  // no image yet
  // A 64x36 image, so the cell counts below come from integer division.
  ASSERT_EQ(terrain->setImage(image("terrain", 64, 36)), 0);

  struct Case {
    int width, height;
    bool result, mode;
    int cellWidth, cellHeight;
    const char* line;
  };
  // 16x8 gives 64/16 = 4 columns and 36/8 = 4 rows, since 4.5 rounds down. 30x36 gives 2 by 1. A
  // width over 64, a negative width or a zero height is refused and keeps the previous 16x8. Only
  // 0x0 turns tileset mode off, after which getCellSize returns false with 0 and 0.
  const Case cases[] = {
      {16, 8, true, true, 16, 8,
       "  Tileset mode enabled - Offsets (16,8) - Number of tiles (4x4)\n"},
      {65, 8, false, true, 16, 8,
       "  Tileset mode enabled - Offsets (16,8) - Number of tiles (4x4)\n"},
      {-1, 8, false, true, 16, 8,
       "  Tileset mode enabled - Offsets (16,8) - Number of tiles (4x4)\n"},
      {64, 0, false, true, 16, 8,
       "  Tileset mode enabled - Offsets (16,8) - Number of tiles (4x4)\n"},
      {30, 36, true, true, 30, 36,
       "  Tileset mode enabled - Offsets (30,36) - Number of tiles (2x1)\n"},
      {0, 0, true, false, 0, 0, "  Tileset mode disabled\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.width) + "x" + ::testing::PrintToString(c.height));
    EXPECT_EQ(terrain->setTileset(c.width, c.height), c.result);
    int width = -1, height = -1;
    EXPECT_EQ(terrain->getCellSize(&width, &height), c.mode);
    EXPECT_EQ(width, c.cellWidth);
    EXPECT_EQ(height, c.cellHeight);
    EXPECT_TRUE(contains(report(tile), c.line));
  }
  tiles()->close(0);
}

// Cells are numbered row by row; the tile is drawn at its position, rounded down.
TEST_F(TileTest, DrawsOneCellAtItsPosition) {
  constexpr uint32_t R = 0xff0000ff, G = 0x00ff00ff, B = 0x0000ffff, W = 0xffffffff, K = 0x000000ff;
  // Four cells of 1x2: red, green on the first row; blue, white on the second.
  const int tile = tiles()->create("cells", 10);
  Tile* cells = tiles()->get(tile);
  // Pixels go row by row over a 2x4 image, so 1x2 cells 0..3 are red, green, blue and white,
  // numbered left to right and then down.
  ASSERT_EQ(cells->setImage(image("cells", 2, 4, {R, G, R, G, B, W, B, W})), 0);
  ASSERT_TRUE(cells->setTileset(1, 2));
  const int canvas = image("canvas", 3, 3, std::vector<uint32_t>(9, K));
  SDL_Surface* pixels = images()->get(canvas)->getSurface();

  // Position (1.7, 0.2) rounds down to (1,0), so cell 2, blue, fills (1,0) and (1,1).
  cells->setPosition(1.7f, 0.2f);
  EXPECT_EQ(cells->render(canvas, 2), 0);
  EXPECT_EQ(testing::surfacePixel(pixels, 1, 0), B);
  EXPECT_EQ(testing::surfacePixel(pixels, 1, 1), B);
  EXPECT_EQ(testing::surfacePixel(pixels, 1, 2), K);
  EXPECT_EQ(testing::surfacePixel(pixels, 2, 0), K);
  // Cell 1, green, at (2,1) covers (2,1) and (2,2).
  cells->setPosition(2.0f, 1.0f);
  EXPECT_EQ(cells->render(canvas, 1), 0);
  EXPECT_EQ(testing::surfacePixel(pixels, 2, 1), G);
  EXPECT_EQ(testing::surfacePixel(pixels, 2, 2), G);
  // Only cells 0..3 exist, so 4 and -1 are refused with -246.
  EXPECT_EQ(cells->render(canvas, 4), -246);
  EXPECT_EQ(cells->render(canvas, -1), -246);
  EXPECT_TRUE(contains(report(tile), "  Position (2.0,1.0) - "));

  // Without tileset mode the whole image is drawn.
  ASSERT_TRUE(cells->setTileset(0, 0));
  cells->setPosition(0.0f, 0.0f);
  // With tileset mode off, the cell number is ignored. The whole 2x4 image is drawn at (0,0) and
  // cut off by the 3x3 canvas, whose third row gets the image's blue/white row.
  EXPECT_EQ(cells->render(canvas, 3), 0);
  EXPECT_EQ(testing::surfacePixel(pixels, 0, 2), B);
  EXPECT_EQ(testing::surfacePixel(pixels, 1, 2), W);
  tiles()->close(0);
  images()->close(0);
}

// No operation makes a child tile; the states are set directly to check the
// rules every resource manager shares.
TEST_F(TileTest, ParentsStayOpenWhileTheyHaveChildren) {
  const int parent = tiles()->create("parent", 10);
  const int child = tiles()->create("child", 10);
  tiles()->create("single", 10);
  // resourceFields gives direct access to each tile's record, so the parent and child states can
  // be set by hand.
  ResourcePIMPL& p = *resourceFields<Tile>(*tiles()->get(parent));
  ResourcePIMPL& c = *resourceFields<Tile>(*tiles()->get(child));
  p.state = 2;
  c.state = RS_CHILD;
  c.parent = static_cast<uint32_t>(parent);

  // With these fields set, the parent's report counts one child and the child's report shows its
  // parent's id.
  EXPECT_TRUE(contains(report(parent), "  Version '1.0' - Parent(1 children)\n"));
  EXPECT_TRUE(contains(report(child), "  Version '1.0' - Child(parent id 0x13000000)\n"));
  // Neither tile in the pair can be renamed; both give -255.
  EXPECT_EQ(tiles()->setName(parent, "other"), -255);
  EXPECT_EQ(tiles()->setName(child, "other"), -255);
  // The parent stays open while it has a child. Closing an id no tile holds returns true and
  // leaves all three tiles open.
  EXPECT_FALSE(tiles()->close(parent));
  EXPECT_TRUE(tiles()->close(0x13000077));
  EXPECT_EQ(tiles()->getCount(), 3u);

  // Closing everything frees the child first, then its parent on the second pass.
  const int orphan = image("orphan");
  ASSERT_EQ(images()->get(orphan)->setOwner(IO_TILE), 0);
  // Closing with 0 removes every tile, child and parent included, plus the tile-owned image.
  EXPECT_TRUE(tiles()->close(0));
  EXPECT_EQ(tiles()->getCount(), 0u);
  EXPECT_EQ(images()->get(orphan), nullptr);  // every image tiles own goes too
  kit.clear();
  // Passing -1 prints only the counters, with no per-tile lines.
  tiles()->info(-1);
  EXPECT_EQ(kit.text(),
            "\n[Tile Manager] Info:\n"
            "|  Total elements opened: 3\n"
            "|  Maximum elements opened : 3\n"
            "|  Current elements opened : 0\n"
            "|  Shared elements: opened 0 and closed 1\n"
            "\n");
}

TEST_F(TileTest, ManagerReportAndLeakWarning) {
  kit.clear();
  // With no tiles, the report ends with a line saying none exist.
  tiles()->info(0);
  EXPECT_EQ(kit.text(),
            "\n[Tile Manager] Info:\n"
            "|  Total elements opened: 0\n"
            "|  Maximum elements opened : 0\n"
            "|  Current elements opened : 0\n"
            "|  Shared elements: opened 0 and closed 0\n"
            "|  \n"
            "|  - There is not any tile created.\n"
            "\n");
  tiles()->create("a", 10);
  tiles()->create("b", 10);
  kit.clear();
  // Passing an id lists only that tile's entry, so 'a' does not appear.
  tiles()->info(kFirstTile + 1);
  EXPECT_FALSE(contains(kit.text(), "'a'"));
  EXPECT_TRUE(
      contains(kit.text(), "|  - Tile id 0x13000001 'b':\n|    Version '1.0' - Uninitialized\n"));
  kit.clear();
  // Terminating with both tiles still open prints the leak warning that counts them.
  Main::Terminate();
  EXPECT_TRUE(
      contains(kit.text(), "\n[TileMgr] Warning: your application has left 2 elements opened.\n"));
}

}  // namespace
}  // namespace Halvex
