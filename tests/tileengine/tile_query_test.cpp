// What games ask of a level: the data tile sets give their tiles (class,
// probability, typed properties, collision shapes), the tiles and shapes in an
// area, and the objects a point or rectangle touches, found through the
// object layers' spatial grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/main.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"

namespace Halvex {
namespace {

using testing::KitSession;

const std::string kLevels = TMX_LEVELS_DIR "/";

class TileQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int id = kit.main()->getTileEngineMgr()->load(String((kLevels + "walls.tmx").c_str()));
    ASSERT_GT(id, 0) << kit.text();
    engine = kit.main()->getTileEngineMgr()->get(id);
    ground = engine->findLayer("ground");
    things = engine->findLayer("things");
  }
  void TearDown() override { kit.main()->getTileEngineMgr()->close(0); }

  std::vector<std::string> namesAt(float x, float y) {
    Vector<MapObject*> found;
    engine->getObjectsAt(things, x, y, found);
    std::vector<std::string> names;
    for (const MapObject* object : found) names.emplace_back(object->name.c_str());
    return names;
  }

  KitSession kit;
  TileEngine* engine = nullptr;
  int ground = 0, things = 0;
};

TEST_F(TileQueryTest, TilesCarryTheirClassProbabilityPropertiesAndShapes) {
  const TileData* floor = engine->getTileData(1);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->type, "floor");
  EXPECT_FLOAT_EQ(floor->probability, 0.25f);
  EXPECT_TRUE(floor->shapes.empty());
  // A tile the set says nothing of, and no tile at all.
  EXPECT_EQ(engine->getTileData(3), nullptr);
  EXPECT_EQ(engine->getTileData(0), nullptr);
  EXPECT_EQ(engine->getTileData(99), nullptr);
  // The same tile whatever its cell's flips, found from the cell too.
  const TileData* wall = engine->getCellData(ground, 1, 1);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall, engine->getTileData(2));
  EXPECT_EQ(wall, engine->getCellData(ground, 2, 1));
  EXPECT_EQ(wall->type, "wall");
  EXPECT_FLOAT_EQ(wall->probability, 1.0f);
  const Properties& p = wall->properties;
  EXPECT_TRUE(propertyBool(p, "solid"));
  EXPECT_EQ(propertyInt(p, "hits"), 3);
  EXPECT_DOUBLE_EQ(propertyFloat(p, "friction"), 0.5);
  EXPECT_EQ(propertyColor(p, "tint"), 0xff000080u);
  EXPECT_EQ(propertyString(p, "sound"), "thud.wav");
  EXPECT_EQ(propertyInt(p, "door"), 7);
  EXPECT_EQ(propertyString(p, "note"), "plain");
  const Property* loot = findProperty(p, "loot");
  ASSERT_NE(loot, nullptr);
  EXPECT_EQ(loot->type, "class");
  EXPECT_EQ(loot->propertyType, "Loot");
  EXPECT_EQ(propertyInt(loot->members, "gold"), 12);
  // Values of another kind, or missing, give the fallback.
  EXPECT_EQ(propertyInt(p, "note", -1), -1);
  EXPECT_FALSE(propertyBool(p, "missing"));
  EXPECT_EQ(propertyColor(p, "note", 5u), 5u);
  ASSERT_EQ(wall->shapes.size(), 2u);
  EXPECT_EQ(wall->shapes[0].shape, OS_RECTANGLE);
  EXPECT_FLOAT_EQ(wall->shapes[0].y, 4.0f);
  EXPECT_EQ(wall->shapes[1].shape, OS_POLYGON);
  EXPECT_EQ(wall->shapes[1].points.size(), 3u);
  EXPECT_EQ(wall->width, 8);
}

TEST_F(TileQueryTest, TilesAndShapesInAnArea) {
  struct Cell {
    int32_t x, y;
  };
  const struct {
    const char* what;
    float x, y, w, h;
    std::vector<std::pair<int, int>> cells;
  } tileCases[] = {
      {"two cells", 0, 0, 16, 8, {{0, 0}, {1, 0}}},
      {"a point", 9, 3, 0, 0, {{1, 0}}},
      {"edges only touching neighbours", 8, 0, 8, 8, {{1, 0}}},
      {"empty cells left out", 16, 0, 8, 8, {}},
      {"the whole layer", -100, -100, 1000, 1000,
       {{0, 0}, {1, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"outside", 100, 100, 5, 5, {}},
  };
  for (const auto& c : tileCases) {
    SCOPED_TRACE(c.what);
    Vector<TileHit> hits;
    EXPECT_EQ(engine->getTilesIn(ground, c.x, c.y, c.w, c.h, hits),
              static_cast<int>(c.cells.size()));
    std::vector<std::pair<int, int>> cells;
    for (const TileHit& hit : hits) cells.emplace_back(hit.x, hit.y);
    EXPECT_EQ(cells, c.cells);
  }
  // Shapes follow their cell's flips: the wall's floor half and its small
  // wedge at the top move to the other side of the tile.
  const struct {
    const char* what;
    float x, y, w, h;
    std::vector<std::vector<float>> bounds;  // left, top, right, bottom
  } shapeCases[] = {
      {"as stored", 8, 0, 8, 7, {{8, 4, 16, 8}, {10, 0, 14, 2}}},
      {"flipped vertically", 17, 9, 6, 2, {{16, 8, 24, 12}}},
      {"flipped horizontally", 10.5f, 8.5f, 1, 1, {{10, 8, 14, 10}}},
      {"between shapes", 8, 3, 1, 0.5f, {}},
  };
  for (const auto& c : shapeCases) {
    SCOPED_TRACE(c.what);
    Vector<ShapeHit> hits;
    engine->getShapesIn(ground, c.x, c.y, c.w, c.h, hits);
    std::vector<std::vector<float>> bounds;
    for (const ShapeHit& hit : hits) bounds.push_back({hit.left, hit.top, hit.right, hit.bottom});
    EXPECT_EQ(bounds, c.bounds);
  }
  // Asked of a layer of another kind, nothing is found.
  Vector<TileHit> none;
  EXPECT_EQ(engine->getTilesIn(things, 0, 0, 100, 100, none), 0);
}

TEST_F(TileQueryTest, ObjectsAPointOrRectangleTouches) {
  const struct {
    float x, y;
    std::vector<std::string> names;
  } points[] = {
      {5, 5, {"box"}},      {5, 14, {"spot"}},  {25, 5, {"ring"}},  {21, 1, {}},
      {17, 9, {"wedge"}},   {23, 15, {}},       {15, 12, {"path"}}, {15, 13, {}},
      {39, 5, {"turned"}},  {45, 1, {}},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(namesAt(p.x, p.y), p.names);
  }
  Vector<MapObject*> found;
  EXPECT_EQ(engine->getObjectsIn(things, 0, 0, 16, 16, found), 4);
  std::vector<std::string> names;
  for (const MapObject* object : found) names.emplace_back(object->name.c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"box", "spot", "wedge", "path"}));
}

// The grid finds exactly what looking at every object finds, for objects of
// every shape and size, after objects move, and for any cell size.
TEST(ObjectGridTest, FindsWhatASearchOfEveryObjectFinds) {
  LayerObject layer;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-500.0f, 1500.0f), size(0.0f, 60.0f),
      turn(0.0f, 360.0f);
  for (int i = 0; i < 3000; ++i) {
    auto* object = new MapObject;
    object->shape = i % 7 == 6 ? OS_RECTANGLE : static_cast<int32_t>(i % 7);
    object->x = place(random);
    object->y = place(random);
    object->width = i % 100 == 0 ? 900.0f : size(random);  // a few span many cells
    object->height = size(random);
    if (i % 5 == 0) object->rotation = turn(random);
    if (object->shape == OS_POLYGON || object->shape == OS_POLYLINE) {
      object->points = {{0, 0}, {size(random), 0}, {0, size(random)}};
    }
    layer.objects.push_back(object);
  }
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    for (int query = 0; query < 300; ++query) {
      const float x = place(random), y = place(random), w = size(random) * 3, h = size(random);
      Vector<MapObject*> grid;
      layer.findObjects(x, y, w, h, grid);
      Vector<MapObject*> every;
      for (MapObject* object : layer.objects) {
        const ObjectBounds b = objectBounds(*object);
        if (b.left <= x + w && b.right >= x && b.top <= y + h && b.bottom >= y) {
          every.push_back(object);
        }
      }
      ASSERT_EQ(grid, every) << "query " << query;
    }
  };
  for (int32_t cell : {16, 64, 0, 1000}) {
    layer.gridCellSize = cell;
    check(("cells of " + std::to_string(cell)).c_str());
  }
  layer.gridCellSize = 32;
  check("before moving");
  for (MapObject* object : layer.objects) object->x += 37.0f;
  layer.refreshGrid();
  check("after moving");
  delete layer.objects.back();
  layer.objects.pop_back();
  check("after removing one");
}

}  // namespace
}  // namespace Halvex
