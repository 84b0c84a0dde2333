// Each level in its TMX form and in the JSON form the map editor exports
// loads to the same level: the same layers, objects, properties, tile sets and
// cells (tiles named by tile set and local id, as the exporter may number tile
// sets anew), and the same whole-level picture, objects drawn, pixel for
// pixel. run_reference_json.sh prepares the levels and hands over a list of
// "TMX level|JSON level|reference picture|label" lines; the JSON levels
// compared are written to a list for the reference comparison.
//
//   json_compare <list> <list of the levels compared>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/main.h"
#include "support/log_capture.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tmx_codes.h"
#include "level_description.h"

namespace Halvex {
namespace {

std::string gList, gAccepted;

struct Entry {
  std::string tmx, tmj, reference, label;
};

std::vector<Entry> readList(const std::string& path) {
  std::vector<Entry> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Entry e;
    if (std::getline(fields, e.tmx, '|') && std::getline(fields, e.tmj, '|') &&
        std::getline(fields, e.reference, '|') && std::getline(fields, e.label)) {
      entries.push_back(e);
    }
  }
  return entries;
}

TEST(TileReferenceJson, EveryLevelLoadsAndRendersAsItsTmxForm) {
  if (gList.empty()) GTEST_SKIP() << "run through run_reference_json.sh";
  const std::vector<Entry> entries = readList(gList);
  ASSERT_FALSE(entries.empty()) << "no levels listed in " << gList;
  std::ofstream accepted(gAccepted);
  testing::KitSession kit;
  TileEngineMgr* engines = kit.main()->getTileEngineMgr();
  int compared = 0, skipped = 0;
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.label);
    kit.clear();
    const int tmx = engines->load(String(entry.tmx.c_str()), String((entry.label + "_tmx").c_str()));
    if (tmx == TMX_NOT_ORTHOGONAL) {
      std::printf("%-44s skipped: the kit does not load its TMX form\n", entry.label.c_str());
      ++skipped;
      continue;
    }
    ASSERT_GT(tmx, 0) << kit.text();
    kit.clear();
    const int tmj = engines->load(String(entry.tmj.c_str()), String((entry.label + "_tmj").c_str()));
    ASSERT_GT(tmj, 0) << kit.text();
    TileEngine& fromTmx = *engines->get(tmx);
    TileEngine& fromTmj = *engines->get(tmj);
    const bool ids = !testing::hasObjectsWithoutId(fromTmx);
    const std::string a = testing::describeLevel(fromTmx, ids);
    const std::string b = testing::describeLevel(fromTmj, ids);
    EXPECT_TRUE(a == b) << "the levels part at " << testing::firstDifference(a, b);

    const long differing = testing::pictureDifference(fromTmx, fromTmj);
    std::printf("%-44s pixels differing from the TMX form %ld\n", entry.label.c_str(), differing);
    EXPECT_EQ(differing, 0) << "-1: the pictures differ in size or in where the level lies";
    engines->close(tmx);
    engines->close(tmj);
    accepted << entry.tmj << "|" << entry.reference << "|" << entry.label << "|0\n";
    ++compared;
  }
  std::printf("%d levels compared, %d skipped\n", compared, skipped);
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace Halvex

int main(int argc, char** argv) {
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_AUDIO_DRIVER", "dummy", 0);
  ::testing::InitGoogleTest(&argc, argv);
  if (argc >= 3) {
    Halvex::gList = argv[1];
    Halvex::gAccepted = argv[2];
  }
  return RUN_ALL_TESTS();
}
