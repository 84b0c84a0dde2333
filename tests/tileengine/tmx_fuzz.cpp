// libFuzzer target: any packed level (tmx_fuzz_pack.h) through the level
// loader must end in an engine or in a refusal with a code, never in a crash,
// a read out of bounds or an allocation its bytes cannot justify; an engine
// is drawn through small viewports (exerciseLevel); and once the
// engine is closed no image, tile or XML document may be left. Built and run
// by scripts/fuzz_tmx.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/main.h"
#include "gfx/image_mgr.h"
#include "gfx/tile_mgr.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tmx_fuzz_pack.h"
#include "xml/xml_mgr.h"

namespace {

std::string picture;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(TMX_LEVELS_DIR "/tiles.png", std::ios::binary);
  picture.assign(std::istreambuf_iterator<char>(in), {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Halvex::Main* kit = Halvex::Main::Instance();
  Halvex::TileEngineMgr* engines = kit->getTileEngineMgr();
  static const bool limited = [engines] {
    // Small limits keep each run fast; the code paths are the same.
    Halvex::TileEngineMgr::LoadLimits limits;
    limits.maxCells = 1u << 16;
    limits.maxTotalCells = 1u << 18;
    limits.maxFileBytes = 4u << 20;
    limits.maxImagePixels = 1u << 20;
    engines->setLoadLimits(limits);
    return true;
  }();
  (void)limited;
  Halvex::testing::PackedLevel level(data, size, picture);
  const int id = engines->loadFromSource(level, "level.tmx", "fuzz");
  if (id > 0) {
    Halvex::TileEngine* engine = engines->get(id);
    if (!engine) std::abort();
    engine->info(0);
    Halvex::testing::exerciseLevel(*engine, *kit->getImageMgr());
    engines->close(id);
  } else if (id == 0) {
    std::abort();
  }
  if (engines->getCount() != 0 || kit->getTileMgr()->getCount() != 0 ||
      kit->getImageMgr()->getCount() != 0 || kit->getXMLMgr()->getCount() != 0) {
    std::abort();  // something of the level stayed behind
  }
  return 0;
}
