// The example levels the map editor ships: every orthogonal one loads, with
// the geometry, layers and tile sets its files describe.
#include <gtest/gtest.h>

#include <string>

#include "core/main.h"
#include "gfx/image_mgr.h"
#include "gfx/tile_mgr.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::KitSession;

const char* const kExamples = "/usr/share/doc/tiled/examples/";

bool examplesPresent() {
  return platform::fileStatus(kExamples).isDirectory;
}

struct Example {
  const char* path;
  int width, height, tileWidth, tileHeight;
  int layers, tileSets;
};

// Counts are those of the files: every layer, group children included, takes
// a slot of its own.
constexpr Example kExampleMaps[] = {
    {"desert.tmx", 40, 40, 32, 32, 1, 1},
    {"rpg/island.tmx", 58, 47, 16, 16, 4, 1},
    {"perspective_walls.tmx", 32, 32, 31, 31, 3, 1},
    {"sewers.tmx", 50, 50, 24, 24, 2, 1},
    {"orthogonal-outside.tmx.gz", 45, 31, 16, 16, 3, 1},
    {"sticker-knight/map/sandbox.tmx.gz", 79, 45, 32, 32, 9, 1},
    {"sticker-knight/map/sandbox2.tmx.gz", 80, 31, 32, 32, 8, 1},
    {"sewer_automap/sewers.tmx", 31, 31, 24, 24, 1, 2},
};

TEST(TmxExamples, EveryOrthogonalMapLoads) {
  if (!examplesPresent()) {
    GTEST_SKIP() << "the map editor's examples are not installed at " << kExamples;
  }
  KitSession kit;
  TileEngineMgr* engines = kit.main()->getTileEngineMgr();
  for (const Example& example : kExampleMaps) {
    SCOPED_TRACE(example.path);
    kit.clear();
    const int id = engines->load(String(kExamples) + example.path);
    ASSERT_GT(id, 0) << kit.text();
    TileEngine* engine = engines->get(id);
    EXPECT_EQ(engine->getMapWidth(), example.width);
    EXPECT_EQ(engine->getMapHeight(), example.height);
    EXPECT_EQ(engine->getTileWidth(), example.tileWidth);
    EXPECT_EQ(engine->getTileHeight(), example.tileHeight);
    EXPECT_EQ(engine->getLayerSlots(), example.layers);
    EXPECT_EQ(engine->getTileSetCount(), example.tileSets);
    for (int slot = 1; slot <= engine->getLayerSlots(); ++slot) {
      EXPECT_EQ(engine->getLayer(slot)->tileSetReady, 1) << "slot " << slot;
    }
    engines->close(id);
  }
  // The automapping rules are small orthogonal maps too.
  for (int rule = 1; rule <= 9; ++rule) {
    const std::string path =
        std::string(kExamples) + "sewer_automap/rule_00" + std::to_string(rule) + ".tmx";
    SCOPED_TRACE(path);
    const int id = engines->load(String(path.c_str()));
    EXPECT_GT(id, 0) << kit.text();
    engines->close(id);
  }
  // Closing the engines closed everything the levels made.
  EXPECT_EQ(kit.main()->getTileMgr()->getCount(), 0);
  EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
  EXPECT_EQ(kit.main()->getXMLMgr()->getCount(), 0);
}

}  // namespace
}  // namespace Halvex
