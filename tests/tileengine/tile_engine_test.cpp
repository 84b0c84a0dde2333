// The tile engine manager and its engines: ids and codes, the reports of
// engines with layers and tile sets, and what an engine releases when it goes.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <regex>
#include <string>

#include "core/main.h"
#include "gfx/cursor_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"

namespace Halvex {
namespace {

using testing::KitSession;

// Id the manager gives the first engine created in a session; each later successful create takes
// the next one, so the tests name engines as kFirstId plus an offset.
constexpr int kFirstId = 0x60000000;

using testing::contains;

// A layer of a kind the engine does not know.
class UnknownLayer final : public Layer {
 public:
  // Type 0 matches no layer kind the engine reports on, so its report line falls back to the empty
  // type.
  int getType() const override { return 0; }
};

class TileEngineTest : public ::testing::Test {
 protected:
  TileEngineMgr* engines() { return kit.main()->getTileEngineMgr(); }
  // Clears the captured log first, so the returned text holds only what this one info call printed
  // for the given layer argument.
  std::string report(int id, int layer) {
    kit.clear();
    engines()->get(id)->info(layer);
    return kit.text();
  }
  // An application image of the given size, with pixels.
  int image(const char* name, int width, int height) {
    ImageMgr* images = kit.main()->getImageMgr();
    // The new image stays owned by the image manager; the tests count images through that manager
    // to see what an engine close released.
    const int id = images->create(name, 10);
    images->get(id)->attachSurface(SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32), true);
    return id;
  }
  // A tile holding a new image cut into cells of 16x8.
  int tile(const char* name) {
    TileMgr* tiles = kit.main()->getTileMgr();
    const int id = tiles->create(name, 10);
    // A 64x32 image cut into 16x8 cells gives a 4x4 grid, and the tile set reports show the cell
    // size as (16x8).
    tiles->get(id)->setImage(image(name, 64, 32));
    tiles->get(id)->setTileset(16, 8);
    return id;
  }

  // Gives each test its own main() with fresh managers; text() returns the log captured since the
  // last clear().
  KitSession kit;
};

TEST_F(TileEngineTest, CreateIdsAndCodes) {
  const String long63(63, 'L');
  struct Case {
    String name;
    unsigned slots;
    int result;
    const char* warning;  // null: nothing printed
  };
  const std::string longInUse = "[TileEngineMgr] Warning: couldn't create new TileEngine '" +
                                std::string(long63.c_str()) + "' as its name is already in use.\n";
  // Failed creates use up no id: level2 takes kFirstId + 1, and after two failures the
  // 64-character name still takes kFirstId + 2. That name is stored cut to its first 63
  // characters, so the second 64-character name collides with it and the warning prints only
  // long63.
  const Case cases[] = {
      {"level1", 3, kFirstId, nullptr},
      {"level2", 0, kFirstId + 1, nullptr},
      {"", 2, -511, nullptr},
      {"level1", 2, -255,
       "[TileEngineMgr] Warning: couldn't create new TileEngine 'level1' as its name is already in "
       "use.\n"},
      {long63 + "A", 1, kFirstId + 2, nullptr},
      {long63 + "B", 1, -255, longInUse.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.c_str());
    kit.clear();
    EXPECT_EQ(engines()->create(c.name, c.slots), c.result);
    // A null warning means the create must print nothing at all.
    EXPECT_EQ(kit.text(), c.warning ? c.warning : "");
  }
  EXPECT_EQ(engines()->getCount(), 3u);
  EXPECT_EQ(engines()->get(kFirstId)->getLayerSlots(), 3);
  EXPECT_EQ(engines()->get(kFirstId + 1)->getLayerSlots(), 0);
  EXPECT_EQ(engines()->get(kFirstId + 2)->getName(), long63);
  // Argument 0 closes every engine, which the count check right after confirms.
  EXPECT_TRUE(engines()->close(0));
  EXPECT_EQ(engines()->getCount(), 0u);
}

TEST_F(TileEngineTest, SetNameCodes) {
  ASSERT_EQ(engines()->create("forest", 1), kFirstId);
  ASSERT_EQ(engines()->create("cave", 1), kFirstId + 1);
  struct Case {
    uint32_t id;
    String name;
    int result;
    const char* warning;
    const char* nameAfter;
  };
  // Only the name clash warns, and its tag differs from the manager's own; the empty name and the
  // unknown id fail with codes alone. Renaming an engine to its own name succeeds silently and is
  // not a clash.
  const Case cases[] = {
      {kFirstId, "forest", 0, "", "forest"},
      {kFirstId, "cave", -246,
       "[TE] Warning: couldn't modify the TileEngine name to 'cave' as it is already in use.\n",
       "forest"},
      {kFirstId, "", -502, "", "forest"},
      {kFirstId + 7, "desert", -1782, "", "forest"},
      {kFirstId, "swamp", 0, "", "swamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.c_str());
    kit.clear();
    EXPECT_EQ(engines()->setName(c.id, c.name), c.result);
    EXPECT_EQ(kit.text(), c.warning);
    // Every case reads back the first engine, so a failed rename must leave its name unchanged.
    EXPECT_EQ(engines()->get(kFirstId)->getName(), c.nameAfter);
  }
  engines()->close(0);
}

TEST_F(TileEngineTest, ReportOfANewEngine) {
  ASSERT_EQ(engines()->create("level1", 3), kFirstId);
  const std::string text = report(kFirstId, 0);
  // A new engine reports a 320x200 viewport at the origin and no background color. The two
  // captured timestamps must match, since nothing has modified it yet.
  const std::regex shape(
      "\n- TileEngine id 0x60000000 - Level name 'level1':\n"
      "  Version '3.0' - Allocated layers 3 - Number of TileSets 0\n"
      "  Viewport: \\(0, 0\\) 320x200 \\(Effective: 320x200\\)\n"
      "  Background color: 'disabled'\n"
      "  Created: '(\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4})' - Last modified: "
      "'(.*)'\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, shape)) << text;
  EXPECT_EQ(match[1], match[2]);

  // Once set, the color prints as eight hex digits tagged RGBA in place of 'disabled'.
  engines()->get(kFirstId)->setBackgroundColor(0x336699ff);
  EXPECT_TRUE(contains(report(kFirstId, 0), "  Background color: '0x336699ff' (RGBA)\n"));
  engines()->close(0);
}

// One engine with a layer of every kind; the layer argument picks one slot.
TEST_F(TileEngineTest, LayerReports) {
  // Five slots, numbered 1 to 5; slot 0 and slot 6 are rejected further down.
  ASSERT_EQ(engines()->create("level1", 5), kFirstId);
  TileEngine* engine = engines()->get(kFirstId);
  const int backdrop = image("backdrop", 4, 4);

  auto* map = new LayerTile();
  map->name = "ground";
  // The report prints the flags in its own fixed order, update render repeat-x paused, not the
  // order they are OR-ed here.
  map->flags = LF_REPEAT_X | LF_RENDER | LF_PAUSED | LF_UPDATE;
  map->parallaxX = 0.5f;
  map->alpha = 200;
  map->x = 1.5f;
  map->y = -2.0f;
  map->speedX = 30.0f;
  map->maxOffsetX = 640;
  map->maxOffsetY = 48;
  map->mapWidth = 40;
  map->mapHeight = 30;
  map->cellWidth = 16;
  map->cellHeight = 8;
  map->tileSetReady = 1;
  // Setting only the update callback makes the report show Update(YES) Render(no).
  map->update = [](Layer&, void*) {};
  auto* sky = new LayerImage();
  sky->name = "sky";
  sky->image = backdrop;
  auto* lost = new LayerImage();
  lost->name = "lost";
  // This image id is not held by the image manager, so the report names the image 'Unknown'.
  lost->image = 0x10000099;
  auto* things = new LayerObject();
  things->name = "things";
  things->gridCellSize = 64;
  things->objects.push_back(new MapObject());
  things->objects.push_back(new MapObject());
  ASSERT_TRUE(engine->setLayer(1, map));
  ASSERT_TRUE(engine->setLayer(2, sky));
  ASSERT_TRUE(engine->setLayer(3, things));
  ASSERT_TRUE(engine->setLayer(4, lost));
  ASSERT_TRUE(engine->setLayer(5, new UnknownLayer()));
  // Passing null to a slot out of range fails, while null to a valid slot (below) succeeds and
  // empties it.
  EXPECT_FALSE(engine->setLayer(6, nullptr));
  EXPECT_FALSE(engine->setLayer(0, nullptr));

  const std::string ground =
      "\n  - Layer ID '1' name 'ground' (Parallax: 0.50, 0.00)\n"
      "    Flags: update render repeat-x paused - Alpha: 200\n"
      "    Pos: (1.50, -2.00) - Speed: (30.00, 0.00) px/s - MaxOffset: (640, 48)\n"
      "    Type: LayerTile - Map size 40x30 - Cell size 16x8 - TileSet ready: yes\n"
      "    Callbacks: Update(YES) Render(no)\n";
  const std::string skyText =
      "\n  - Layer ID '2' name 'sky' (Independent)\n"
      "    Flags: disabled - Alpha: 255\n"
      "    Pos: (0.00, 0.00) - Speed: (0.00, 0.00) px/s - MaxOffset: (0, 0)\n"
      "    Type: LayerImage - Resource Image: 'backdrop'\n"
      "    Callbacks: Update(no) Render(no)\n";
  const std::string thingsType =
      "    Type: LayerObject - Spatial grid cell size 64 - Number of object: 2 objects\n";
  const std::string lostType = "    Type: LayerImage - Resource Image: 'Unknown'\n";
  const std::string unknownType = "    Type: Empty (No Tile/Image/Object)\n";

  struct Case {
    int layer;
    bool ground, sky, things, lost, unknown;
  };
  // Argument 0 and values outside 1..5, such as 7 and -1, print every layer; a valid slot prints
  // that layer alone.
  const Case cases[] = {
      {0, true, true, true, true, true},     {2, false, true, false, false, false},
      {1, true, false, false, false, false}, {5, false, false, false, false, true},
      {7, true, true, true, true, true},     {-1, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const std::string text = report(kFirstId, c.layer);
    EXPECT_EQ(contains(text, ground), c.ground);
    EXPECT_EQ(contains(text, skyText), c.sky);
    EXPECT_EQ(contains(text, thingsType), c.things);
    EXPECT_EQ(contains(text, lostType), c.lost);
    EXPECT_EQ(contains(text, unknownType), c.unknown);
  }
  // An emptied slot prints nothing.
  ASSERT_TRUE(engine->setLayer(2, nullptr));
  EXPECT_FALSE(contains(report(kFirstId, 0), "Layer ID '2'"));
  engines()->close(0);
  // Closes the images the test made, the backdrop among them.
  kit.main()->getImageMgr()->close(0);
}

TEST_F(TileEngineTest, TileSetReportsAndTheTilesTheyOwn) {
  ASSERT_EQ(engines()->create("level1", 1), kFirstId);
  TileEngine* engine = engines()->get(kFirstId);
  const int sheetTile = tile("terrain");
  const int rock = tile("rock");
  const int tree = tile("tree");

  auto* sheet = new TileSet();
  sheet->globalId = 1;
  sheet->file = "terrain.png";
  sheet->path = "maps/";
  sheet->tiles = 16;
  sheet->resources[0] = sheetTile;
  // One animated local tile, so the sheet's report shows Animations: 1; the collection sets none
  // and shows 0 entries.
  sheet->animations[3].frames = {3, 4};
  auto* collection = new TileSet();
  collection->globalId = 17;
  collection->kind = TSK_COLLECTION;
  collection->storage = TSS_CDC;
  collection->file = "props.xml";
  collection->archive = "props.cdc";
  collection->tiles = 3;
  collection->resources[0] = rock;
  // The report lists a collection's resources by local id, so rock prints as LocalID 0 and tree as
  // LocalID 2 with this id dropped between them.
  collection->resources[1] = 0x13000077;  // not a tile: skipped
  collection->resources[2] = tree;
  auto* builtIn = new TileSet();
  builtIn->globalId = 20;
  // Storage 7 reports as INTERNAL, and with no resource set this set prints no resource line.
  builtIn->storage = 7;
  ASSERT_TRUE(engine->addTileSet(sheet));
  ASSERT_TRUE(engine->addTileSet(collection));
  ASSERT_TRUE(engine->addTileSet(builtIn));
  EXPECT_FALSE(engine->addTileSet(nullptr));

  char sheetLine[128], rockLine[64], treeLine[64];
  // %#6x prints each id in hex with its 0x prefix, padded to six characters, as the report does.
  std::snprintf(sheetLine, sizeof sheetLine,
                "    Resource: Tile id %#6x 'terrain' (16x8) - Animations: 1\n", sheetTile);
  std::snprintf(rockLine, sizeof rockLine, "    LocalID 0 -> Resource %#6x 'rock'\n", rock);
  std::snprintf(treeLine, sizeof treeLine, "    LocalID 2 -> Resource %#6x 'tree'\n", tree);
  const std::string text = report(kFirstId, 0);
  EXPECT_TRUE(contains(text, "  Version '3.0' - Allocated layers 1 - Number of TileSets 3\n"));
  EXPECT_TRUE(contains(text,
                       "\n  - TileSet Global ID '1' - Type: TILESET - Tiles: 16\n"
                       "    Storage: DISK - Path: 'maps/' - File: 'terrain.png'\n" +
                           std::string(sheetLine)));
  EXPECT_TRUE(contains(text,
                       "\n  - TileSet Global ID '17' - Type: COLLECTION - Tiles: 3\n"
                       "    Storage: CDC - Path: '' - File: 'props.xml' - Archive: props.cdc\n"
                       "    Animations: 0 entries\n"));
  EXPECT_TRUE(contains(text, rockLine));
  EXPECT_TRUE(contains(text, treeLine));
  EXPECT_FALSE(contains(text, "0x13000077"));
  EXPECT_TRUE(contains(text,
                       "\n  - TileSet Global ID '20' - Type: TILESET - Tiles: 0\n"
                       "    Storage: INTERNAL - Path: '' - File: ''\n"));
  // The built-in set has no tile, so no resource line with a zero id may appear.
  EXPECT_FALSE(contains(text, "Resource: Tile id  0x0"));

  // The engine owns its tile sets' tiles, and with them their images.
  TileMgr* tiles = kit.main()->getTileMgr();
  // Four tiles and four images exist before the close: the three held by tile sets plus this one.
  // Only this one and its image may remain after it.
  const int keep = tile("kept");
  EXPECT_TRUE(engines()->close(kFirstId));
  EXPECT_EQ(tiles->getCount(), 1u);
  EXPECT_NE(tiles->get(keep), nullptr);
  EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 1u);
  tiles->close(0);
}

// A tile set whose resources hold 0 (a sheet not loaded yet, or a map entry
// made by lookup) used to reach TileMgr::close(0), which closes every tile.
TEST_F(TileEngineTest, DestroyingAnEngineLeavesTheApplicationsTilesAlone) {
  TileMgr* tiles = kit.main()->getTileMgr();
  const int appTile = tile("player");
  const int engineTile = tile("ground");
  ASSERT_EQ(engines()->create("level1", 0), kFirstId);
  auto* tileSet = new TileSet();
  tileSet->kind = TSK_COLLECTION;
  tileSet->resources[0] = 0;
  tileSet->resources[1] = engineTile;
  // The entries mix a failed create's code, an id from another manager, a duplicate and an id
  // nobody holds, alongside the zero entries. Closing the engine must release the real tile
  // exactly once and touch nothing else.
  tileSet->resources[2] = -255;                  // a failed create's code
  tileSet->resources[3] = 0x12000000;            // a cursor's id
  tileSet->resources[4] = engineTile;            // the same tile twice
  tileSet->resources[5] = engineTile + 0x77;     // a tile id nobody holds
  ASSERT_TRUE(engines()->get(kFirstId)->addTileSet(tileSet));
  auto* empty = new TileSet();
  empty->resources[0] = 0;
  ASSERT_TRUE(engines()->get(kFirstId)->addTileSet(empty));

  // The player tile, held by no tile set, must survive, and so must the cursor whose id the set
  // held.
  EXPECT_TRUE(engines()->close(kFirstId));
  EXPECT_NE(tiles->get(appTile), nullptr);
  EXPECT_EQ(tiles->get(engineTile), nullptr);
  EXPECT_EQ(tiles->getCount(), 1u);
  EXPECT_NE(kit.main()->getCursorMgr()->get(0x12000000), nullptr);
  tiles->close(0);
}

TEST_F(TileEngineTest, ManagerReport) {
  const std::string counters =
      "\n[TileEngine Manager] Info:\n"
      "|  Total unique elements opened: %d\n"
      "|  Maximum unique elements opened : %d\n"
      "|  Current unique elements opened : %d\n";
  auto heading = [&](int total, int maximum, int current) {
    char text[256];
    std::snprintf(text, sizeof text, counters.c_str(), total, maximum, current);
    return std::string(text);
  };
  kit.clear();
  engines()->info(0);
  // With no engines, the heading shows all three counters at zero and is followed by a fixed
  // notice line.
  EXPECT_EQ(kit.text(), heading(0, 0, 0) + "|  \n|  - There is not any TileEngine created.\n\n");

  engines()->create("a", 1);
  engines()->create("b", 2);
  engines()->create("c", 0);
  // Closing c leaves two engines open, so the heading reads 3 opened in total, 3 at most, 2 now.
  engines()->close(kFirstId + 2);
  struct Case {
    int which;
    bool a, b;
  };
  // -1 prints only the heading, 0 every engine, and an id just that engine.
  const Case cases[] = {{-1, false, false}, {0, true, true}, {kFirstId + 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    kit.clear();
    EXPECT_TRUE(engines()->info(c.which));
    const std::string text = kit.text();
    EXPECT_EQ(text.rfind(heading(3, 3, 2), 0), 0u) << text;
    EXPECT_EQ(contains(text, "|  - TileEngine id 0x60000000 - Level name 'a':\n"), c.a);
    EXPECT_EQ(contains(text, "|  - TileEngine id 0x60000001 - Level name 'b':\n"), c.b);
    // With -1 the text ends on the current-count line of the heading; otherwise it ends on an
    // engine's closing quote.
    const std::string end = c.which == -1 ? " : 2\n\n" : "'\n\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
  }
  engines()->close(0);
}

// The warning has no leading newline; the report follows only at debug level.
TEST(TileEngineMgr, LeakWarningAtDestruction) {
  struct Case {
    int level;
    bool report;
  };
  // The report after the warning is expected at LL_DEBUG only, not at LL_INFO.
  for (const Case& c : {Case{LL_INFO, false}, Case{LL_DEBUG, true}}) {
    SCOPED_TRACE(c.level);
    // Each case builds its own session at the given log level, which Terminate ends inside the
    // loop.
    KitSession kit(c.level);
    TileEngineMgr* engines = kit.main()->getTileEngineMgr();
    engines->create("a", 1);
    engines->create("b", 1);
    engines->create("c", 1);
    // Three created and one closed leave two engines open, the count the warning must give.
    engines->close(kFirstId + 1);
    kit.clear();
    // Terminate tears the managers down with engines still open, which is what prints the warning.
    Main::Terminate();
    const std::string text = kit.text();
    EXPECT_TRUE(
        contains(text, "[TileEngineMgr] Warning: your application has left 2 elements opened.\n"));
    EXPECT_EQ(contains(text, "[TileEngine Manager] Info:"), c.report);
  }
}

}  // namespace
}  // namespace Halvex
