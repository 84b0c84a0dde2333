// Updating and drawing levels built by hand: flips and turns, placement of
// large and offset tiles, parallax and repeat, opacity, animation frames,
// autoscroll and callbacks, which cells are drawn, and hostile data. Drawing
// runs headless on a software screen and onto images.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/memory.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "image_fixtures.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"

namespace Halvex {
namespace {

constexpr uint32_t kA = 0xff0000ff, kB = 0x00ff00ff, kC = 0x0000ffff, kD = 0xffffffff;
constexpr uint32_t kE = 0x808000ff, kF = 0x008080ff, kClear = 0x00000000, kBlack = 0x000000ff;

class TileDrawTest : public ::testing::Test {
 protected:
  TileDrawTest() : kit(16, 16) {}
  ~TileDrawTest() override {
    engines()->close(0);
    images()->close(0);
  }

  ImageMgr* images() { return kit.main()->getImageMgr(); }
  TileEngineMgr* engines() { return kit.main()->getTileEngineMgr(); }

  int image(const char* name, int width, int height, const std::vector<uint32_t>& pixels) {
    const int id = images()->create(name, 10);
    images()->get(id)->attachSurface(testing::makeRgbaSurface(width, height, pixels), true);
    return id;
  }
  // A tile holding a new image of those pixels.
  int tile(const char* name, int width, int height, const std::vector<uint32_t>& pixels) {
    TileMgr* tiles = kit.main()->getTileMgr();
    const int id = tiles->create(name, 10);
    tiles->get(id)->setImage(image(name, width, height, pixels));
    return id;
  }
  // The standard sheet: 4x2 pixels, two 2x2 tiles: "ab/cd" and "ef/ef".
  TileSet* sheet(int32_t firstGid = 1) {
    auto* set = new TileSet;
    set->globalId = firstGid;
    set->kind = TSK_TILESET;
    set->tileWidth = set->tileHeight = 2;
    set->resources[0] = tile("sheet", 4, 2, {kA, kB, kE, kF, kC, kD, kE, kF});
    return set;
  }
  static LayerTile* tiles(int width, int height, int cell, std::initializer_list<uint32_t> cells) {
    auto* layer = new LayerTile;
    layer->flags = LF_RENDER | LF_UPDATE;
    layer->parallaxX = layer->parallaxY = 1.0f;
    layer->cellWidth = layer->cellHeight = cell;
    layer->mapWidth = width;
    layer->mapHeight = height;
    layer->cells.assign(cells.begin(), cells.end());
    return layer;
  }
  TileEngine* engine(std::initializer_list<Layer*> layers, std::initializer_list<TileSet*> sets) {
    const std::string name = "level" + std::to_string(++made);
    TileEngine* e = engines()->get(engines()->create(String(name.c_str()), 4));
    int slot = 0;
    for (Layer* layer : layers) e->setLayer(++slot, layer);
    for (TileSet* set : sets) e->addTileSet(set);
    return e;
  }
  uint32_t pixel(int imageId, int x, int y) {
    return testing::surfacePixel(images()->get(imageId)->getSurface(), x, y);
  }
  uint32_t onScreen(int x, int y) { return testing::screenPixel(kit.renderer(), x, y); }
  // The pixels of a rectangle of an image, row by row.
  std::vector<uint32_t> pixels(int imageId, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) out.push_back(pixel(imageId, i, j));
    return out;
  }
  std::vector<uint32_t> screenPixels(int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) out.push_back(onScreen(i, j));
    return out;
  }

  testing::ScreenSession kit;
  int made = 0;
};

// Channels within `tolerance` of each other.
::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xff);
    const int e = static_cast<int>((expected >> shift) & 0xff);
    if (std::abs(a - e) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "%#010x is not %#010x", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(TileDrawTest, FlipsAndTurnsOnImagesAndScreens) {
  struct Case {
    uint32_t bits;
    std::vector<uint32_t> shown;  // the 2x2 tile "ab/cd" as drawn, row by row
  };
  const Case cases[] = {
      {0, {kA, kB, kC, kD}},
      {TF_FLIP_HORIZONTAL, {kB, kA, kD, kC}},
      {TF_FLIP_VERTICAL, {kC, kD, kA, kB}},
      {TF_FLIP_HORIZONTAL | TF_FLIP_VERTICAL, {kD, kC, kB, kA}},
      {TF_FLIP_DIAGONAL, {kA, kC, kB, kD}},
      {TF_FLIP_DIAGONAL | TF_FLIP_HORIZONTAL, {kC, kA, kD, kB}},  // a quarter turn clockwise
      {TF_FLIP_DIAGONAL | TF_FLIP_VERTICAL, {kB, kD, kA, kC}},    // a quarter turn back
      {TF_FLIP_DIAGONAL | TF_FLIP_HORIZONTAL | TF_FLIP_VERTICAL, {kD, kB, kC, kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TileEngine* e = engine({tiles(1, 1, 2, {1u | c.bits})}, {sheet()});
    const int rendered = e->renderToImage("flipped");
    ASSERT_GT(rendered, 0);
    EXPECT_EQ(pixels(rendered, 0, 0, 2, 2), c.shown);
    images()->close(rendered);

    kit.clearScreen();
    ASSERT_TRUE(e->setViewport(0, 0, 2, 2));
    ASSERT_EQ(e->draw(0, 3.0f, 5.0f), 0);
    EXPECT_EQ(screenPixels(3, 5, 2, 2), c.shown);
    engines()->close(0);
  }
}

TEST_F(TileDrawTest, LargeTilesSitOnTheirCellsBottomLeftAndMoveByTheSetOffset) {
  // A 4x4 tile on 2x2 cells reaches up and right of its cell; the set's
  // offset moves it by (1, -1).
  std::vector<uint32_t> big(16);
  for (int i = 0; i < 16; ++i) big[static_cast<size_t>(i)] = 0x10000000u * static_cast<uint32_t>(i) | 0xff;
  auto* set = new TileSet;
  set->globalId = 1;
  set->tileWidth = set->tileHeight = 4;
  set->tileOffsetX = 1;
  set->tileOffsetY = -1;
  set->resources[0] = tile("big", 4, 4, big);
  TileEngine* e = engine({tiles(3, 3, 2, {0, 0, 0, 0, 0, 0, 1, 0, 0})}, {set});
  const int rendered = e->renderToImage("big");
  ASSERT_GT(rendered, 0);
  // Cell (0, 2) spans y 4..5; the tile's bottom row lands on y 5 - 1 = 4 and
  // its left column on x 1.
  EXPECT_EQ(pixel(rendered, 1, 4), big[12]);
  EXPECT_EQ(pixel(rendered, 4, 1), big[3]);
  EXPECT_EQ(pixel(rendered, 0, 4), kClear);
  EXPECT_EQ(pixel(rendered, 1, 5), kClear);
  EXPECT_EQ(pixel(rendered, 1, 0), kClear);

  // Drawn through a viewport that ends left of the cell the tile still shows:
  // cells whose tiles reach into the viewport are drawn.
  ASSERT_TRUE(e->setViewport(3, 0, 3, 6));
  kit.clearScreen();
  ASSERT_EQ(e->draw(0), 0);
  EXPECT_EQ(e->getDrawCount(), 1);
  EXPECT_EQ(onScreen(0, 1), big[2]);  // level (3, 1)
}

TEST_F(TileDrawTest, TileObjectsAreScaledFlippedAndTurnedAboutTheirCorner) {
  // The tile "ab/cd" as 4x4 objects standing on (2, 6); 2x2 blocks of each
  // pixel, sampled at their centres.
  struct Case {
    uint32_t bits;
    float rotation;
    std::vector<std::pair<SDL_Point, uint32_t>> shown;
  };
  const Case cases[] = {
      {0, 0.0f, {{{3, 3}, kA}, {{5, 3}, kB}, {{3, 5}, kC}, {{5, 5}, kD}, {{3, 7}, kClear}}},
      {TF_FLIP_HORIZONTAL, 0.0f, {{{3, 3}, kB}, {{5, 3}, kA}, {{3, 5}, kD}, {{5, 5}, kC}}},
      // A quarter turn clockwise about the bottom-left corner: below it now.
      {0, 90.0f, {{{5, 7}, kA}, {{5, 9}, kB}, {{3, 7}, kC}, {{3, 9}, kD}, {{3, 3}, kClear}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation + static_cast<float>(c.bits >> 28));
    auto* objects = new LayerObject;
    objects->flags = LF_RENDER;
    objects->parallaxX = objects->parallaxY = 1.0f;
    auto* object = new MapObject;
    object->shape = OS_TILE;
    object->gid = 1u | c.bits;
    object->x = 2.0f;
    object->y = 6.0f;
    object->width = object->height = 4.0f;
    object->rotation = c.rotation;
    objects->objects.push_back(object);
    TileEngine* e = engine({tiles(6, 6, 2, std::initializer_list<uint32_t>{}), objects}, {sheet()});
    static_cast<LayerTile*>(e->getLayer(1))->cells.assign(36, 0);
    const int without = e->renderToImage("without");
    const int with = e->renderToImage("with", true);
    ASSERT_GT(with, 0);
    kit.clearScreen();
    ASSERT_TRUE(e->setViewport(0, 0, 12, 12));
    ASSERT_EQ(e->draw(0), 0);
    for (const auto& [at, colour] : c.shown) {
      EXPECT_EQ(pixel(with, at.x, at.y), colour) << at.x << "," << at.y;
      EXPECT_EQ(pixel(without, at.x, at.y), kClear);
      EXPECT_EQ(onScreen(at.x, at.y), colour == kClear ? kBlack : colour) << at.x << "," << at.y;
    }
    engines()->close(0);
    images()->close(0);
  }
}

TEST_F(TileDrawTest, ParallaxRepeatAndOffsetsPlaceLayers) {
  // One 4x1 strip of cells "t0 t1 0 0" of 2 px; viewport 8x2 at level x = 4.
  auto* plain = tiles(4, 1, 2, {1, 2, 0, 0});
  auto* half = tiles(4, 1, 2, {1, 2, 0, 0});
  half->parallaxX = 0.5f;  // moves 2 px for the camera's 4
  auto* fixed = tiles(4, 1, 2, {1, 2, 0, 0});
  fixed->parallaxX = fixed->parallaxY = 0.0f;
  fixed->x = 1.0f;  // fixed on the target, moved by its offset
  auto* repeated = tiles(4, 1, 2, {1, 2, 0, 0});
  repeated->flags |= LF_REPEAT_X;
  struct Case {
    Layer* layer;
    std::vector<uint32_t> row;  // the viewport's top row, 8 pixels
  };
  const uint32_t k = kBlack;
  const Case cases[] = {
      {plain, {k, k, k, k, k, k, k, k}},
      {half, {kE, kF, k, k, k, k, k, k}},
      {fixed, {k, kA, kB, kE, kF, k, k, k}},
      {repeated, {k, k, k, k, kA, kB, kE, kF}},
  };
  TileEngine* e = engine({}, {sheet()});
  ASSERT_TRUE(e->setViewport(4, 0, 8, 2));
  for (const Case& c : cases) {
    e->setLayer(1, c.layer);
    kit.clearScreen();
    ASSERT_EQ(e->draw(0), 0);
    EXPECT_EQ(screenPixels(0, 0, 8, 1), c.row);
    e->setLayer(1, nullptr);
  }

  // An image layer repeated both ways fills the viewport from its offset.
  auto* picture = new LayerImage;
  picture->flags = LF_RENDER | LF_REPEAT_X | LF_REPEAT_Y;
  picture->parallaxX = picture->parallaxY = 1.0f;
  picture->image = image("picture", 3, 1, {kA, kB, kC});
  picture->x = 5.0f;
  picture->y = 1.0f;
  e->setLayer(1, picture);
  kit.clearScreen();
  ASSERT_EQ(e->draw(0), 0);
  // Level x 4..11 starts one pixel before the picture's copy at 5.
  EXPECT_EQ(screenPixels(0, 0, 8, 1), (std::vector<uint32_t>{kC, kA, kB, kC, kA, kB, kC, kA}));
  EXPECT_EQ(screenPixels(0, 1, 8, 1), screenPixels(0, 0, 8, 1));
}

TEST_F(TileDrawTest, WholeLevelPicturesMakeRoomForEveryLayersOffset) {
  // A 4x4 px level; a layer moved right and up, and a hidden object layer
  // moved left and down: the picture grows by 3 right, 2 up, 4 left, 7 down.
  auto* moved = tiles(2, 2, 2, {1, 0, 0, 0});
  moved->x = 3.0f;
  moved->y = -2.0f;
  auto* hidden = new LayerObject;
  hidden->x = -4.0f;
  hidden->y = 7.0f;
  TileEngine* e = engine({moved, hidden}, {sheet()});
  const int rendered = e->renderToImage("grown");
  ASSERT_GT(rendered, 0);
  EXPECT_EQ(images()->get(rendered)->getWidth(), 4 + 3 + 4);
  EXPECT_EQ(images()->get(rendered)->getHeight(), 4 + 2 + 7);
  // The level's corner sits at (4, 2); the layer's first cell at (7, 0).
  EXPECT_EQ(pixels(rendered, 7, 0, 2, 2), (std::vector<uint32_t>{kA, kB, kC, kD}));
  EXPECT_EQ(pixel(rendered, 6, 0), kClear);
}

TEST_F(TileDrawTest, OpacityBlendsOverTheBackgroundAndLeavesTexturesAsTheyWere) {
  auto* layer = tiles(1, 1, 2, {1});
  layer->alpha = 128;
  TileSet* set = sheet();
  TileEngine* e = engine({layer}, {set});
  e->setBackgroundColor(0x0000ffffu);
  ASSERT_TRUE(e->setViewport(0, 0, 2, 2));
  kit.clearScreen();
  ASSERT_EQ(e->draw(0), 0);
  // Red at 128/255 over blue.
  EXPECT_TRUE(near(onScreen(0, 0), 0x80007fff, 1));
  const int rendered = e->renderToImage("faded");
  EXPECT_TRUE(near(pixel(rendered, 0, 0), 0x80007fff, 1));

  // Over nothing, a faded tile keeps its colour and takes the layer's alpha.
  e->setBackgroundColor(0);
  const int bare = e->renderToImage("bare");
  EXPECT_TRUE(near(pixel(bare, 0, 0), 0xff000080, 1));

  // The sheet's texture drew at the layer's alpha only during the draw.
  Image* sheetImage =
      images()->get(kit.main()->getTileMgr()->get(set->resources[0])->getImage());
  kit.clearScreen();
  const SDL_FRect first{0, 0, 2, 2};
  ASSERT_EQ(sheetImage->render(0, &first, &first), 0);
  EXPECT_EQ(onScreen(0, 0), kA);
}

TEST_F(TileDrawTest, AnimatedTilesShowTheirFrameAfterUpdates) {
  TileSet* set = sheet();
  TileAnimation& animation = set->animations[0];
  animation.frames = {1, 0};  // tile 0 shows tile 1 for 125 ms, then itself for 250 ms
  animation.durations = {125, 250};
  TileEngine* e = engine({tiles(1, 1, 2, {1})}, {set});
  struct Step {
    double seconds;
    int32_t frame;
    int32_t elapsedMs;
    uint32_t shown;
  };
  const Step steps[] = {
      {0.0, 0, 0, kE},       // nothing happens for no time
      {0.0625, 0, 62, kE},   // half a millisecond waits
      {0.0625, 0, 125, kE},  // a frame is shown through its whole duration
      {0.001, 1, 1, kA},     // and gives way once more time has passed
      {0.125, 1, 126, kA},
      {0.25, 1, 1, kA},      // through frame 0 and back
      {0.5, 1, 126, kA},
      {3.75, 1, 126, kA},    // ten whole cycles
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.seconds);
    e->update(s.seconds);
    EXPECT_EQ(animation.current, s.frame);
    EXPECT_EQ(animation.elapsedMs, s.elapsedMs);
    const int rendered = e->renderToImage("frame");
    EXPECT_EQ(pixel(rendered, 0, 0), s.shown);
    images()->close(rendered);
  }
  // Frames of 1/60 s add up without losing their fractions: six reach 99 ms.
  animation.durations = {99, 50};
  animation.current = 0;
  animation.elapsedMs = 0;
  for (int i = 0; i < 6; ++i) e->update(1.0 / 60.0);
  EXPECT_EQ(animation.current, 1);
  // Durations that add up to nothing, or hostile states, stay in bounds.
  animation.durations = {0, -5};
  e->update(1.0);
  EXPECT_EQ(animation.current, 1);
  animation.durations = {100};
  animation.current = 7;
  e->update(0.01);
  EXPECT_EQ(animation.current, 0);
  EXPECT_EQ(animation.elapsedMs, 10);
  animation.elapsedMs = 1 << 30;
  e->update(0.01);
  EXPECT_EQ(animation.current, 0);
  EXPECT_LT(animation.elapsedMs, 100);
  // A thousand updates of a tenth of a millisecond are 100 ms, not a hair less.
  animation.durations = {100, 100};
  animation.current = 0;
  animation.elapsedMs = 0;
  for (int i = 0; i < 1000; ++i) e->update(0.0001);
  EXPECT_EQ(animation.current, 0);
  EXPECT_EQ(animation.elapsedMs, 100);
}

// A level's transparent colour clears the pixels of exactly that colour: a
// palette without it keeps every pixel, however near its colours come.
TEST_F(TileDrawTest, ATransparentColourClearsOnlyPixelsOfExactlyThatColour) {
  const std::string folder = testing::scratchPath("tile_trans");
  std::filesystem::create_directories(folder);
  const struct {
    const char* what;
    testing::PngSpec png;
    std::vector<uint32_t> shown;
  } cases[] = {
      {"palette without the colour",
       {2, 1, 3, 8, {0, 1}, {{255, 0, 0}, {250, 0, 250}}},
       {0xff0000ff, 0xfa00faff}},
      {"palette with the colour",
       {2, 1, 3, 8, {0, 1}, {{255, 0, 0}, {255, 0, 255}}},
       {0xff0000ff, kClear}},
      {"RGB", {2, 1, 2, 8, {255, 0, 255, 254, 0, 255}}, {kClear, 0xfe00ffff}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Bytes bytes = testing::writePng(c.png);
    std::ofstream(folder + "/pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder + "/level.tmx")
        << R"(<map orientation="orthogonal" width="1" height="1" tilewidth="2" tileheight="1">)"
        << R"(<imagelayer><image source="pic.png" trans="ff00ff"/></imagelayer></map>)";
    const int id = engines()->load(String((folder + "/level.tmx").c_str()));
    ASSERT_GT(id, 0);
    const int picture = engines()->get(id)->renderToImage("whole");
    EXPECT_EQ(pixels(picture, 0, 0, 2, 1), c.shown);
    images()->close(picture);
    engines()->close(id);
  }
  std::filesystem::remove_all(folder);
}

// A layer with LF_CELLGRID shows lines along its cells' left and top edges
// over its tiles, in the engine's grid colour, on images and screens alike.
TEST_F(TileDrawTest, CellGridsLineEveryCell) {
  constexpr uint32_t kRed = 0xff0000ff;
  LayerTile* layer = tiles(2, 1, 2, {1, 2});
  TileEngine* e = engine({layer}, {sheet()});
  e->setCellGridColor(kRed);
  ASSERT_TRUE(e->setViewport(0, 0, 4, 2));
  const std::vector<uint32_t> plain = {kA, kB, kE, kF, kC, kD, kE, kF};
  const std::vector<uint32_t> lined = {kRed, kRed, kRed, kRed, kRed, kD, kRed, kF};
  for (bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "grid" : "no grid");
    layer->flags = LF_RENDER | (grid ? LF_CELLGRID : 0u);
    const int picture = e->renderToImage("grid");
    EXPECT_EQ(pixels(picture, 0, 0, 4, 2), grid ? lined : plain);
    images()->close(picture);
    kit.clearScreen();
    ASSERT_EQ(e->draw(0), 0);
    EXPECT_EQ(screenPixels(0, 0, 4, 2), grid ? lined : plain);
  }
}

// Where tiles overlap, the render order decides which shows: 2x2 tiles on
// cells of 1 pixel, cell (0, 0) holding "ab/cd" and (1, 0) "ef/ef".
TEST_F(TileDrawTest, TheRenderOrderDecidesWhichOverlappingTileShows) {
  TileEngine* e = engine({tiles(2, 2, 1, {1, 2, 2, 1})}, {sheet()});
  const struct {
    int order;
    std::vector<uint32_t> shown;  // the 2x2 level, row by row
  } cases[] = {
      // Each cell's tile reaches one pixel up and one to the right.
      {RO_RIGHT_DOWN, {kE, kA, kE, kC}},
      {RO_RIGHT_UP, {kC, kE, kE, kC}},
      {RO_LEFT_DOWN, {kE, kF, kE, kF}},
      {RO_LEFT_UP, {kC, kD, kE, kF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    ASSERT_TRUE(e->setRenderOrder(c.order));
    const int picture = e->renderToImage("order");
    EXPECT_EQ(pixels(picture, 0, 0, 2, 2), c.shown);
    images()->close(picture);
  }
  EXPECT_FALSE(e->setRenderOrder(4));
  EXPECT_EQ(e->getRenderOrder(), RO_LEFT_UP);
}

// A tint multiplies each colour channel, on images and screens alike.
TEST_F(TileDrawTest, ATintMultipliesTheLayersColours) {
  LayerTile* layer = tiles(1, 1, 2, {1});
  TileEngine* e = engine({layer}, {sheet()});
  ASSERT_TRUE(e->setViewport(0, 0, 2, 2));
  const struct {
    uint32_t tint;
    uint32_t image, screen;  // what kD (white) shows, on an image and over black
  } cases[] = {
      {0xFFFFFFFF, kD, kD},
      {0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
      {0x00FF00FF, 0x00FF00FF, 0x00FF00FF},
      // The tint's alpha scales its colour and fades the layer.
      {0xFF000080, 0x80000080, 0x400000FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tint);
    layer->tint = c.tint;
    const int picture = e->renderToImage("tinted");
    EXPECT_TRUE(near(pixel(picture, 1, 1), c.image, 1));
    images()->close(picture);
    kit.clearScreen();
    ASSERT_EQ(e->draw(0), 0);
    EXPECT_TRUE(near(onScreen(1, 1), c.screen, 1));
  }
}

// A tile object's position names the point of its picture its tile set's
// alignment says: by default the bottom-left corner.
TEST_F(TileDrawTest, TileObjectsAlignAsTheirTileSetSays) {
  TileSet* set = sheet();
  auto* objects = new LayerObject;
  objects->flags = LF_RENDER;
  auto* object = new MapObject;
  object->shape = OS_TILE;
  object->gid = 1;
  object->x = 2;
  object->y = 2;
  object->width = object->height = 2;
  objects->objects.push_back(object);
  TileEngine* e = engine({tiles(3, 3, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0}), objects}, {set});
  const struct {
    int32_t alignment;
    int x, y;  // where the tile's top-left corner lands
  } cases[] = {
      {TOA_UNSPECIFIED, 2, 0}, {TOA_BOTTOM_LEFT, 2, 0}, {TOA_TOP_LEFT, 2, 2},
      {TOA_CENTER, 1, 1},      {TOA_BOTTOM_RIGHT, 0, 0}, {TOA_TOP, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    set->objectAlignment = c.alignment;
    const int picture = e->renderToImage("aligned", true);
    EXPECT_EQ(pixels(picture, c.x, c.y, 2, 2), (std::vector<uint32_t>{kA, kB, kC, kD}));
    images()->close(picture);
  }
}

TEST_F(TileDrawTest, CollectionTilesShowTheirOwnPicturesAndFrames) {
  auto* collection = new TileSet;
  collection->globalId = 3;
  collection->kind = TSK_COLLECTION;
  collection->resources[0] = tile("square", 2, 2, {kE, kE, kE, kE});
  collection->resources[5] = tile("strip", 3, 1, {kA, kB, kC});
  TileEngine* e = engine({tiles(3, 1, 2, {3, 0, 8})}, {collection});
  int rendered = e->renderToImage("own");
  EXPECT_EQ(pixels(rendered, 0, 0, 6, 2),
            (std::vector<uint32_t>{kE, kE, kClear, kClear, kClear, kClear,  //
                                   kE, kE, kClear, kClear, kA, kB}));
  images()->close(rendered);
  // Tile 0 animated: it shows the strip, on its cell's bottom row and
  // reaching into the next cell.
  collection->animations[0].frames = {5, 0};
  collection->animations[0].durations = {10, 10};
  rendered = e->renderToImage("animated");
  EXPECT_EQ(pixels(rendered, 0, 0, 6, 2),
            (std::vector<uint32_t>{kClear, kClear, kClear, kClear, kClear, kClear,  //
                                   kA, kB, kC, kClear, kA, kB}));
  images()->close(rendered);
  e->update(0.011);  // past the strip's 10 ms
  rendered = e->renderToImage("back");
  EXPECT_EQ(pixel(rendered, 0, 0), kE);
}

struct CallbackLog {
  int updates = 0;
  int renders = 0;
  TileEngine* engine = nullptr;
};

TEST_F(TileDrawTest, AutoscrollMovesUpdatedLayersAndCallbacksFollow) {
  CallbackLog log;
  auto makeLayer = [&](uint32_t flags) {
    LayerTile* layer = tiles(4, 1, 2, {1, 1, 1, 1});
    layer->flags = flags;
    layer->speedX = 10.0f;
    layer->speedY = -4.0f;
    layer->update = [](Layer&, void* data) { ++static_cast<CallbackLog*>(data)->updates; };
    layer->callbackData = &log;
    return layer;
  };
  LayerTile* moving = makeLayer(LF_RENDER | LF_UPDATE | LF_AUTOSCROLL);
  LayerTile* paused = makeLayer(LF_RENDER | LF_UPDATE | LF_AUTOSCROLL | LF_PAUSED);
  LayerTile* idle = makeLayer(LF_RENDER | LF_AUTOSCROLL);  // not updated
  LayerTile* wrapping = makeLayer(LF_UPDATE | LF_AUTOSCROLL | LF_REPEAT_X);
  LayerTile* stopped = makeLayer(LF_UPDATE | LF_AUTOSCROLL);
  stopped->maxOffsetX = 3;
  TileEngine* e = engine({moving, paused, idle, wrapping}, {sheet()});
  e->update(0.5);
  EXPECT_FLOAT_EQ(moving->scrollX, 5.0f);
  EXPECT_FLOAT_EQ(moving->scrollY, -2.0f);
  EXPECT_EQ(paused->scrollX, 0.0f);
  EXPECT_EQ(idle->scrollX, 0.0f);
  EXPECT_EQ(log.updates, 2);  // the moving and the wrapping layer
  e->update(0.5);
  EXPECT_FLOAT_EQ(moving->scrollX, 10.0f);
  EXPECT_FLOAT_EQ(wrapping->scrollX, 2.0f);  // the 8 px strip came round once
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) e->update(bad);
  EXPECT_FLOAT_EQ(moving->scrollX, 10.0f);
  EXPECT_EQ(log.updates, 4);

  e->setLayer(4, stopped);
  e->update(1.0);
  EXPECT_FLOAT_EQ(stopped->scrollX, 3.0f);

  // The scrolled layer is drawn where it moved to.
  moving->scrollY = 0.0f;
  moving->scrollX = 2.0f;
  e->setLayer(2, nullptr);
  e->setLayer(3, nullptr);
  e->setLayer(4, nullptr);
  ASSERT_TRUE(e->setViewport(0, 0, 4, 2));
  kit.clearScreen();
  ASSERT_EQ(e->draw(0), 0);
  EXPECT_EQ(screenPixels(0, 0, 4, 1), (std::vector<uint32_t>{kBlack, kBlack, kA, kB}));
}

TEST_F(TileDrawTest, RenderCallbacksMayEmptyTheirSlot) {
  CallbackLog log;
  auto* first = tiles(1, 1, 2, {1});
  first->render = [](Layer&, void* data) {
    auto* l = static_cast<CallbackLog*>(data);
    ++l->renders;
    l->engine->setLayer(1, nullptr);  // destroys the layer being drawn
  };
  first->callbackData = &log;
  auto* second = tiles(1, 1, 2, {2});
  TileEngine* e = engine({first, second}, {sheet()});
  log.engine = e;
  ASSERT_TRUE(e->setViewport(0, 0, 2, 2));
  ASSERT_EQ(e->draw(0), 0);
  EXPECT_EQ(log.renders, 1);
  EXPECT_EQ(e->getLayer(1), nullptr);
  EXPECT_EQ(onScreen(0, 0), kE);  // the second layer drew after it
}

TEST_F(TileDrawTest, OnlyCellsReachingIntoTheViewportAreDrawn) {
  // 1000 x 1000 cells of 2 px, every one a tile.
  auto* big = new LayerTile;
  big->flags = LF_RENDER;
  big->parallaxX = big->parallaxY = 1.0f;
  big->cellWidth = big->cellHeight = 2;
  big->mapWidth = big->mapHeight = 1000;
  big->cells.assign(1000u * 1000u, 1);
  TileEngine* e = engine({big}, {sheet()});
  struct Case {
    int x, y, w, h;
    uint32_t flags;
    int cells;
  };
  const Case cases[] = {
      {3, 5, 10, 6, LF_RENDER, 6 * 4},   // columns 1..6, rows 2..5
      {0, 0, 16, 16, LF_RENDER, 8 * 8},
      {1990, 0, 16, 4, LF_RENDER, 5 * 2},  // the map ends at 2000
      {1990, 0, 16, 4, LF_RENDER | LF_REPEAT_X, 8 * 2},
      {-100, -100, 16, 16, LF_RENDER, 0},
      {-7, -100, 16, 16, LF_RENDER | LF_REPEAT_X | LF_REPEAT_Y, 9 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    big->flags = c.flags;
    ASSERT_TRUE(e->setViewport(c.x, c.y, c.w, c.h));
    ASSERT_EQ(e->draw(0), 0);
    EXPECT_EQ(e->getDrawCount(), c.cells);
  }
  // A viewport larger than the screen draws what the screen shows.
  ASSERT_TRUE(e->setViewport(0, 0, 4000, 4000));
  ASSERT_EQ(e->draw(0), 0);
  EXPECT_EQ(e->getDrawCount(), 8 * 8);
}

TEST_F(TileDrawTest, FramesAfterTheFirstAllocateNothingInTheKit) {
  TileSet* set = sheet();
  set->animations[1].frames = {0, 1};
  set->animations[1].durations = {10, 10};
  auto* collection = new TileSet;
  collection->globalId = 3;
  collection->kind = TSK_COLLECTION;
  collection->resources[0] = tile("one", 2, 2, {kE, kE, kE, kE});
  collection->resources[5] = tile("two", 3, 1, {kF, kF, kF});
  auto* layer = new LayerTile;
  layer->flags = LF_RENDER | LF_UPDATE | LF_REPEAT_X;
  layer->parallaxX = layer->parallaxY = 1.0f;
  layer->cellWidth = layer->cellHeight = 2;
  layer->mapWidth = layer->mapHeight = 64;
  for (int i = 0; i < 64 * 64; ++i) layer->cells.push_back(i % 3 == 0 ? 1u : i % 3 == 1 ? 2u : 8u);
  auto* picture = new LayerImage;
  picture->flags = LF_RENDER | LF_REPEAT_Y;
  picture->image = image("picture", 3, 1, {kA, kB, kC});
  TileEngine* e = engine({layer, picture}, {set, collection});
  ASSERT_EQ(e->draw(0), 0);
  const int level = memGetTrackingLevel();
  memSetTrackingLevel(2);
  const uint64_t objects = memGetCategoryStats(MC_OBJECT).allocations;
  const uint64_t containers = memGetCategoryStats(MC_CONTAINER).allocations;
  for (int frame = 0; frame < 10; ++frame) {
    e->update(0.004);
    ASSERT_TRUE(e->setViewport(frame * 3, frame, 16, 16));
    ASSERT_EQ(e->draw(0), 0);
  }
  const uint64_t objectsAfter = memGetCategoryStats(MC_OBJECT).allocations;
  const uint64_t containersAfter = memGetCategoryStats(MC_CONTAINER).allocations;
  memSetTrackingLevel(level);
  EXPECT_EQ(objectsAfter, objects);
  EXPECT_EQ(containersAfter, containers);
  EXPECT_GT(e->getDrawCount(), 64);
}

TEST_F(TileDrawTest, DrawingOntoAnImageKeepsWhatIsOutsideTheViewport) {
  TileEngine* e = engine({tiles(2, 1, 2, {1, 2})}, {sheet()});
  const int target = image("target", 6, 4, std::vector<uint32_t>(24, kD));
  ASSERT_EQ(images()->get(target)->createTexture(0), 0);
  ASSERT_TRUE(e->setViewport(0, 0, 4, 2));
  ASSERT_EQ(e->draw(target, 1.0f, 1.0f), 0);
  EXPECT_EQ(pixels(target, 0, 0, 6, 1), std::vector<uint32_t>(6, kD));
  EXPECT_EQ(pixels(target, 0, 1, 6, 1), (std::vector<uint32_t>{kD, kA, kB, kE, kF, kD}));
  EXPECT_EQ(pixels(target, 0, 2, 6, 1), (std::vector<uint32_t>{kD, kC, kD, kE, kF, kD}));
  EXPECT_EQ(pixels(target, 0, 3, 6, 1), std::vector<uint32_t>(6, kD));
  // Its texture follows: drawn on the screen it shows the new pixels.
  kit.clearScreen();
  ASSERT_EQ(images()->get(target)->render(0, nullptr, nullptr), 0);
  EXPECT_EQ(onScreen(1, 1), kA);
}

TEST_F(TileDrawTest, CodesAndHostileData) {
  TileEngine* e = engine({}, {});
  EXPECT_FALSE(e->setViewport(0, 0, 0, 5));
  EXPECT_FALSE(e->setViewport(0, 0, 5, -1));
  int x = -1, y = -1, w = -1, h = -1;
  e->getViewport(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 320, 200}));
  e->getViewport(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(e->draw(0x7000), -236);
  EXPECT_EQ(e->draw(0x04000077), -1782);
  EXPECT_EQ(e->draw(0x10000777), -1772);
  EXPECT_EQ(e->draw(0, NAN, 0.0f), -502);
  EXPECT_EQ(e->renderToImage("nothing"), -246);  // no size

  // Cells shorter than the map claims, gids beyond every set, a set without
  // graphics, layers far away: nothing drawn, nothing read out of bounds.
  auto* shortCells = tiles(100, 100, 2, {1, 2});
  auto* strangers = tiles(2, 1, 2, {0x0FFFFFFFu, 40});
  auto* far = tiles(2, 1, 2, {1, 1});
  far->x = 3.0e20f;
  far->flags |= LF_REPEAT_X;
  auto* huge = tiles(3, 1, 1 << 30, {1, 1, 1});
  auto* bare = new TileSet;
  bare->globalId = 40;
  e->setLayer(1, shortCells);
  e->setLayer(2, strangers);
  e->setLayer(3, far);
  e->setLayer(4, huge);
  e->addTileSet(sheet());
  e->addTileSet(bare);
  EXPECT_EQ(e->draw(0), 0);
  EXPECT_EQ(e->getDrawCount(), 0);
  // A name in use is the image manager's code.
  e->setLayer(1, tiles(1, 1, 2, {1}));
  e->setLayer(3, nullptr);
  e->setLayer(4, nullptr);
  const int first = e->renderToImage("thumb");
  ASSERT_GT(first, 0);
  EXPECT_EQ(e->renderToImage("thumb"), -246);
}

}  // namespace
}  // namespace Halvex
