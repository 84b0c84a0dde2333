// Loading hand-made levels: every data encoding gives the same cells, group
// layers pass their settings on, objects and templates keep what the file says,
// tile sets carry their geometry and animations, a level loads the same from a
// CDC archive as from disk, and JSON levels, tile sets and templates load as
// their TMX forms.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"
#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"
#include "xml/xml_mgr.h"
#include "level_bytes.h"
#include "level_description.h"

namespace Halvex {
namespace {

using testing::base64;
using testing::cellBytes;
using testing::compress;
using testing::contains;
using testing::KitSession;
using testing::zstd;

const std::string kLevels = TMX_LEVELS_DIR "/";

// The cells every layer of encodings.tmx and groups.tmx holds, flip bits kept.
const std::vector<uint32_t> kCells = {
    1, 2, 3, 4, 0x80000005u, 0x40000006u, 0x20000007u, 0, 8, 0xE0000001u, 2, 3,
};

// Reads a layer row by row, so cell (x, y) lands at index y * width + x. The infinite-map test
// builds its expected vectors on that layout: index 24 is row 2, column 4 of a 10-wide map.
std::vector<uint32_t> cellsOf(TileEngine& engine, int slot) {
  std::vector<uint32_t> cells;
  for (int y = 0; y < engine.getMapHeight(); ++y) {
    for (int x = 0; x < engine.getMapWidth(); ++x) cells.push_back(engine.getCell(slot, x, y));
  }
  return cells;
}

// Reads in binary, so gzip bytes and PNG data come back unchanged. A path that cannot be opened
// gives an empty string.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh scratch folder. SetUp makes it and TearDown removes it with all its
// files, so files one test writes never reach another.
class TmxLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(scratch_); }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  TileEngineMgr* engines() { return kit.main()->getTileEngineMgr(); }
  // Returns the loaded engine, or null when the manager's id is not positive. The failed
  // expectation prints the captured log, so a rejected fixture shows why, and callers follow with
  // ASSERT_NE to stop the test.
  TileEngine* load(const std::string& path) {
    const int id = engines()->load(String(path.c_str()));
    EXPECT_GT(id, 0) << kit.text();
    return id > 0 ? engines()->get(id) : nullptr;
  }
  // Nothing a level makes is left once every engine is closed.
  void expectNothingLeft() {
    // Closing with 0 closes every open engine. The four counts then check that the tiles, images
    // and XML documents the levels made went with them, so a test must close any image it opened
    // itself before calling this.
    engines()->close(0);
    EXPECT_EQ(engines()->getCount(), 0);
    EXPECT_EQ(kit.main()->getTileMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getXMLMgr()->getCount(), 0);
  }

  // Declared before scratch_, so the session is built first and torn down last.
  KitSession kit;
  std::string scratch_ = testing::scratchPath("tmx_load");
};

TEST_F(TmxLoadTest, EveryEncodingGivesTheSameCells) {
  TileEngine* engine = load(kLevels + "encodings.tmx");
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->getLayerSlots(), 5);
  // Each layer is named for the way its data is stored, and each must decode to the same twelve
  // cells.
  for (const char* name : {"csv", "base64", "zlib", "gzip", "elements"}) {
    SCOPED_TRACE(name);
    const int slot = engine->findLayer(name);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(cellsOf(*engine, slot), kCells);
    const auto* layer = static_cast<LayerTile*>(engine->getLayer(slot));
    EXPECT_EQ(layer->cellWidth, 8);
    // The layer reports its tile set as ready once the cells are bound to the 8-pixel sheet.
    EXPECT_EQ(layer->tileSetReady, 1);
  }
  // Reads outside the map give 0. Column 4 is past the right edge: a map 5 or more cells wide
  // would put the non-zero fifth cell of kCells there. Row -1 is above the top.
  EXPECT_EQ(engine->getCell(1, 4, 0), 0u);
  EXPECT_EQ(engine->getCell(1, 0, -1), 0u);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, AWholeFileGzipIsToldByItsBytesNotItsName) {
  // The whole level text is gzip'd and saved under a plain .tmx name, so only the gzip bytes at
  // its start can tell the loader to inflate it.
  const std::string text = readWhole(kLevels + "encodings.tmx");
  const std::string path = scratch_ + "/plain-name.tmx";
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  gzclose(out);
  // The level names its tile set and picture relative to itself, so both are copied next to the
  // gzip'd copy.
  std::filesystem::copy_file(kLevels + "sheet.tsx", scratch_ + "/sheet.tsx");
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  TileEngine* engine = load(path);
  ASSERT_NE(engine, nullptr);
  // Reading back the full cells of one layer is enough to show the inflated text was parsed.
  EXPECT_EQ(cellsOf(*engine, engine->findLayer("zlib")), kCells);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, SheetTileSetKeepsGeometryAnimationsAndProperties) {
  TileEngine* engine = load(kLevels + "encodings.tmx");
  ASSERT_NE(engine, nullptr);
  // Index 0 is the first set the level lists, starting at global id 1.
  TileSet* set = engine->getTileSet(0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->kind, TSK_TILESET);
  EXPECT_EQ(set->globalId, 1);
  // Eight tiles in 4 columns make 2 rows. The picture checked below is 32 wide, which is 4 columns
  // of 8 pixels.
  EXPECT_EQ(set->tiles, 8);
  EXPECT_EQ(set->columns, 4);
  EXPECT_EQ(set->tileWidth, 8);
  EXPECT_EQ(set->name, "sheet");
  EXPECT_EQ(set->file, "sheet.tsx");
  // A set read from its own .tsx keeps that file name and is marked as stored on disk. An embedded
  // set names the level instead, as the group test shows.
  EXPECT_EQ(set->storage, TSS_DISK);
  ASSERT_EQ(set->animations.count(1), 1u);
  // Animations are keyed by local tile id. Tile 1 here cycles frames 1 and 2, held for 100 and
  // 200.
  EXPECT_EQ(set->animations[1].frames, (Vector<int32_t>{1, 2}));
  EXPECT_EQ(set->animations[1].durations, (Vector<int32_t>{100, 200}));
  ASSERT_NE(findProperty(set->properties, "biome"), nullptr);
  // The one resource is a tile whose image is the whole sheet.
  Tile* tile = kit.main()->getTileMgr()->get(set->resources.at(0));
  ASSERT_NE(tile, nullptr);
  Image* image = kit.main()->getImageMgr()->get(tile->getImage());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getWidth(), 32);
  EXPECT_EQ(image->getHeight(), 16);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, GroupLayersPassOffsetOpacityParallaxAndVisibilityOn) {
  TileEngine* engine = load(kLevels + "groups.tmx");
  ASSERT_NE(engine, nullptr);
  // Rows follow slot order and hold the values each layer ends up with once the groups around it
  // have passed theirs on.
  struct Expected {
    const char* name;
    int type;
    float x, y, opacity, parallaxX, parallaxY;
    uint32_t flags;
  };
  const Expected expected[] = {
      {"top", LT_TILE, 1, 2, 0.5f, 2, 1, LF_UPDATE | LF_RENDER},
      {"a", LT_TILE, 11, 20, 0.25f, 0.5f, 2, LF_UPDATE | LF_RENDER},
      {"b", LT_IMAGE, 10, 25, 0.5f, 0.5f, 0.5f, LF_UPDATE | LF_REPEAT_X},
      {"c", LT_OBJECT, 10, 20, 0.5f, 0.5f, 2, LF_UPDATE | LF_RENDER},
      {"last", LT_TILE, 0, 0, 1, 1, 1, LF_UPDATE | LF_RENDER | LF_AUTOSCROLL},
  };
  // Group layers take no slot of their own: all five slots hold tile, image or object layers.
  ASSERT_EQ(engine->getLayerSlots(), 5);
  for (int slot = 1; slot <= 5; ++slot) {
    const Expected& want = expected[slot - 1];
    SCOPED_TRACE(want.name);
    Layer* layer = engine->getLayer(slot);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->name, want.name);
    EXPECT_EQ(layer->getType(), want.type);
    EXPECT_FLOAT_EQ(layer->x, want.x);
    EXPECT_FLOAT_EQ(layer->y, want.y);
    EXPECT_FLOAT_EQ(layer->opacity, want.opacity);
    // alpha is the opacity scaled to 0..255 and rounded. 0.5 gives 127.5, which lround takes to
    // 128; 0.25 gives 63.75, so 64.
    EXPECT_EQ(layer->alpha, std::lround(want.opacity * 255));
    EXPECT_FLOAT_EQ(layer->parallaxX, want.parallaxX);
    EXPECT_FLOAT_EQ(layer->parallaxY, want.parallaxY);
    // Layer b's flags lack LF_RENDER, so it still updates but is not drawn. Layer last adds
    // LF_AUTOSCROLL alongside the scroll speed checked next.
    EXPECT_EQ(layer->flags, want.flags);
  }
  EXPECT_FLOAT_EQ(engine->getLayer(5)->speedX, 12.5f);
  // Slot 2, layer a, sits inside groups yet decodes to the shared cells.
  EXPECT_EQ(cellsOf(*engine, 2), kCells);
  // The image layer's picture belongs to the engine and goes with it.
  const int image = static_cast<LayerImage*>(engine->getLayer(3))->image;
  ASSERT_NE(kit.main()->getImageMgr()->get(image), nullptr);
  EXPECT_EQ(kit.main()->getImageMgr()->get(image)->getWidth(), 16);
  // The embedded sheet's transparent colour (red) clears the red pixels of
  // its picture, and only those.
  Tile* sheet = kit.main()->getTileMgr()->get(engine->getTileSet(0)->resources.at(0));
  ASSERT_NE(sheet, nullptr);
  // Both pictures are converted to RGBA8888 so one packed 32-bit compare per pixel works. In that
  // packed format 0xFF0000FF is opaque red whatever the byte order.
  SDL_Surface* keyed = SDL_ConvertSurface(
      kit.main()->getImageMgr()->get(sheet->getImage())->getSurface(), SDL_PIXELFORMAT_RGBA8888);
  const std::string bytes = readWhole(kLevels + "tiles.png");
  // A second copy of the same file, loaded with no key, serves as the reference.
  const int plainId = kit.main()->getImageMgr()->loadFromMemory(bytes.data(), bytes.size(), "plain");
  SDL_Surface* plain = SDL_ConvertSurface(kit.main()->getImageMgr()->get(plainId)->getSurface(),
                                          SDL_PIXELFORMAT_RGBA8888);
  int reds = 0;
  for (int y = 0; y < plain->h; ++y) {
    for (int x = 0; x < plain->w; ++x) {
      const auto at = [y, x](SDL_Surface* s) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                  y * s->pitch + x * 4);
      };
      // Where the reference is red the keyed pixel must be all zero, alpha included. Every other
      // pixel must be unchanged.
      const bool red = at(plain) == 0xFF0000FFu;
      reds += red;
      EXPECT_EQ(at(keyed), red ? 0u : at(plain)) << x << "," << y;
    }
  }
  // Requires some red in the picture, so the loop above had something it could fail on.
  EXPECT_GT(reds, 0);
  SDL_DestroySurface(keyed);
  SDL_DestroySurface(plain);
  // This image belongs to the test and must be closed before expectNothingLeft counts images.
  kit.main()->getImageMgr()->close(plainId);
  // An embedded tile set names the level file it sits in.
  EXPECT_EQ(engine->getTileSet(0)->file, "groups.tmx");
  // Map properties and the background colour (#AARRGGBB becomes RGBA).
  ASSERT_EQ(engine->getProperties().size(), 2u);
  EXPECT_EQ(engine->getProperties()[1].type, "float");
  EXPECT_EQ(engine->getProperties()[1].value, "9.8");
  // Empties the captured log so the report printed next is all that gets searched.
  kit.clear();
  engine->info(-1);
  // The alpha byte comes last: red 11, green 22 and blue 33 lead, then alpha 80.
  EXPECT_TRUE(contains(kit.text(), "Background color: '0x11223380' (RGBA)")) << kit.text();
  expectNothingLeft();
}

TEST_F(TmxLoadTest, ObjectsKeepShapesPropertiesAndTemplates) {
  TileEngine* engine = load(kLevels + "objects.tmx");
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->getLayerSlots(), 1);
  auto* layer = static_cast<LayerObject*>(engine->getLayer(1));
  ASSERT_EQ(layer->getType(), LT_OBJECT);
  ASSERT_EQ(layer->objects.size(), 10u);
  struct Expected {
    int id;
    int shape;
    const char* name;
    float x, y, width, height;
    uint32_t gid;
    size_t points;
  };
  // Templates: rock.tx numbers the rock 4 in its own tile set, which the level
  // starts at 20; block.tx uses a tile set the level does not list, which is
  // added after the others (first global id 24).
  const Expected expected[] = {
      {1, OS_RECTANGLE, "door", 8, 16, 16, 8, 0, 0},
      {2, OS_ELLIPSE, "", 1, 2, 3, 4, 0, 0},
      {3, OS_POINT, "", 5, 6, 0, 0, 0, 0},
      {4, OS_POLYGON, "", 10, 10, 0, 0, 0, 3},
      {5, OS_POLYLINE, "", 2, 3, 0, 0, 0, 2},
      {6, OS_TILE, "", 0, 24, 12, 10, 0x80000000u | 20, 0},
      {7, OS_TEXT, "", 0, 0, 40, 10, 0, 0},
      {8, OS_TILE, "boulder", 40, 48, 20, 14, 23, 0},
      {9, OS_TILE, "rock", 1, 2, 20, 14, 23, 0},
      {10, OS_TILE, "block", 3, 4, 8, 8, 24 + 2, 0},
  };
  // Objects are compared by index in file order.
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& want = expected[i];
    const MapObject& object = *layer->objects[i];
    SCOPED_TRACE(want.id);
    EXPECT_EQ(object.id, want.id);
    EXPECT_EQ(object.shape, want.shape);
    EXPECT_EQ(object.name, want.name);
    EXPECT_FLOAT_EQ(object.x, want.x);
    EXPECT_FLOAT_EQ(object.y, want.y);
    EXPECT_FLOAT_EQ(object.width, want.width);
    EXPECT_FLOAT_EQ(object.height, want.height);
    EXPECT_EQ(object.gid, want.gid);
    EXPECT_EQ(object.points.size(), want.points);
  }
  // Beyond the table: the door's type, its rotation, and its second property, an int named count.
  const MapObject& door = *layer->objects[0];
  EXPECT_EQ(door.type, "exit");
  EXPECT_FLOAT_EQ(door.rotation, 45);
  ASSERT_EQ(door.properties.size(), 2u);
  EXPECT_EQ(door.properties[1].name, "count");
  EXPECT_EQ(door.properties[1].type, "int");
  // Object 5, the polyline, keeps the fractional y of its second point and its hidden state.
  EXPECT_FLOAT_EQ(layer->objects[4]->points[1].y, 4.5f);
  EXPECT_FALSE(layer->objects[4]->visible);
  EXPECT_EQ(layer->objects[6]->text, "Hello");
  // A template's properties, with the object's own laid over them.
  const MapObject& boulder = *layer->objects[7];
  EXPECT_EQ(boulder.type, "scenery");
  ASSERT_NE(findProperty(boulder.properties, "a"), nullptr);
  // Both objects come from templates, yet their b values differ, 5 and 2, so each object keeps its
  // own value rather than one shared copy.
  EXPECT_EQ(findProperty(boulder.properties, "a")->value, "1");
  EXPECT_EQ(findProperty(boulder.properties, "b")->value, "5");
  EXPECT_EQ(findProperty(layer->objects[8]->properties, "b")->value, "2");

  // The collection: one tile per image, sized by the largest, and its animation.
  ASSERT_EQ(engine->getTileSetCount(), 3);
  TileSet* things = engine->getTileSet(1);
  EXPECT_EQ(things->kind, TSK_COLLECTION);
  EXPECT_EQ(things->globalId, 20);
  EXPECT_EQ(things->tiles, 2);
  // The collection's cell size, 20 by 14, is the largest picture's, matching the 20-wide rock
  // image checked below.
  EXPECT_EQ(things->tileWidth, 20);
  EXPECT_EQ(things->tileHeight, 14);
  ASSERT_EQ(things->resources.size(), 2u);
  // A collection's resources are keyed by local tile id, so at(3) is the rock. 20 + 3 gives the
  // gid 23 shown by the rock objects.
  Tile* rock = kit.main()->getTileMgr()->get(things->resources.at(3));
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(kit.main()->getImageMgr()->get(rock->getImage())->getWidth(), 20);
  // Animation frames are local ids: tile 0, then tile 3.
  EXPECT_EQ(things->animations.at(3).frames, (Vector<int32_t>{0, 3}));
  // The set named only by a template is placed after the others at 24, so block's local tile 2
  // becomes gid 26.
  EXPECT_EQ(engine->getTileSet(2)->globalId, 24);
  EXPECT_EQ(engine->getTileSet(2)->name, "extra");
  expectNothingLeft();
}

TEST_F(TmxLoadTest, AnInfiniteMapBecomesTheBoxAroundItsChunks) {
  TileEngine* engine = load(kLevels + "infinite.tmx");
  ASSERT_NE(engine, nullptr);
  // Chunks reach from cell (-4, -2) to (6, 3): that box is the map, its
  // corner the origin.
  EXPECT_EQ(engine->getMapWidth(), 10);
  EXPECT_EQ(engine->getMapHeight(), 5);
  // Expected cells of the 10 by 5 box at index y * 10 + x. Box column 0 is map column -4, and box
  // row 0 is map row -2.
  std::vector<uint32_t> ground(50, 0), detail(50, 0);
  // Rows 0 and 1 hold tiles 1 to 4 in columns 0 to 3.
  for (int x = 0; x < 4; ++x) ground[x] = ground[10 + x] = static_cast<uint32_t>(x + 1);
  // Row 2 holds tiles 5 to 8 at columns 4 to 7, so indices 24 to 27.
  for (int x = 0; x < 4; ++x) ground[24 + x] = static_cast<uint32_t>(x + 5);
  // Row 3, column 4 keeps a flip bit with tile 1.
  ground[34] = 0x80000001u;
  ground[35] = 2;
  ground[36] = 3;
  ground[37] = 4;
  // Row 4, columns 8 and 9, are map cells (4, 2) and (5, 2), the last inside the box that ends
  // before (6, 3).
  detail[48] = 7;
  detail[49] = 8;
  EXPECT_EQ(cellsOf(*engine, engine->findLayer("ground")), ground);
  EXPECT_EQ(cellsOf(*engine, engine->findLayer("detail")), detail);
  // The detail layer keeps its own offset of 3. The origin move changes cell indices, not this
  // offset.
  EXPECT_FLOAT_EQ(engine->getLayer(engine->findLayer("detail"))->x, 3);
  // Objects keep their place against the cells: they move with the origin.
  Layer* marks = engine->getLayer(engine->findLayer("marks"));
  // The origin moved 4 cells right and 2 down, which at 8 pixels per cell is 32 and 16. The marks'
  // own offset of 1 below makes y 17.
  EXPECT_FLOAT_EQ(marks->x, 32);
  EXPECT_FLOAT_EQ(marks->y, 17);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, AnInfiniteMapPictureIsTheEditorsBoxOfWholeChunks) {
  TileEngine* engine = load(kLevels + "infinite.tmx");
  ASSERT_NE(engine, nullptr);
  // Chunks round out to 16 cells: (-16, -16) to (16, 16), 256 pixels square;
  // the detail layer's offset adds 3 on the right, the marks' 1 below. The
  // marks' move to the box's corner is no offset of theirs.
  const int picture = engine->renderToImage("whole");
  // The rendered picture is an image owned by the test and closed below.
  ASSERT_GT(picture, 0);
  Image* image = kit.main()->getImageMgr()->get(picture);
  // 32 cells of 8 pixels make 256. The detail layer's offset of 3 widens that to 259, and the
  // marks' offset of 1 makes it 257 high.
  EXPECT_EQ(image->getWidth(), 259);
  EXPECT_EQ(image->getHeight(), 257);
  // Cell (-4, -2), the box's corner, holds tile 1 and lies 12 and 14 cells in.
  int left = 0, top = 0;
  engine->getPictureOrigin(&left, &top);
  // Column -4 is 12 cells from -16, so 12 * 8 = 96. Row -2 is 14 cells from -16, so 14 * 8 = 112.
  EXPECT_EQ(left, 96);
  EXPECT_EQ(top, 112);
  const std::string sheetBytes = readWhole(kLevels + "tiles.png");
  const int sheet =
      kit.main()->getImageMgr()->loadFromMemory(sheetBytes.data(), sheetBytes.size(), "sheet");
  // Both surfaces are converted to ARGB8888 so pixels compare as raw 32-bit values.
  SDL_Surface* drawn = SDL_ConvertSurface(image->getSurface(), SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* tiles =
      SDL_ConvertSurface(kit.main()->getImageMgr()->get(sheet)->getSurface(), SDL_PIXELFORMAT_ARGB8888);
  // The 8 by 8 square at the picture origin must equal the sheet's top-left 8 by 8 pixels, where
  // tile 1 is drawn from.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t got = 0, want = 0;
      std::memcpy(&got, static_cast<uint8_t*>(drawn->pixels) + (112 + y) * drawn->pitch + (96 + x) * 4, 4);
      std::memcpy(&want, static_cast<uint8_t*>(tiles->pixels) + y * tiles->pitch + x * 4, 4);
      EXPECT_EQ(got, want) << x << "," << y;
    }
  }
  SDL_DestroySurface(drawn);
  SDL_DestroySurface(tiles);
  kit.main()->getImageMgr()->close(sheet);
  kit.main()->getImageMgr()->close(picture);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, APictureSeveralTileSetsNameIsDecodedOnce) {
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  // Shared tail of a sheet over tiles.png with 8-pixel cells, appended after each set's opening
  // attributes.
  const std::string sheet = R"(tilewidth="8" tileheight="8"><image source="tiles.png"/></tileset>)";
  // Four sets: a at 1 and b at 9 as sheets, c at 17 as a collection whose tile 0 names the same
  // file, and keyed at 18 with a transparent colour. The layer draws gid 2 (a's tile 1), 10 (b's
  // tile 1) and 17 (c's tile 0).
  std::ofstream(scratch_ + "/level.tmx")
      << R"(<map orientation="orthogonal" width="3" height="1" tilewidth="8" tileheight="8">)"
      << R"(<tileset firstgid="1" name="a" )" << sheet << R"(<tileset firstgid="9" name="b" )"
      << sheet << R"(<tileset firstgid="17" name="c"><tile id="0"><image source="tiles.png"/>)"
      << R"(</tile></tileset><tileset firstgid="18" name="keyed" tilewidth="8" tileheight="8">)"
      << R"(<image source="tiles.png" trans="ff00ff"/></tileset>)"
      << R"(<layer width="3" height="1"><data encoding="csv">2,10,17</data></layer></map>)";
  TileEngine* engine = load(scratch_ + "/level.tmx");
  ASSERT_NE(engine, nullptr);
  // One picture as it is, shared by three tile sets, and one keyed.
  EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 2);
  // c's resources are keyed by local id, so at(0) is its only tile.
  EXPECT_EQ(engine->getTileSet(0)->resources.at(0), engine->getTileSet(1)->resources.at(0));
  EXPECT_EQ(engine->getTileSet(0)->resources.at(0), engine->getTileSet(2)->resources.at(0));
  EXPECT_NE(engine->getTileSet(0)->resources.at(0), engine->getTileSet(3)->resources.at(0));
  // Each set still draws its own tiles from it.
  const int picture = engine->renderToImage("whole");
  SDL_Surface* drawn =
      SDL_ConvertSurface(kit.main()->getImageMgr()->get(picture)->getSurface(), SDL_PIXELFORMAT_ARGB8888);
  auto at = [&](int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<uint8_t*>(drawn->pixels) + y * drawn->pitch + x * 4, 4);
    return value;
  };
  // Cells 0 and 1 draw local tile 1 of a and of b, so the first two 8-pixel columns must match.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, y), at(8 + x, y));
  }
  SDL_DestroySurface(drawn);
  kit.main()->getImageMgr()->close(picture);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, ASheetThatGrewShowsEveryTileItsPictureHolds) {
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  // The tile set was written when its picture held 4 tiles; it holds 8 now.
  std::ofstream(scratch_ + "/old.tsx")
      << R"(<tileset name="old" tilewidth="8" tileheight="8" tilecount="4" columns="4">)"
      << R"(<image source="tiles.png"/></tileset>)";
  std::ofstream(scratch_ + "/new.tsx")
      << R"(<tileset name="new" tilewidth="8" tileheight="8" tilecount="8" columns="4">)"
      << R"(<image source="tiles.png"/></tileset>)";
  std::vector<std::vector<uint32_t>> pictures;
  // Each pass rewrites level.tmx to use one of the two sets. Gid 7 is local tile 6, past the old
  // set's declared count of 4.
  for (const char* set : {"old.tsx", "new.tsx"}) {
    std::ofstream(scratch_ + "/level.tmx")
        << R"(<map orientation="orthogonal" width="2" height="1" tilewidth="8" tileheight="8">)"
        << R"(<tileset firstgid="1" source=")" << set << R"("/>)"
        << R"(<layer width="2" height="1"><data encoding="csv">2,7</data></layer></map>)";
    TileEngine* engine = load(scratch_ + "/level.tmx");
    ASSERT_NE(engine, nullptr);
    // The cell keeps 7 even though the old set declares only 4 tiles.
    EXPECT_EQ(engine->getCell(1, 1, 0), 7u);
    const int picture = engine->renderToImage("whole");
    SDL_Surface* drawn = SDL_ConvertSurface(kit.main()->getImageMgr()->get(picture)->getSurface(),
                                            SDL_PIXELFORMAT_ARGB8888);
    const auto* first = static_cast<const uint32_t*>(drawn->pixels);
    // Copies the pixels out so they can be compared after the surface is destroyed.
    pictures.emplace_back(first, first + drawn->w * drawn->h);
    SDL_DestroySurface(drawn);
    kit.main()->getImageMgr()->close(picture);
    // Closes the engine so the next pass loads the rewritten level afresh.
    engines()->close(0);
  }
  // Equal pictures mean the old set drew tile 6 from its picture just as the new set did.
  EXPECT_EQ(pictures[0], pictures[1]);
  expectNothingLeft();
}

// Stores every fixture file the objects level needs in a new archive, under
// its path relative to the level.
int buildArchive(ArchiveMgr& archives, const std::string& path) {
  // A negative id means creation failed and is passed back as is.
  const int id = archives.create(String(path.c_str()), 64);
  if (id < 0) return id;
  ArchiveCDC* container = archives.get(static_cast<uint32_t>(id))->getContainer();
  for (const char* name : {"objects.tmx", "sheet.tsx", "things.tsx", "extra.tsx", "tiles.png",
                           "gem.png", "rock.png", "templates/rock.tx", "templates/block.tx"}) {
    // Names include the templates folder, so stored names keep the relative paths the level and
    // its tile sets use.
    std::string bytes = readWhole(kLevels + name);
    CDCBlock block;
    block.mode = CDC_COMPRESSED;
    // The block points into bytes, which lives only until the end of this pass, so store must take
    // the data now.
    block.data = reinterpret_cast<uint8_t*>(bytes.data());
    block.length = static_cast<uint32_t>(bytes.size());
    // Copies at most one byte less than the field, so a long name is cut to fit.
    std::strncpy(block.name, name, sizeof block.name - 1);
    std::strncpy(block.kind, "file", sizeof block.kind - 1);
    // Stops at the first failed store and reports -1, which the caller's check rejects.
    if (container->store(block) != 0) return -1;
  }
  return id;
}

TEST_F(TmxLoadTest, ALevelLoadsFromAnArchiveAsFromDisk) {
  ArchiveMgr* archives = kit.main()->getArchiveMgr();
  const int archive = buildArchive(*archives, scratch_ + "/levels.cdc");
  ASSERT_GT(archive, 0);
  const int id =
      engines()->loadFromArchive(static_cast<uint32_t>(archive), "objects.tmx", "archived");
  ASSERT_GT(id, 0) << kit.text();
  TileEngine* fromArchive = engines()->get(id);
  TileEngine* fromDisk = load(kLevels + "objects.tmx");
  // The same fixture loaded both ways must agree in tile set count, global ids, tile counts and
  // object gids.
  ASSERT_EQ(fromArchive->getTileSetCount(), fromDisk->getTileSetCount());
  for (int i = 0; i < fromDisk->getTileSetCount(); ++i) {
    const TileSet& a = *fromArchive->getTileSet(i);
    const TileSet& d = *fromDisk->getTileSet(i);
    EXPECT_EQ(a.globalId, d.globalId);
    EXPECT_EQ(a.tiles, d.tiles);
    // Every archived set is marked CDC and carries the archive's name.
    EXPECT_EQ(a.storage, TSS_CDC);
    EXPECT_EQ(a.archive, archives->get(static_cast<uint32_t>(archive))->getName());
  }
  const auto& a = static_cast<LayerObject*>(fromArchive->getLayer(1))->objects;
  const auto& d = static_cast<LayerObject*>(fromDisk->getLayer(1))->objects;
  ASSERT_EQ(a.size(), d.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->gid, d[i]->gid);
  kit.clear();
  fromArchive->info(0);
  // An archived set has an empty path, and its file is its name inside the archive.
  EXPECT_TRUE(contains(kit.text(), "Storage: CDC - Path: '' - File: 'sheet.tsx' - Archive: "))
      << kit.text();
  // A file the archive lacks is named in the warning.
  kit.clear();
  // A level name the archive lacks fails with TMX_FILE_UNREADABLE, and the warning quotes that
  // name twice.
  EXPECT_EQ(engines()->loadFromArchive(static_cast<uint32_t>(archive), "missing.tmx"),
            TMX_FILE_UNREADABLE);
  EXPECT_TRUE(contains(kit.text(),
                       "[TileEngineMgr] Warning: couldn't load level 'missing.tmx': "
                       "'missing.tmx' cannot be read.\n"))
      << kit.text();
  // An archive id that no create call returned gives TMX_NO_ARCHIVE.
  EXPECT_EQ(engines()->loadFromArchive(0x7777, "objects.tmx"), TMX_NO_ARCHIVE);
  // The archive is closed here, and both engines are closed by expectNothingLeft.
  archives->close(archive);
  expectNothingLeft();
}

// walls: a JSON tile set with tile classes, properties of every type, a
// class property and collision shapes. objects: every object shape, JSON
// templates naming a JSON and a TSX tile set, one the level does not list.
// infinite: chunks as gzip base64 strings and as arrays.
TEST_F(TmxLoadTest, JsonTwinsLoadAsTheirTmxForms) {
  // Each level has a TMX form and a .tmj twin in the json folder.
  for (const char* level : {"walls", "objects", "infinite"}) {
    SCOPED_TRACE(level);
    TileEngine* tmx = load(kLevels + level + ".tmx");
    TileEngine* tmj = load(kLevels + "json/" + level + ".tmj");
    ASSERT_NE(tmx, nullptr);
    ASSERT_NE(tmj, nullptr);
    const std::string a = testing::describeLevel(*tmx), b = testing::describeLevel(*tmj);
    // The descriptions are compared as whole strings, but on failure the message shows only where
    // they first part.
    EXPECT_TRUE(a == b) << "the levels part at " << testing::firstDifference(a, b);
    EXPECT_EQ(testing::pictureDifference(*tmx, *tmj), 0);
    // Closes both twins before the next pair loads.
    engines()->close(0);
  }
  // The description holds what the twins are for.
  TileEngine* walls = load(kLevels + "json/walls.tmj");
  ASSERT_NE(walls, nullptr);
  // Tile data is looked up by number: 2 gives the wall, 1 the floor.
  const TileData* wall = walls->getTileData(2);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->type, "wall");
  EXPECT_EQ(walls->getTileData(1)->type, "floor");
  const Property* loot = findProperty(wall->properties, "loot");
  ASSERT_NE(loot, nullptr);
  // propertyType names the class, Loot, and members holds its fields, each with its own type.
  EXPECT_EQ(loot->propertyType, "Loot");
  ASSERT_EQ(loot->members.size(), 1u);
  EXPECT_EQ(loot->members[0].name, "gold");
  EXPECT_EQ(loot->members[0].type, "int");
  EXPECT_EQ(propertyInt(loot->members, "gold"), 12);
  EXPECT_TRUE(propertyBool(wall->properties, "solid"));
  // The wall carries two collision shapes, the second a polygon.
  ASSERT_EQ(wall->shapes.size(), 2u);
  EXPECT_EQ(wall->shapes[1].shape, OS_POLYGON);
  expectNothingLeft();
}

TEST_F(TmxLoadTest, WhatOnlyTheJsonFormSpellsItsOwnWayArrives) {
  // Built by concatenation: the packed layer's data is the cells as bytes, zstd-compressed then
  // base64, and the plain layer's is base64 only.
  const std::string level = R"({ "type":"map", "orientation":"orthogonal", "width":4, "height":3,
  "tilewidth":8.0, "tileheight":8, "backgroundcolor":"#ff102030",
  "properties":[
    {"name":"loot", "type":"class", "propertytype":"Chest",
     "value":{"gold":12, "key":{"colour":"red", "opens":true}, "weight":2.5}},
    {"name":"story", "type":"string", "value":"line one\n<two> & \"three\"\tend"},
    {"name":"hue", "type":"color", "value":"#80ff0000"} ],
  "tilesets":[ {"firstgid":1, "name":"s", "tilewidth":8, "tileheight":8, "tilecount":8,
    "columns":4, "image":"tiles.png", "imagewidth":32, "imageheight":16,
    "transparentcolor":"#ff00ff", "tileoffset":{"x":2, "y":-3}, "objectalignment":"topleft",
    "properties":[{"name":"biome", "type":"string", "value":"cave"}],
    "wangsets":[{"name":"ignored", "colors":[], "wangtiles":[]}]} ],
  "layers":[
    {"type":"tilelayer", "name":"packed", "width":4, "height":3, "encoding":"base64",
     "compression":"zstd", "data":")" +
                            base64(zstd(cellBytes(kCells))) +
                            R"(", "tintcolor":"#80ff8040",
     "properties":{"speedx":"4", "legacy":"yes"}},
    {"type":"tilelayer", "name":"plain", "width":4, "height":3, "encoding":"base64",
     "compression":"", "data":")" +
                            base64(cellBytes(kCells)) +
                            R"(", "parallaxx":0.5, "visible":false},
    {"type":"group", "name":"g", "opacity":0.5, "layers":[
      {"type":"imagelayer", "name":"sky", "image":"sky.png", "transparentcolor":"#000000",
       "repeatx":true, "offsetx":3}]},
    {"type":"objectgroup", "name":"notes", "objects":[
      {"id":1, "class":"sign", "x":1, "y":2, "width":30, "height":8,
       "text":{"text":"Hi & bye", "fontfamily":"serif", "pixelsize":12, "bold":true,
               "halign":"center", "color":"#ff0000"}}]}
  ] })";
  // The level names tiles.png and sky.png relative to itself, so both are copied beside it.
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  std::filesystem::copy_file(kLevels + "sky.png", scratch_ + "/sky.png");
  std::ofstream(scratch_ + "/level.tmj", std::ios::binary) << level;
  TileEngine* engine = load(scratch_ + "/level.tmj");
  ASSERT_NE(engine, nullptr);

  // A whole number written as a float is that number.
  EXPECT_EQ(engine->getTileWidth(), 8);
  // A class property's members, nested, each typed by its value.
  const Property* loot = findProperty(engine->getProperties(), "loot");
  ASSERT_NE(loot, nullptr);
  EXPECT_EQ(loot->type, "class");
  EXPECT_EQ(loot->propertyType, "Chest");
  EXPECT_EQ(propertyInt(loot->members, "gold"), 12);
  EXPECT_DOUBLE_EQ(propertyFloat(loot->members, "weight"), 2.5);
  EXPECT_EQ(findProperty(loot->members, "weight")->type, "float");
  const Property* key = findProperty(loot->members, "key");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->type, "class");
  EXPECT_EQ(propertyString(key->members, "colour"), "red");
  EXPECT_TRUE(propertyBool(key->members, "opens"));
  // Text keeps every character it holds.
  EXPECT_EQ(propertyString(engine->getProperties(), "story"),
            "line one\n<two> & \"three\"\tend");
  // "#80ff0000" becomes 0xff000080: the leading alpha 80 moves to the low byte behind red ff,
  // green 00 and blue 00.
  EXPECT_EQ(propertyColor(engine->getProperties(), "hue"), 0xff000080u);

  // The tile set's members that are elements of their own in TSX.
  const TileSet& set = *engine->getTileSet(0);
  // The tileoffset object gives 2 and -3, and "topleft" gives TOA_TOP_LEFT.
  EXPECT_EQ(set.tileOffsetX, 2);
  EXPECT_EQ(set.tileOffsetY, -3);
  EXPECT_EQ(set.objectAlignment, TOA_TOP_LEFT);
  EXPECT_EQ(propertyString(set.properties, "biome"), "cave");
  EXPECT_EQ(set.columns, 4);

  // Layer data in base64, compressed or not.
  const int packed = engine->findLayer("packed"), plain = engine->findLayer("plain");
  ASSERT_GT(packed, 0);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(cellsOf(*engine, packed), kCells);
  EXPECT_EQ(cellsOf(*engine, plain), kCells);
  Layer& tinted = *engine->getLayer(packed);
  // "#80ff8040" becomes 0xff804080 by the same move of alpha to the end.
  EXPECT_EQ(tinted.tint, 0xff804080u);
  // Properties as an object of names and values, as older files have them.
  EXPECT_EQ(propertyString(tinted.properties, "legacy"), "yes");
  // speedx, a string "4" in that object, becomes the layer's speed and turns LF_AUTOSCROLL on.
  EXPECT_FLOAT_EQ(tinted.speedX, 4.0f);
  EXPECT_TRUE(tinted.flags & LF_AUTOSCROLL);
  Layer& hidden = *engine->getLayer(plain);
  EXPECT_FLOAT_EQ(hidden.parallaxX, 0.5f);
  // "visible": false clears LF_RENDER, while parallaxx is still read.
  EXPECT_FALSE(hidden.flags & LF_RENDER);

  // An image layer inside a group, its image a member of the layer.
  const int sky = engine->findLayer("sky");
  ASSERT_GT(sky, 0);
  auto& picture = static_cast<LayerImage&>(*engine->getLayer(sky));
  EXPECT_GT(picture.image, 0);
  EXPECT_TRUE(picture.flags & LF_REPEAT_X);
  // x 3 comes from the layer's own offsetx, and opacity 0.5 from the group g around it.
  EXPECT_FLOAT_EQ(picture.x, 3.0f);
  EXPECT_FLOAT_EQ(picture.opacity, 0.5f);

  // A text object with its class.
  auto& notes = static_cast<LayerObject&>(*engine->getLayer(engine->findLayer("notes")));
  ASSERT_EQ(notes.objects.size(), 1u);
  EXPECT_EQ(notes.objects[0]->shape, OS_TEXT);
  EXPECT_EQ(notes.objects[0]->text, "Hi & bye");
  // The JSON "class" field arrives as the object's type.
  EXPECT_EQ(notes.objects[0]->type, "sign");
  expectNothingLeft();
}

// A JSON level is told by its first byte: a byte order mark and white space
// may come first, the file may be gzip'd, and its name says nothing.
TEST_F(TmxLoadTest, AJsonFileIsToldByItsBytes) {
  std::string walls = readWhole(kLevels + "json/walls.tmj");
  // The tile set is named relative to the level: in the scratch folder it is
  // the fixture's.
  const std::string from = "\"walls.tsj\"";
  // The copies live in the scratch folder, so their tile set reference is rewritten as the
  // fixture's full path.
  walls.replace(walls.find(from), from.size(), "\"" + kLevels + "json/walls.tsj\"");
  // A byte order mark, a space, a newline and a tab come before the JSON, under a .tmx name.
  std::ofstream(scratch_ + "/marked.tmx", std::ios::binary) << "\xEF\xBB\xBF \n\t" + walls;
  // The same text compressed, under a .tmj name.
  std::ofstream(scratch_ + "/packed.tmj", std::ios::binary) << compress(walls, true);
  TileEngine* reference = load(kLevels + "json/walls.tmj");
  ASSERT_NE(reference, nullptr);
  for (const char* name : {"marked.tmx", "packed.tmj"}) {
    SCOPED_TRACE(name);
    TileEngine* engine = load(scratch_ + "/" + name);
    ASSERT_NE(engine, nullptr);
    // Each copy must match the untouched reference in layer 1's cells and in its full description.
    EXPECT_EQ(cellsOf(*engine, 1), cellsOf(*reference, 1));
    EXPECT_EQ(testing::describeLevel(*engine), testing::describeLevel(*reference));
  }
  expectNothingLeft();
}

TEST_F(TmxLoadTest, TheReportShowsTheLoadedLevel) {
  TileEngine* engine = load(kLevels + "objects.tmx");
  ASSERT_NE(engine, nullptr);
  kit.clear();
  // Prints the report into the just-cleared log.
  engine->info(0);
  const std::string report = kit.text();
  // Lines the report must hold, among them layer and tile set summaries and the collection's
  // resource listed by local id 3.
  for (const char* line : {
           "Level name 'objects.tmx':",
           "Allocated layers 1 - Number of TileSets 3",
           "- Layer ID '1' name 'things' (Parallax: 1.00, 1.00)",
           "Type: LayerObject - Spatial grid cell size 8 - Number of object: 10 objects",
           "- TileSet Global ID '1' - Type: TILESET - Tiles: 8",
           "Cells: 8x8 - Columns: 4 - Margin: 0 - Spacing: 0",
           "- TileSet Global ID '20' - Type: COLLECTION - Tiles: 2",
           "Animations: 1 entries",
           "LocalID 3 -> Resource",
       }) {
    EXPECT_TRUE(contains(report, line)) << line << "\n" << report;
  }
  expectNothingLeft();
}

}  // namespace
}  // namespace Halvex
