// The image manager and the image record: codes, names and owners, closing by
// owner, attributes with their blend control, clones and the reports.
#include <gtest/gtest.h>

#include <string>

#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

// Each test owns a fresh kit, so the first image it creates gets the id 0x10000000, which the
// expected reports rely on.
class ImageMgrTest : public ::testing::Test {
 protected:
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  // An application image holding a 2x2 RGBA surface.
  int loaded(const char* name) {
    // Version 10 is the one the tests expect create to accept; version 9 is refused.
    const int id = images()->create(name, 10);
    SDL_Surface* surface =
        testing::makeRgbaSurface(2, 2, {0x000000ff, 0x112233ff, 0x445566ff, 0x778899ff});
    images()->get(id)->attachSurface(surface, true);
    return id;
  }
  std::string report(int id) {
    // Clearing first makes the returned text only this image's report.
    kit.clear();
    images()->get(id)->info(0);
    return kit.text();
  }

  testing::KitSession kit;
};

TEST_F(ImageMgrTest, CreateCodesAndTheFirstId) {
  // Before any image exists: a '#' name, an empty name and an unsupported version each fail with
  // their own code. The version failure also prints the warning checked below.
  EXPECT_EQ(images()->create("#logo", 10), -492);
  EXPECT_EQ(images()->create("", 10), -502);
  kit.clear();
  EXPECT_EQ(images()->create("logo", 9), -96);
  EXPECT_EQ(kit.text(),
            "\n[ImageMgr] Warning: requested image version '9' has not a valid loader.\n");
  EXPECT_EQ(images()->create("logo", 10), 0x10000000);
  kit.clear();
  EXPECT_EQ(images()->create("logo", 10), -246);
  EXPECT_EQ(
      kit.text(),
      "\n[ImageMgr] Warning: couldn't create new image 'logo' as its name is already in use.\n");
  EXPECT_EQ(images()->getCount(), 1u);

  // Without a surface, the image reports the state "Uninitialized" and says no surface is loaded.
  EXPECT_EQ(report(0x10000000),
            "\n- Image id 0x10000000 'logo':\n"
            "  Version '1.0' - Owner '0x10000000' - Uninitialized\n"
            "  No source surface loaded yet.\n");
  images()->close(0);
}

TEST_F(ImageMgrTest, AttachSurfaceAdoptsOrDuplicatesOnce) {
  const int adopted = images()->create("adopted", 10);
  const int copied = images()->create("copied", 10);
  // Stays owned by the test until the adopted image takes it at the attach with true.
  SDL_Surface* surface = testing::makeRgbaSurface(1, 1, {0x10203040});
  EXPECT_FALSE(images()->get(adopted)->attachSurface(nullptr, true));
  ASSERT_TRUE(images()->get(copied)->attachSurface(surface, false));
  // Attaching with false gives the image a duplicate, so the pointer differs from the one passed.
  EXPECT_NE(images()->get(copied)->getSurface(), surface);
  ASSERT_TRUE(images()->get(adopted)->attachSurface(surface, true));
  EXPECT_EQ(images()->get(adopted)->getSurface(), surface);
  // An image that already holds a surface refuses a second one, so a surface is attached only
  // once.
  EXPECT_FALSE(images()->get(adopted)->attachSurface(surface, false));
  EXPECT_EQ(images()->get(adopted)->getState(), RS_STANDALONE);
  // An RGBA surface brings alpha blending of its own: blend control 1.
  EXPECT_EQ(report(adopted),
            "\n- Image id 0x10000000 'adopted':\n"
            "  Version '1.0' - Owner '0x10000000' - Stand-alone\n"
            "  Source:\n"
            "    Size 1x1 - 'SDL_PIXELFORMAT_ABGR8888'\n"
            "    Blend mode 'alpha blending' - Alpha modulation 255 - Colorkey 'no'\n"
            "    Color modulation RGB(255,255,255) - BCtrl 1\n");
  images()->close(0);
}

TEST_F(ImageMgrTest, ColorKeyAndAlphaModDriveTheBlendControl) {
  const int id = images()->create("keyed", 10);
  Image* image = images()->get(id);
  // A colour key needs a surface first, and a component above 255 is out of range.
  EXPECT_EQ(image->setColorKey(0, 0, 0), -246);
  image->attachSurface(SDL_CreateSurface(2, 2, SDL_PIXELFORMAT_RGB24), true);
  EXPECT_EQ(image->setColorKey(256, 0, 0), -502);

  struct Step {
    const char* what;
    int (*apply)(Image*);
    const char* line;  // the blend line of the report, then the modulation line
  };
  // The expected BCtrl values fit a sum of 1 for the surface's own alpha, 2 for alpha modulation
  // below 255, and 4 for a colour key. For example, key plus alpha 0 gives 4 + 2 = 6, and the
  // RGB24 surface adds no 1.
  const Step steps[] = {
      {"key set", [](Image* i) { return i->setColorKey(0, 0, 0); },
       "Blend mode 'alpha blending' - Alpha modulation 255 - Colorkey RGB(0,0,0)\n"
       "    Color modulation RGB(255,255,255) - BCtrl 4\n"},
      {"alpha 300 clamps to 255", [](Image* i) { return i->setAlphaMod(300) ? 0 : 1; },
       "Blend mode 'alpha blending' - Alpha modulation 255 - Colorkey RGB(0,0,0)\n"
       "    Color modulation RGB(255,255,255) - BCtrl 4\n"},
      {"alpha -5 clamps to 0", [](Image* i) { return i->setAlphaMod(-5) ? 0 : 1; },
       "Blend mode 'alpha blending' - Alpha modulation 0 - Colorkey RGB(0,0,0)\n"
       "    Color modulation RGB(255,255,255) - BCtrl 6\n"},
      {"key removed, alpha still blends", [](Image* i) { return i->setColorKey(-1, 0, 0); },
       "Blend mode 'alpha blending' - Alpha modulation 0 - Colorkey 'no'\n"
       "    Color modulation RGB(255,255,255) - BCtrl 2\n"},
      {"alpha back to 255: no blending", [](Image* i) { return i->setAlphaMod(255) ? 0 : 1; },
       "Blend mode 'no' - Alpha modulation 255 - Colorkey 'no'\n"
       "    Color modulation RGB(255,255,255) - BCtrl 0\n"},
      {"removing a missing key changes nothing", [](Image* i) { return i->setColorKey(0, -1, 0); },
       "Blend mode 'no' - Alpha modulation 255 - Colorkey 'no'\n"
       "    Color modulation RGB(255,255,255) - BCtrl 0\n"},
      {"a coloured key", [](Image* i) { return i->setColorKey(10, 20, 30); },
       "Blend mode 'alpha blending' - Alpha modulation 255 - Colorkey RGB(10,20,30)\n"
       "    Color modulation RGB(255,255,255) - BCtrl 4\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.apply(image), 0);
    const std::string text = report(id);
    EXPECT_NE(text.find(step.line), std::string::npos) << text;
  }
  Uint32 key = 0;
  // Checks that SDL's own surface carries the last key, mapped for the surface format, and not
  // only the report text.
  ASSERT_TRUE(SDL_GetSurfaceColorKey(image->getSurface(), &key));
  EXPECT_EQ(key, SDL_MapSurfaceRGB(image->getSurface(), 10, 20, 30));
  images()->close(0);
}

TEST_F(ImageMgrTest, IndexedKeyReportsThePaletteIndex) {
  const int id = images()->create("indexed", 10);
  SDL_Surface* surface = SDL_CreateSurface(2, 1, SDL_PIXELFORMAT_INDEX8);
  SDL_Palette* palette = SDL_CreateSurfacePalette(surface);
  const SDL_Color colours[2] = {{0, 0, 0, 255}, {250, 10, 10, 255}};
  SDL_SetPaletteColors(palette, colours, 0, 2);
  images()->get(id)->attachSurface(surface, true);
  // RGB(255,0,0) is not in the palette; the test expects index 1, whose colour 250,10,10 is the
  // closer of the two entries.
  EXPECT_EQ(images()->get(id)->setColorKey(255, 0, 0), 0);
  EXPECT_NE(report(id).find("Colorkey 1 (palette index) with RGB(250,10,10)\n"), std::string::npos);
  images()->close(0);
}

TEST_F(ImageMgrTest, OwnersPrefixNamesAndOnlyTheOwnerCloses) {
  const int glyphs = loaded("glyphs");
  ASSERT_EQ(images()->get(glyphs)->setOwner(IO_FONT), 0);
  // A font owner puts "#F_" in front of the name, which is why applications may not create '#'
  // names.
  EXPECT_EQ(images()->get(glyphs)->getName(), "#F_glyphs");
  // close by id refuses an image that another owner holds; only closeByOwner with the matching
  // owner removes it.
  EXPECT_FALSE(images()->close(glyphs));
  EXPECT_NE(images()->get(glyphs), nullptr);
  EXPECT_FALSE(images()->closeByOwner(glyphs, IO_SPRITE));
  EXPECT_TRUE(images()->closeByOwner(glyphs, IO_FONT));
  EXPECT_EQ(images()->get(glyphs), nullptr);

  const int widget = loaded("widget");
  EXPECT_EQ(images()->get(widget)->setOwner(IO_GUI), 0);
  // The GUI owner adds no prefix, and once an owner is set, switching to another fails with -1000.
  EXPECT_EQ(images()->get(widget)->getName(), "widget");
  EXPECT_EQ(images()->get(widget)->setOwner(IO_CURSOR), -1000);
  EXPECT_EQ(images()->get(widget)->getOwner(), static_cast<uint32_t>(IO_GUI));

  // The prefixed name is taken: the image stays the application's.
  const int first = loaded("arrow");
  ASSERT_EQ(images()->get(first)->setOwner(IO_CURSOR), 0);
  const int second = loaded("arrow");
  // "#C_arrow" is already taken, so the second owner change fails with -2000 and leaves owner and
  // name as they were.
  EXPECT_EQ(images()->get(second)->setOwner(IO_CURSOR), -2000);
  EXPECT_EQ(images()->get(second)->getOwner(), static_cast<uint32_t>(IO_APPLICATION));
  EXPECT_EQ(images()->get(second)->getName(), "arrow");

  // close(0) takes only the application's images.
  EXPECT_TRUE(images()->close(0));
  EXPECT_EQ(images()->getCount(), 2u);
  EXPECT_TRUE(images()->closeByOwner(-1, IO_GUI));
  EXPECT_TRUE(images()->closeByOwner(0, IO_GUI));
  EXPECT_TRUE(images()->closeByOwner(0, IO_CURSOR));
  EXPECT_EQ(images()->getCount(), 0u);
  // An id that was never created still returns true.
  EXPECT_TRUE(images()->close(0x10000999));
}

TEST_F(ImageMgrTest, RenameRules) {
  const int a = loaded("a");
  loaded("b");
  EXPECT_EQ(images()->setName(a, "#x"), -492);
  EXPECT_EQ(images()->setName(0x10000999, ""), -1782);
  EXPECT_EQ(images()->setName(a, ""), -502);
  EXPECT_EQ(images()->setName(a, "a"), 0);
  kit.clear();
  EXPECT_EQ(images()->setName(a, "b"), -236);
  EXPECT_EQ(
      kit.text(),
      "\n[ImageMgr] Warning: couldn't modify the image name to 'b' as it is already in use.\n");
  // Seventy characters are cut to 63.
  EXPECT_EQ(images()->setName(a, std::string(70, 'n').c_str()), 0);
  EXPECT_EQ(images()->get(a)->getName(), String(63, 'n'));
  images()->get(a)->setOwner(IO_TILE);
  // A new name for an owned image gets the owner's prefix.
  EXPECT_EQ(images()->setName(a, "floor"), 0);
  EXPECT_EQ(images()->get(a)->getName(), "#T_floor");
  images()->closeByOwner(0, IO_TILE);
  images()->close(0);
}

TEST_F(ImageMgrTest, CloneCopiesSurfaceAndAttributes) {
  EXPECT_EQ(images()->clone(0x10000999, "c"), -1782);
  const int empty = images()->create("empty", 10);
  // An image with no surface cannot be cloned.
  EXPECT_EQ(images()->clone(empty, "c"), -246);
  const int source = loaded("source");
  images()->get(source)->setColorKey(0x11, 0x22, 0x33);
  images()->get(source)->setAlphaMod(100);
  images()->get(source)->setOwner(IO_SPRITE);
  // A clone refuses a '#' name with -236, unlike create's -492.
  EXPECT_EQ(images()->clone(source, "#copy"), -236);
  const int copy = images()->clone(source, "copy");
  ASSERT_GT(copy, 0);
  Image* clone = images()->get(copy);
  // The clone belongs to the application even though its source is sprite-owned.
  EXPECT_EQ(clone->getOwner(), static_cast<uint32_t>(IO_APPLICATION));
  EXPECT_EQ(clone->getState(), RS_STANDALONE);
  EXPECT_EQ(clone->getWidth(), 2);
  SDL_Surface* original = images()->get(source)->getSurface();
  EXPECT_NE(clone->getSurface(), original);
  EXPECT_EQ(testing::surfacePixel(clone->getSurface(), 1, 1),
            testing::surfacePixel(original, 1, 1));
  const std::string text = report(copy);
  EXPECT_NE(
      text.find("Blend mode 'alpha blending' - Alpha modulation 100 - Colorkey RGB(17,34,51)\n"),
      std::string::npos)
      << text;
  // 7 = 1 for the RGBA surface + 2 for alpha 100 + 4 for the key.
  EXPECT_NE(text.find("BCtrl 7\n"), std::string::npos) << text;
  // The copy is its own: writing into it leaves the source alone.
  SDL_WriteSurfacePixel(clone->getSurface(), 0, 0, 9, 9, 9, 9);
  EXPECT_EQ(testing::surfacePixel(original, 0, 0), 0x000000ffu);
  // The source is sprite-owned, so close(0) alone would not remove it.
  images()->closeByOwner(0, IO_SPRITE);
  images()->close(0);
}

TEST_F(ImageMgrTest, ManagerReportAndLeakWarning) {
  loaded("left");
  images()->create("open", 10);
  images()->close(images()->create("gone", 10));
  kit.clear();
  images()->info(-1);
  // Three created ("left", "open", "gone") with at most three open at once, and two still open
  // after "gone" closed.
  EXPECT_EQ(kit.text(),
            "\n[Image Manager] Info:\n"
            "|  Total elements opened: 3\n"
            "|  Maximum elements opened: 3\n"
            "|  Current elements opened: 2\n"
            "|  Shared elements: opened 0 and closed 0\n"
            "\n");
  // A screen id only drops textures: both images stay.
  EXPECT_TRUE(images()->close(0x04000000));
  EXPECT_EQ(images()->getCount(), 2u);
  kit.clear();
  // Terminate with two images still open prints the leak warning with that count.
  Main::Terminate();
  EXPECT_NE(kit.text().find("\n[ImageMgr] Warning: your application has left 2 elements opened.\n"),
            std::string::npos);
}

TEST_F(ImageMgrTest, EmptyManagerReport) {
  kit.clear();
  // Same call as the per-image report, but with no images the manager prints the empty-list line.
  images()->info(0);
  EXPECT_NE(kit.text().find("|  \n|  - There is not any image created.\n"), std::string::npos)
      << kit.text();
}

}  // namespace
}  // namespace Halvex
