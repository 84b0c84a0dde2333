// Isometric, staggered and hexagonal levels: where cells are drawn, the
// conversions between cells, level pixels and target pixels, drawing only
// what a viewport shows, and the orientation of the editor's examples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "image_fixtures.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"

namespace Halvex {
namespace {

// A layout to try: orientation, stagger axis and index, hexagon side, cell
// size and map size.
struct Layout {
  const char* what;
  int orientation, axis, index, side;
  int tileWidth, tileHeight, mapWidth, mapHeight;
};

constexpr Layout kLayouts[] = {
    {"isometric", MO_ISOMETRIC, SA_Y, SI_ODD, 0, 16, 8, 5, 4},
    {"isometric, odd cells", MO_ISOMETRIC, SA_Y, SI_ODD, 0, 14, 5, 3, 6},
    {"staggered x odd", MO_STAGGERED, SA_X, SI_ODD, 0, 16, 8, 5, 4},
    {"staggered x even", MO_STAGGERED, SA_X, SI_EVEN, 0, 16, 8, 4, 5},
    {"staggered y odd", MO_STAGGERED, SA_Y, SI_ODD, 0, 16, 8, 5, 7},
    {"staggered y even, odd cells", MO_STAGGERED, SA_Y, SI_EVEN, 0, 15, 9, 3, 5},
    {"hexagonal x odd", MO_HEXAGONAL, SA_X, SI_ODD, 6, 14, 12, 5, 4},
    {"hexagonal x even, long side", MO_HEXAGONAL, SA_X, SI_EVEN, 12, 14, 12, 4, 3},
    {"hexagonal y odd, odd side", MO_HEXAGONAL, SA_Y, SI_ODD, 5, 14, 12, 4, 5},
    {"hexagonal y even", MO_HEXAGONAL, SA_Y, SI_EVEN, 6, 14, 12, 5, 4},
    {"hexagonal y odd, one cell", MO_HEXAGONAL, SA_Y, SI_ODD, 4, 14, 12, 1, 1},
};

// The box a cell's tile fills: the cell size, rounded down to even on
// staggered and hexagonal levels.
int boxSize(const Layout& l, int size) {
  return l.orientation == MO_ISOMETRIC ? size : size & ~1;
}

// A colour of its own for each cell (opaque RGBA).
uint32_t cellColour(int index) {
  return (0x10u + 37u * static_cast<uint32_t>(index)) << 24 |
         (0x20u + 91u * static_cast<uint32_t>(index) % 200u) << 16 | (0x30u + static_cast<uint32_t>(index)) << 8 |
         0xFFu;
}

class TileOrientationTest : public ::testing::Test {
 protected:
  TileOrientationTest() : kit(16, 16) {}
  ~TileOrientationTest() override {
    engines()->close(0);
    images()->close(0);
  }
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  TileEngineMgr* engines() { return kit.main()->getTileEngineMgr(); }

  int image(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
    const int id = images()->create(String(name.c_str()), 10);
    images()->get(id)->attachSurface(testing::makeRgbaSurface(width, height, pixels), true);
    return id;
  }
  uint32_t pixel(int imageId, int x, int y) {
    return testing::surfacePixel(images()->get(imageId)->getSurface(), x, y);
  }

  // A level laid out as `l` whose cells show tiles `w` x `h` from a sheet of
  // `count` tiles, tile i one colour (cellColour(i)); cells as given.
  TileEngine* level(const Layout& l, int w, int h, int count, const std::vector<uint32_t>& cells) {
    const std::string name = "level" + std::to_string(++made);
    TileEngine* e = engines()->get(engines()->create(String(name.c_str()), 2));
    EXPECT_TRUE(e->setOrientation(l.orientation, l.axis, l.index, l.side));
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * count * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * count; ++x) pixels[static_cast<size_t>(y) * w * count + x] = cellColour(x / w);
    TileMgr* tiles = kit.main()->getTileMgr();
    auto* set = new TileSet;
    set->globalId = 1;
    set->kind = TSK_TILESET;
    set->tileWidth = w;
    set->tileHeight = h;
    set->tiles = count;
    set->resources[0] = tiles->create(String((name + "-sheet").c_str()), 10);
    tiles->get(set->resources[0])->setImage(image(name + "-sheet", w * count, h, pixels));
    e->addTileSet(set);
    auto* layer = new LayerTile;
    layer->flags = LF_RENDER | LF_UPDATE;
    layer->parallaxX = layer->parallaxY = 1.0f;
    layer->cellWidth = l.tileWidth;
    layer->cellHeight = l.tileHeight;
    layer->mapWidth = l.mapWidth;
    layer->mapHeight = l.mapHeight;
    layer->cells.assign(cells.begin(), cells.end());
    e->setLayer(1, layer);
    return e;
  }

  testing::ScreenSession kit;
  int made = 0;
};

// Each cell shows a tile that fills its box in a colour of its own. Just above
// its centre (which no later cell's tile covers) the picture shows that
// colour, and that pixel converts back to the cell, through level pixels and
// through target pixels of a draw at an offset with a scrolled viewport.
TEST_F(TileOrientationTest, CellCentresShowTheirOwnTileAndConvertBack) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    const int cells = l.mapWidth * l.mapHeight;
    std::vector<uint32_t> ids(static_cast<size_t>(cells));
    for (int i = 0; i < cells; ++i) ids[static_cast<size_t>(i)] = static_cast<uint32_t>(i + 1);
    TileEngine* e = level(l, boxSize(l, l.tileWidth), boxSize(l, l.tileHeight), cells, ids);
    const int picture = e->renderToImage(String(l.what));
    ASSERT_GT(picture, 0);
    int width = 0, height = 0;
    e->getLevelSize(&width, &height);
    EXPECT_EQ(images()->get(picture)->getWidth(), width);
    EXPECT_EQ(images()->get(picture)->getHeight(), height);
    ASSERT_TRUE(e->setViewport(-7, 5, 50, 40));
    for (int y = 0; y < l.mapHeight; ++y) {
      for (int x = 0; x < l.mapWidth; ++x) {
        SCOPED_TRACE(::testing::Message() << "cell " << x << "," << y);
        float cx = 0.0f, cy = 0.0f;
        ASSERT_TRUE(e->cellToLevel(x, y, &cx, &cy));
        const int px = static_cast<int>(std::floor(cx)), py = static_cast<int>(std::floor(cy)) - 1;
        EXPECT_EQ(pixel(picture, px, py), cellColour(y * l.mapWidth + x));
        int bx = -1, by = -1;
        EXPECT_TRUE(e->levelToCell(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f, &bx, &by));
        EXPECT_EQ(bx, x);
        EXPECT_EQ(by, y);
        // The centre itself, and through the target of a draw at (3, 4).
        EXPECT_TRUE(e->levelToCell(cx, cy, &bx, &by));
        EXPECT_EQ(bx, x);
        EXPECT_EQ(by, y);
        float sx = 0.0f, sy = 0.0f;
        EXPECT_TRUE(e->cellToScreen(x, y, &sx, &sy, 3.0f, 4.0f));
        EXPECT_FLOAT_EQ(sx, cx + 3.0f + 7.0f);
        EXPECT_FLOAT_EQ(sy, cy + 4.0f - 5.0f);
        EXPECT_TRUE(e->screenToCell(sx, sy, &bx, &by, 3.0f, 4.0f));
        EXPECT_EQ(bx, x);
        EXPECT_EQ(by, y);
      }
    }
    // Cells around the map convert both ways too, and say they lie outside.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {l.mapWidth, 0}, {0, l.mapHeight}, {-2, -3}}) {
      float cx = 0.0f, cy = 0.0f;
      EXPECT_FALSE(e->cellToLevel(x, y, &cx, &cy));
      int bx = 0, by = 0;
      EXPECT_FALSE(e->levelToCell(cx, cy, &bx, &by));
      EXPECT_EQ(bx, x);
      EXPECT_EQ(by, y);
    }
    int bx = 0, by = 0;
    EXPECT_FALSE(e->levelToCell(NAN, 0.0f, &bx, &by));
    EXPECT_FALSE(e->levelToCell(0.0f, INFINITY, &bx, &by));
    images()->close(picture);
  }
}

// Asking for the tiles in an area finds the cells whose shapes it overlaps:
// a point or a small square at a cell's centre finds that cell alone, the
// whole level every cell.
TEST_F(TileOrientationTest, TilesInAnAreaFollowTheCellShapes) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    const int count = l.mapWidth * l.mapHeight;
    TileEngine* e = level(l, 2, 2, 1, std::vector<uint32_t>(static_cast<size_t>(count), 1));
    int width = 0, height = 0;
    e->getLevelSize(&width, &height);
    Vector<TileHit> hits;
    EXPECT_EQ(e->getTilesIn(1, -5.0f, -5.0f, width + 10.0f, height + 10.0f, hits), count);
    for (int y = 0; y < l.mapHeight; ++y) {
      for (int x = 0; x < l.mapWidth; ++x) {
        float cx = 0.0f, cy = 0.0f;
        e->cellToLevel(x, y, &cx, &cy);
        for (float side : {0.0f, 2.0f}) {
          hits.clear();
          ASSERT_EQ(e->getTilesIn(1, cx - side / 2.0f, cy - side / 2.0f, side, side, hits), 1);
          EXPECT_EQ(hits[0].x, x);
          EXPECT_EQ(hits[0].y, y);
        }
      }
    }
  }
}

// Every pixel of the level lies in the shape of the cell it converts to: a
// diamond, or a hexagon with its sides along the stagger axis (within a pixel
// where sizes were rounded).
TEST_F(TileOrientationTest, EveryPixelConvertsToTheCellWhoseShapeHoldsIt) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    TileEngine* e = level(l, 2, 2, 1, std::vector<uint32_t>(static_cast<size_t>(l.mapWidth * l.mapHeight), 1));
    int width = 0, height = 0;
    e->getLevelSize(&width, &height);
    const double halfW = boxSize(l, l.tileWidth) / 2.0, halfH = boxSize(l, l.tileHeight) / 2.0;
    int outside = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        int cellX = 0, cellY = 0;
        e->levelToCell(px, py, &cellX, &cellY);
        float cx = 0.0f, cy = 0.0f;
        e->cellToLevel(cellX, cellY, &cx, &cy);
        const double dx = std::fabs(px - cx), dy = std::fabs(py - cy);
        // How far the point lies outside the shape, in pixels.
        double beyond = 0.0;
        if (l.orientation == MO_HEXAGONAL && l.axis == SA_Y) {
          const double flank = halfH - l.side / 2.0;  // height of the top corner
          beyond = std::max(dx - halfW, dy - (l.side / 2.0 + flank * (1.0 - dx / halfW)));
        } else if (l.orientation == MO_HEXAGONAL) {
          const double flank = halfW - l.side / 2.0;
          beyond = std::max(dy - halfH, dx - (l.side / 2.0 + flank * (1.0 - dy / halfH)));
        } else {
          beyond = (dx / halfW + dy / halfH - 1.0) * std::min(halfW, halfH);
        }
        if (beyond > 1.0) ++outside;
      }
    }
    EXPECT_EQ(outside, 0);
  }
}

// Drawing through a viewport visits only the cells near it, and shows
// exactly what the whole-level picture shows there, wherever the viewport is
// and wherever tiles reach beyond their cells.
TEST_F(TileOrientationTest, AViewportOfALargeLevelDrawsOnlyWhatItShows) {
  const Layout large[] = {
      {"isometric", MO_ISOMETRIC, SA_Y, SI_ODD, 0, 16, 8, 160, 140},
      {"staggered x even", MO_STAGGERED, SA_X, SI_EVEN, 0, 16, 8, 150, 120},
      {"hexagonal y odd", MO_HEXAGONAL, SA_Y, SI_ODD, 6, 14, 12, 130, 150},
      {"hexagonal x odd", MO_HEXAGONAL, SA_X, SI_ODD, 8, 14, 12, 120, 130},
  };
  std::mt19937 random(5);
  for (const Layout& l : large) {
    SCOPED_TRACE(l.what);
    std::vector<uint32_t> cells(static_cast<size_t>(l.mapWidth) * l.mapHeight);
    for (uint32_t& cell : cells) cell = random() % 5;  // empty now and then
    // Tiles taller and wider than their box.
    TileEngine* e = level(l, boxSize(l, l.tileWidth) + 6, boxSize(l, l.tileHeight) + 10, 4, cells);
    const int picture = e->renderToImage(String(l.what));
    ASSERT_GT(picture, 0);
    const int pw = images()->get(picture)->getWidth(), ph = images()->get(picture)->getHeight();
    const int vw = 96, vh = 64;
    const int target = image(std::string(l.what) + "-view", vw, vh, std::vector<uint32_t>(vw * vh, 0));
    const std::pair<int, int> corners[] = {{0, 0}, {pw / 2, ph / 3}, {pw - vw, ph - vh}, {-40, ph / 2},
                                           {pw / 3, -30}, {pw - 20, 17}};
    for (const auto& [vx, vy] : corners) {
      SCOPED_TRACE(::testing::Message() << "viewport at " << vx << "," << vy);
      SDL_FillSurfaceRect(images()->get(target)->getSurface(), nullptr, 0);
      ASSERT_TRUE(e->setViewport(vx, vy, vw, vh));
      ASSERT_EQ(e->draw(target), 0);
      // A box of cells holds the viewport; tiles reaching in from around it
      // add a ring of cells, not the map.
      EXPECT_LE(e->getDrawCount(), 4 * (vw / l.tileWidth + 3) * (vh / l.tileHeight + 3));
      // Within the level's box (tiles reaching out of it show in a
      // viewport, but not in the picture).
      int differing = 0, compared = 0;
      for (int y = 0; y < vh; ++y) {
        for (int x = 0; x < vw; ++x) {
          const int lx = vx + x, ly = vy + y;
          if (lx < 0 || ly < 0 || lx >= pw || ly >= ph) continue;
          ++compared;
          if (pixel(target, x, y) != pixel(picture, lx, ly)) ++differing;
        }
      }
      EXPECT_GT(compared, vw * vh / 8);
      EXPECT_EQ(differing, 0);
    }
    images()->close(picture);
  }
}

// On isometric levels a tile object's position counts in cell heights along
// the map's axes, and its picture stands centred on it unless its tile set
// says otherwise; where the editor's renderer puts them.
TEST_F(TileOrientationTest, IsometricTileObjectsStandOnTheirDiamonds) {
  const Layout l{"isometric", MO_ISOMETRIC, SA_Y, SI_ODD, 0, 16, 8, 4, 4};
  const struct {
    float x, y;
    int alignment;
    int left, top;  // where the 8x6 picture lands
  } cases[] = {
      {16.0f, 16.0f, TOA_UNSPECIFIED, 28, 10},
      {12.0f, 4.0f, TOA_UNSPECIFIED, 36, 2},
      {16.0f, 16.0f, TOA_TOP_LEFT, 32, 16},
      {16.0f, 16.0f, TOA_BOTTOM_LEFT, 32, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " alignment " << c.alignment);
    TileEngine* e = level(l, 8, 6, 1, std::vector<uint32_t>(16, 0));
    e->getTileSet(0)->objectAlignment = c.alignment;
    auto* objects = new LayerObject;
    objects->flags = LF_RENDER | LF_UPDATE;
    objects->parallaxX = objects->parallaxY = 1.0f;
    auto* object = new MapObject;
    object->shape = OS_TILE;
    object->gid = 1;
    object->x = c.x;
    object->y = c.y;
    object->width = 8.0f;
    object->height = 6.0f;
    objects->objects.push_back(object);
    ASSERT_TRUE(e->setLayer(2, objects));
    const int picture = e->renderToImage("objects", true);
    ASSERT_GT(picture, 0);
    int shown = 0, misplaced = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) {
        const bool inside = x >= c.left && x < c.left + 8 && y >= c.top && y < c.top + 6;
        const uint32_t p = pixel(picture, x, y);
        if (inside && p == cellColour(0)) ++shown;
        if (!inside && p != 0) ++misplaced;
      }
    }
    EXPECT_EQ(shown, 48);
    EXPECT_EQ(misplaced, 0);
    images()->close(picture);
  }
}

TEST_F(TileOrientationTest, OrientationsOutOfRangeAreRefused) {
  TileEngine* e = engines()->get(engines()->create("by hand", 1));
  EXPECT_EQ(e->getOrientation(), MO_ORTHOGONAL);
  EXPECT_EQ(e->getStaggerAxis(), SA_Y);
  EXPECT_EQ(e->getStaggerIndex(), SI_ODD);
  const struct {
    int orientation, axis, index, side;
    bool taken;
  } cases[] = {
      {MO_HEXAGONAL, SA_X, SI_EVEN, 16384, true}, {MO_ISOMETRIC, SA_Y, SI_ODD, 0, true},
      {-1, SA_Y, SI_ODD, 0, false},               {4, SA_Y, SI_ODD, 0, false},
      {MO_STAGGERED, 2, SI_ODD, 0, false},        {MO_STAGGERED, SA_X, -1, 0, false},
      {MO_HEXAGONAL, SA_X, SI_ODD, -1, false},    {MO_HEXAGONAL, SA_X, SI_ODD, 16385, false},
  };
  for (const auto& c : cases) {
    const int before = e->getOrientation();
    EXPECT_EQ(e->setOrientation(c.orientation, c.axis, c.index, c.side), c.taken);
    EXPECT_EQ(e->getOrientation(), c.taken ? c.orientation : before);
  }
  EXPECT_EQ(e->getHexSideLength(), 0);  // the last one taken: isometric
}

// Levels that load but lay nothing out (cells rounded down to no size) draw
// nothing, and say so, instead of dividing by zero.
TEST_F(TileOrientationTest, CellsRoundedToNothingDrawNothing) {
  const std::string folder = testing::scratchPath("tile_orientation");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/thin.tmx";
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(R"(<map orientation="staggered" staggeraxis="x" width="3" height="3" tilewidth="1" )"
             R"(tileheight="1"><layer width="3" height="3"><data encoding="csv">)"
             R"(0,0,0,0,0,0,0,0,0</data></layer></map>)",
             out);
  std::fclose(out);
  const int id = engines()->load(String(path.c_str()));
  ASSERT_GT(id, 0) << kit.text();
  TileEngine* e = engines()->get(id);
  EXPECT_EQ(e->getOrientation(), MO_STAGGERED);
  EXPECT_EQ(e->getStaggerAxis(), SA_X);
  EXPECT_EQ(e->renderToImage("thin"), -246);
  EXPECT_EQ(e->draw(0), 0);
  EXPECT_EQ(e->getDrawCount(), 0);
  int x = 0, y = 0;
  EXPECT_FALSE(e->levelToCell(0.5f, 0.5f, &x, &y));
  std::remove(path.c_str());
}

// The editor's examples of each orientation load with their layout, at the
// pixel size its renderer gives them.
TEST_F(TileOrientationTest, TheEditorsExamplesKeepTheirLayout) {
  const std::string examples = "/usr/share/doc/tiled/examples/";
  if (!platform::fileStatus(examples.c_str()).isDirectory) {
    GTEST_SKIP() << "the map editor's examples are not installed at " << examples;
  }
  const struct {
    const char* file;
    int orientation, axis, index, side, width, height;
  } cases[] = {
      {"isometric_grass_and_water.tmx", MO_ISOMETRIC, SA_Y, SI_ODD, 0, 1600, 800},
      {"isometric_staggered_grass_and_water.tmx.gz", MO_STAGGERED, SA_Y, SI_ODD, 0, 2080, 1040},
      {"hexagonal-mini.tmx", MO_HEXAGONAL, SA_Y, SI_ODD, 6, 287, 183},
      {"test_hexagonal_tile_60x60x30.tmx", MO_HEXAGONAL, SA_X, SI_ODD, 30, 915, 1230},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    kit.clear();
    const int id = engines()->load(String((examples + c.file).c_str()));
    ASSERT_GT(id, 0) << kit.text();
    TileEngine* e = engines()->get(id);
    EXPECT_EQ(e->getOrientation(), c.orientation);
    EXPECT_EQ(e->getStaggerAxis(), c.axis);
    EXPECT_EQ(e->getStaggerIndex(), c.index);
    EXPECT_EQ(e->getHexSideLength(), c.side);
    int width = 0, height = 0;
    e->getLevelSize(&width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    engines()->close(id);
  }
}

}  // namespace
}  // namespace Halvex
