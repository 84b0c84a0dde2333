// The tile engine's whole-level rendering against the map editor's own
// renderer, level by level, pixel by pixel. run_reference.sh prepares the
// levels and the reference pictures and hands over a list of
// "level|reference picture|label" lines and a folder for the results; on a
// difference the kit's picture and a difference picture are written there.
//
//   reference_compare <list> <results folder>
#include <gtest/gtest.h>
#include <png.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"
#include "level_description.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"

namespace Halvex {
namespace {

std::string gList, gResults;

// Pixels are compared as they show when composited: colour channels times
// alpha (premultiplied), and alpha. The colour of a pixel with alpha a is
// only defined to within 255 / a steps once it went through premultiplied
// blending, which both renderers do, each with its own rounding.
// Largest difference allowed in any of those channels: layers with an
// opacity below 1 are blended by the reference with its own opacity scale
// (an opacity of 0.49 gives alpha 124 there, 125 = lround(0.49 * 255) here),
// so blended channels may differ by one step; opaque pixels must match
// exactly.
constexpr int kTolerance = 1;

// With tile objects drawn the comparison is coarse: the reference draws
// objects made from templates as small placeholders, and scaled tiles on
// half-transparent object layers come out a few steps apart after the two
// renderers' blending. It still fails when objects are missing, misplaced or
// wrongly sized on a large scale: then most of their area differs, where these
// levels differ on 2.4 % and 6 % of their pixels.
constexpr double kObjectsShare = 0.10;

int premultiplied(int channel, int alpha) {
  return (channel * alpha + 127) / 255;
}

// A line may add, after the objects flag, the number of picture pixels
// allowed beyond the tolerance (each such allowance is explained where the
// list is written) and "picture" to leave out the comparison on a screen.
struct Entry {
  std::string level, reference, label;
  bool objects = false;
  long allowed = 0;
  bool screen = true;
};

std::vector<Entry> readList(const std::string& path) {
  std::vector<Entry> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Entry e;
    std::string objects;
    if (std::getline(fields, e.level, '|') && std::getline(fields, e.reference, '|') &&
        std::getline(fields, e.label, '|') && std::getline(fields, objects, '|')) {
      e.objects = objects == "1";
      std::string allowed, mode;
      if (std::getline(fields, allowed, '|')) e.allowed = std::atol(allowed.c_str());
      if (std::getline(fields, mode)) e.screen = mode != "picture";
      entries.push_back(e);
    }
  }
  return entries;
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels) {
  testing::PngSpec picture;
  picture.width = width;
  picture.height = height;
  picture.colorType = PNG_COLOR_TYPE_RGBA;
  picture.pixels.assign(pixels.begin(), pixels.end());
  const testing::Bytes png = testing::writePng(picture);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
}

TEST(TileReference, EveryExampleLevelRendersAsTheEditorDoes) {
  if (gList.empty()) GTEST_SKIP() << "run through run_reference.sh";
  const std::vector<Entry> entries = readList(gList);
  ASSERT_FALSE(entries.empty()) << "no levels listed in " << gList;
  // The largest level fits the screen the drawing is compared on as well.
  testing::ScreenSession kit(2560, 1440);
  TileEngineMgr* engines = kit.main()->getTileEngineMgr();
  ImageMgr* images = kit.main()->getImageMgr();
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.label);
    kit.clear();
    const int engineId = engines->load(String(entry.level.c_str()));
    ASSERT_GT(engineId, 0) << kit.text();
    TileEngine* engine = engines->get(engineId);
    // The reference renderer leaves the map's background colour out.
    engine->setBackgroundColor(0);
    const int rendered = engine->renderToImage(String(("kit_" + entry.label).c_str()), entry.objects);
    ASSERT_GT(rendered, 0);
    const std::vector<unsigned char> png = readFile(entry.reference);
    const int referenceId =
        images->loadFromMemory(png.data(), png.size(), String(("ref_" + entry.label).c_str()));
    ASSERT_GT(referenceId, 0) << entry.reference;
    Image* ours = images->get(rendered);
    Image* theirs = images->get(referenceId);
    ASSERT_EQ(ours->getWidth(), theirs->getWidth());
    ASSERT_EQ(ours->getHeight(), theirs->getHeight());
    const int w = ours->getWidth(), h = ours->getHeight();
    const std::vector<uint8_t> a = testing::rgbaPixels(ours->getSurface());
    const std::vector<uint8_t> b = testing::rgbaPixels(theirs->getSurface());
    ASSERT_EQ(a.size(), b.size());

    int worst = 0;
    long differing = 0, beyond = 0;
    std::vector<uint8_t> difference(a.size());
    for (size_t p = 0; p < a.size(); p += 4) {
      int most = 0;
      // Fully transparent pixels are equal whatever colour they carry.
      if (a[p + 3] != 0 || b[p + 3] != 0) {
        for (int c = 0; c < 3; ++c) {
          most = std::max(most, std::abs(premultiplied(a[p + c], a[p + 3]) -
                                         premultiplied(b[p + c], b[p + 3])));
        }
        most = std::max(most, std::abs(a[p + 3] - b[p + 3]));
      }
      worst = std::max(worst, most);
      if (most > 0) ++differing;
      if (most > kTolerance) ++beyond;
      // Matching pixels in faint grey, differing ones red, beyond the
      // tolerance white on red.
      const uint8_t grey = static_cast<uint8_t>(b[p] / 4 + b[p + 1] / 4 + b[p + 2] / 4);
      difference[p] = most > 0 ? 255 : grey;
      difference[p + 1] = most > kTolerance ? 255 : (most > 0 ? 0 : grey);
      difference[p + 2] = most > kTolerance ? 255 : (most > 0 ? 0 : grey);
      difference[p + 3] = 255;
    }
    std::printf("%-28s %5dx%-5d  differing pixels %7ld, beyond the tolerance %7ld, largest "
                "channel difference %3d\n",
                entry.label.c_str(), w, h, differing, beyond, worst);
    const long allowed =
        entry.objects ? static_cast<long>(kObjectsShare * static_cast<double>(w) * h) : entry.allowed;
    EXPECT_LE(beyond, allowed) << beyond << " pixels differ by more than " << kTolerance
                               << "; pictures in " << gResults;
    if (beyond > allowed) {
      writeRgbaPng(gResults + "/" + entry.label + "-kit.png", w, h, a);
      writeRgbaPng(gResults + "/" + entry.label + "-diff.png", w, h, difference);
    }

    // Drawn onto a screen through a viewport of the whole level, the level
    // shows as the whole-level picture does over the screen's black. SDL's
    // software renderer blends half-transparent pixels with shifts by 8 bits
    // in place of divisions by 255, which puts them up to two steps apart.
    if (!entry.objects && entry.screen) {
      // draw() shows object layers' tile objects; they are left out here.
      for (int slot = 1; slot <= engine->getLayerSlots(); ++slot) {
        Layer* layer = engine->getLayer(slot);
        if (layer && layer->getType() == LT_OBJECT) layer->flags &= ~LF_RENDER;
      }
      // The picture starts at the furthest any layer reaches left and up.
      int left = 0, top = 0;
      engine->getPictureOrigin(&left, &top);
      kit.clearScreen();
      ASSERT_TRUE(engine->setViewport(-left, -top, w, h));
      ASSERT_EQ(engine->draw(0), 0);
      const SDL_Rect area{0, 0, w, h};
      SDL_Surface* read = SDL_RenderReadPixels(kit.renderer(), &area);
      ASSERT_NE(read, nullptr);
      const std::vector<uint8_t> screen = testing::rgbaPixels(read);
      SDL_DestroySurface(read);
      long screenBeyond = 0;
      int screenWorst = 0;
      for (size_t p = 0; p < a.size(); p += 4) {
        int most = 0;
        for (int c = 0; c < 3; ++c) {
          most = std::max(most, std::abs(premultiplied(a[p + c], a[p + 3]) - screen[p + c]));
        }
        screenWorst = std::max(screenWorst, most);
        if (most > 2) ++screenBeyond;
      }
      std::printf("%-28s on a screen: largest channel difference %3d\n", entry.label.c_str(),
                  screenWorst);
      EXPECT_EQ(screenBeyond, 0) << "pixels drawn on the screen differ from the picture; "
                                 << "the screen's pixels in " << gResults;
      if (screenBeyond != 0) {
        std::vector<uint8_t> opaque(screen);
        for (size_t p = 3; p < opaque.size(); p += 4) opaque[p] = 255;
        writeRgbaPng(gResults + "/" + entry.label + "-screen.png", w, h, opaque);
      }
    }
    images->close(rendered);
    images->close(referenceId);
    engines->close(engineId);
  }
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
    Halvex::gResults = argv[2];
  }
  return RUN_ALL_TESTS();
}
