// Textures per screen and drawing: records and counters, rebuilds, drawing on
// screens (read back from the renderer) and onto images with flips and scaling.
#include <gtest/gtest.h>

#include <string>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

// Colours are packed RGBA with red in the highest byte and alpha in the lowest, the form that
// screenPixel and surfacePixel return.
constexpr uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff, kBlue = 0x0000ffff, kWhite = 0xffffffff;
constexpr uint32_t kBlack = 0x000000ff;

class TextureTest : public ::testing::Test {
 protected:
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  Image* image(int id) { return images()->get(id); }
  // Creates an image and attaches a surface built from pixels given row by row, so index i lands
  // at (i % width, i / width).
  int makeImage(const char* name, int width, int height, const std::vector<uint32_t>& pixels) {
    const int id = images()->create(name, 10);
    image(id)->attachSurface(testing::makeRgbaSurface(width, height, pixels), true);
    return id;
  }
  // The texture lines of an image's report.
  std::string textureLines(int id) {
    kit.clear();
    image(id)->info(0);
    std::string lines;
    const std::string text = kit.text();
    for (size_t at = text.find("Texture"); at != std::string::npos;
         at = text.find("Texture", at + 1)) {
      lines += text.substr(at, text.find('\n', at) - at + 1);
    }
    return lines;
  }
  // Reads back from the session's renderer, so it sees what was drawn on the main screen.
  uint32_t pixel(int x, int y) { return testing::screenPixel(kit.renderer(), x, y); }

  testing::ScreenSession kit;
};

TEST_F(TextureTest, RecordsCountersAndRebuilds) {
  // The expected texture lines and formats below were recorded with render driver 1, so the test
  // stops on any other driver.
  ASSERT_EQ(kit.screen()->getRenderDriver(), 1);
  const int id = makeImage("quad", 2, 2, {kRed, kGreen, kBlue, kWhite});
  // Drawing on screen 0 creates a texture for the main screen on demand; the report lists it as
  // screen 0x4000000 with 1 in the offline column.
  EXPECT_EQ(image(id)->render(0, nullptr, nullptr), 0);
  EXPECT_EQ(
      textureLines(id),
      "Texture for Screen id 0x4000000 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 1/0\n");

  const int second = kit.openScreen("second");
  // createTexture on a new screen adds a texture counted in the online column. The repeated call
  // also returns 0 and adds neither a texture nor a count.
  EXPECT_EQ(image(id)->createTexture(second), 0);
  EXPECT_EQ(image(id)->createTexture(second), 0);
  const std::string both =
      "Texture for Screen id 0x4000000 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 1/0\n"
      "Texture for Screen id 0x4000001 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 0/1\n";
  EXPECT_EQ(textureLines(id), both);

  // A new key rebuilds every texture, each counted offline once more.
  EXPECT_EQ(image(id)->setColorKey(1, 2, 3), 0);
  EXPECT_EQ(
      textureLines(id),
      "Texture for Screen id 0x4000000 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 2/0\n"
      "Texture for Screen id 0x4000001 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 1/1\n");

  // counter is the cursor and starts at 0. Each call returns the next texture and its screen in
  // report order. Past the last one it returns -1 and sets texture to nullptr and screenId to -1.
  int counter = 0;
  SDL_Texture* texture = nullptr;
  int screenId = 0;
  EXPECT_EQ(image(id)->nextTexture(counter, texture, screenId), 0);
  EXPECT_EQ(screenId, 0x04000000);
  EXPECT_NE(texture, nullptr);
  EXPECT_EQ(image(id)->nextTexture(counter, texture, screenId), 0);
  EXPECT_EQ(screenId, second);
  EXPECT_EQ(image(id)->nextTexture(counter, texture, screenId), -1);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(screenId, -1);

  // Closing a screen drops only its textures and keeps the image.
  kit.main()->getConfigMgr()->close(second);
  EXPECT_EQ(
      textureLines(id),
      "Texture for Screen id 0x4000000 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 2/0\n");
  // Releasing with 0 leaves the image with no texture lines at all.
  EXPECT_EQ(image(id)->releaseTextures(0), 0);
  EXPECT_EQ(textureLines(id), "");
  // The draw cache went with the textures: drawing again makes a new one.
  EXPECT_EQ(image(id)->render(0, nullptr, nullptr), 0);
  EXPECT_EQ(
      textureLines(id),
      "Texture for Screen id 0x4000000 - 'SDL_PIXELFORMAT_ARGB8888' - Opt(offline/online) 1/0\n");
  images()->close(0);
}

TEST_F(TextureTest, ClosingAScreensWindowDropsItsTextures) {
  const int id = makeImage("quad", 2, 2, {kRed, kGreen, kBlue, kWhite});
  const int second = kit.openScreen("second");
  EXPECT_EQ(image(id)->createTexture(second), 0);
  // The renderer goes with the window: no texture of the image may outlive it.
  kit.main()->getConfigMgr()->get(second)->closeWindow();
  EXPECT_EQ(textureLines(id), "");
  // Drawing on the main screen still succeeds after the other screen's window closed.
  EXPECT_EQ(image(id)->render(0, nullptr, nullptr), 0);
  images()->close(0);
}

TEST_F(TextureTest, CreateTextureCodes) {
  const int empty = images()->create("empty", 10);
  // An image without a surface cannot make a texture. render on such an image gives the same -246
  // in DrawingTargetCodes.
  EXPECT_EQ(image(empty)->createTexture(0), -246);
  const int id = makeImage("pixel", 1, 1, {kRed});
  EXPECT_EQ(image(id)->createTexture(0x04000077), -1782);
  const int windowless = kit.main()->getConfigMgr()->create("windowless", 0);
  // For the same windowless screen, createTexture and render return different codes (-1772 and
  // -246). For the unknown id, both return -1782.
  EXPECT_EQ(image(id)->createTexture(windowless), -1772);
  EXPECT_EQ(image(id)->render(windowless, nullptr, nullptr), -246);
  EXPECT_EQ(image(id)->render(0x04000077, nullptr, nullptr), -1782);
  images()->close(0);
}

TEST_F(TextureTest, OpaqueImagesTakeTheWindowFormatOnSoftware) {
  const int opaque = images()->create("opaque", 10);
  image(opaque)->attachSurface(SDL_CreateSurface(2, 2, SDL_PIXELFORMAT_RGB24), true);
  const int keyed = images()->create("keyed", 10);
  image(keyed)->attachSurface(SDL_CreateSurface(2, 2, SDL_PIXELFORMAT_RGB24), true);
  image(keyed)->setColorKey(0, 0, 0);
  // The test compares the format name in each report with the window surface's format. The unkeyed
  // RGB24 image takes the window's format, while the keyed one gets ARGB8888.
  image(opaque)->createTexture(0);
  image(keyed)->createTexture(0);
  const char* windowFormat =
      SDL_GetPixelFormatName(SDL_GetWindowSurface(kit.screen()->getWindow())->format);
  EXPECT_NE(textureLines(opaque).find(std::string("'") + windowFormat + "'"), std::string::npos);
  EXPECT_NE(textureLines(keyed).find("'SDL_PIXELFORMAT_ARGB8888'"), std::string::npos);
  images()->close(0);
}

TEST_F(TextureTest, DrawingOnScreen) {
  const int id = makeImage("quad", 2, 2, {kRed, kGreen, kBlue, kWhite});
  // An unset source or destination is passed as nullptr. expected lists screen points with the
  // colour read back there after the draw.
  struct Case {
    const char* what;
    std::optional<SDL_FRect> source, destination;
    int flip;
    double angle;
    std::vector<std::pair<SDL_Point, uint32_t>> expected;
  };
  // The 90-degree case turns clockwise: red, top-left in the image, lands top-right at (5,4), and
  // blue, bottom-left, lands top-left at (4,4).
  const std::vector<Case> cases{
      {"whole image at (0,0)",
       {},
       {},
       0,
       0.0,
       {{{0, 0}, kRed}, {{1, 0}, kGreen}, {{0, 1}, kBlue}, {{1, 1}, kWhite}, {{2, 2}, kBlack}}},
      {"only a source: that part in place",
       SDL_FRect{1, 1, 1, 1},
       {},
       0,
       0.0,
       {{{1, 1}, kWhite}, {{0, 0}, kBlack}, {{1, 0}, kBlack}}},
      {"destination",
       {},
       SDL_FRect{4, 5, 2, 2},
       0,
       0.0,
       {{{4, 5}, kRed}, {{5, 6}, kWhite}, {{0, 0}, kBlack}}},
      {"horizontal flip",
       {},
       SDL_FRect{4, 4, 2, 2},
       SDL_FLIP_HORIZONTAL,
       0.0,
       {{{4, 4}, kGreen}, {{5, 4}, kRed}, {{4, 5}, kWhite}}},
      {"vertical flip",
       {},
       SDL_FRect{4, 4, 2, 2},
       SDL_FLIP_VERTICAL,
       0.0,
       {{{4, 4}, kBlue}, {{5, 5}, kGreen}}},
      {"90 degrees about the centre",
       {},
       SDL_FRect{4, 4, 2, 2},
       0,
       90.0,
       {{{5, 4}, kRed}, {{5, 5}, kGreen}, {{4, 4}, kBlue}, {{4, 5}, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared to black before each case, so nothing drawn by an earlier case is read back.
    kit.clearScreen();
    // Target 0 is the main screen. The nullptr between angle and flip is passed unset in every
    // case here.
    EXPECT_EQ(image(id)->renderEx(c.angle, nullptr, c.flip, 0, c.source ? &*c.source : nullptr,
                                  c.destination ? &*c.destination : nullptr),
              0);
    for (const auto& [at, colour] : c.expected) {
      EXPECT_EQ(pixel(at.x, at.y), colour) << at.x << "," << at.y;
    }
  }
  images()->close(0);
}

TEST_F(TextureTest, KeyAndModulationOnScreen) {
  const int id = images()->create("keyed", 10);
  // A 2x1 RGB24 surface with magenta at (0,0) and white at (1,0).
  SDL_Surface* surface = SDL_CreateSurface(2, 1, SDL_PIXELFORMAT_RGB24);
  SDL_WriteSurfacePixel(surface, 0, 0, 255, 0, 255, 255);
  SDL_WriteSurfacePixel(surface, 1, 0, 255, 255, 255, 255);
  image(id)->attachSurface(surface, true);
  image(id)->render(0, nullptr, nullptr);
  // Without a key, the magenta pixel is drawn as-is.
  EXPECT_EQ(pixel(0, 0), 0xff00ffffu);
  // The key applies to a texture made before it.
  image(id)->setColorKey(255, 0, 255);
  kit.clearScreen();
  image(id)->render(0, nullptr, nullptr);
  // The keyed magenta pixel is not drawn, so the cleared black shows through while white still
  // appears.
  EXPECT_EQ(pixel(0, 0), kBlack);
  EXPECT_EQ(pixel(1, 0), kWhite);
  // Alpha modulation 0 hides the remaining white pixel as well.
  image(id)->setAlphaMod(0);
  kit.clearScreen();
  image(id)->render(0, nullptr, nullptr);
  EXPECT_EQ(pixel(1, 0), kBlack);
  images()->close(0);
}

TEST_F(TextureTest, DrawingOntoAnImage) {
  const std::vector<uint32_t> quad{kRed, kGreen, kBlue, kWhite};
  const int source = makeImage("source", 2, 2, quad);
  // A 2x2 area at (1,1) inside a 4x4 target: only the centre four pixels change, and the corners
  // checked below stay black.
  const SDL_FRect into{1, 1, 2, 2};
  struct Case {
    int flip;
    uint32_t at11, at21, at12, at22;
  };
  // Each case gives the colours expected at (1,1), (2,1), (1,2) and (2,2). Flipping both ways
  // swaps opposite corners, so red ends up at (2,2).
  const Case cases[] = {
      {SDL_FLIP_NONE, kRed, kGreen, kBlue, kWhite},
      {SDL_FLIP_HORIZONTAL, kGreen, kRed, kWhite, kBlue},
      {SDL_FLIP_VERTICAL, kBlue, kWhite, kRed, kGreen},
      {SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL, kWhite, kBlue, kGreen, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flip);
    // A fresh all-black 4x4 target per case, named after the flip value so no case reuses a name.
    const int target = makeImage(("target" + std::to_string(c.flip)).c_str(), 4, 4,
                                 std::vector<uint32_t>(16, kBlack));
    // An image id as the target makes renderEx draw into that image's surface instead of onto a
    // screen.
    ASSERT_EQ(image(source)->renderEx(0.0, nullptr, c.flip, target, nullptr, &into), 0);
    SDL_Surface* s = image(target)->getSurface();
    EXPECT_EQ(testing::surfacePixel(s, 1, 1), c.at11);
    EXPECT_EQ(testing::surfacePixel(s, 2, 1), c.at21);
    EXPECT_EQ(testing::surfacePixel(s, 1, 2), c.at12);
    EXPECT_EQ(testing::surfacePixel(s, 2, 2), c.at22);
    EXPECT_EQ(testing::surfacePixel(s, 0, 0), kBlack);
    EXPECT_EQ(testing::surfacePixel(s, 3, 3), kBlack);
  }
  // The drawing image keeps its own pixels.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(testing::surfacePixel(image(source)->getSurface(), i % 2, i / 2), quad[i]);
  images()->close(0);
}

TEST_F(TextureTest, DrawingOntoAnImageScalesKeysAndRefreshesItsTextures) {
  const int red = makeImage("red", 2, 2, std::vector<uint32_t>(4, kRed));
  const int target = makeImage("target", 4, 4, std::vector<uint32_t>(16, kBlack));
  // Drawing the target first gives it a texture made from its all-black pixels.
  image(target)->render(0, nullptr, nullptr);
  EXPECT_EQ(pixel(3, 3), kBlack);
  const SDL_FRect whole{0, 0, 4, 4};
  // The 2x2 red image stretched to the whole 4x4 destination covers all 16 pixels.
  ASSERT_EQ(image(red)->render(target, nullptr, &whole), 0);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(testing::surfacePixel(image(target)->getSurface(), i % 4, i / 4), kRed);
  kit.clearScreen();
  image(target)->render(0, nullptr, nullptr);
  EXPECT_EQ(pixel(3, 3), kRed) << "the target's texture follows its surface";

  // A keyed image drawn flipped keeps its key.
  const int keyed = images()->create("keyed", 10);
  // Black at (0,0) and blue at (1,0); the key set below makes the black pixel transparent.
  SDL_Surface* surface = SDL_CreateSurface(2, 1, SDL_PIXELFORMAT_RGB24);
  SDL_WriteSurfacePixel(surface, 0, 0, 0, 0, 0, 255);
  SDL_WriteSurfacePixel(surface, 1, 0, 0, 0, 255, 255);
  image(keyed)->attachSurface(surface, true);
  image(keyed)->setColorKey(0, 0, 0);
  const SDL_FRect row{0, 0, 2, 1};
  // The horizontal flip puts blue at x 0. The keyed black pixel lands at x 1 and is skipped, so
  // the red from the earlier fill stays.
  ASSERT_EQ(image(keyed)->renderEx(0.0, nullptr, SDL_FLIP_HORIZONTAL, target, nullptr, &row), 0);
  EXPECT_EQ(testing::surfacePixel(image(target)->getSurface(), 0, 0), kBlue);
  EXPECT_EQ(testing::surfacePixel(image(target)->getSurface(), 1, 0), kRed);
  images()->close(0);
}

TEST_F(TextureTest, DrawingTargetCodes) {
  const int id = makeImage("pixel", 1, 1, {kRed});
  const int empty = images()->create("empty", 10);
  // Drawing onto an image without a surface gives -1771. Drawing an image without a surface gives
  // -246, as below.
  EXPECT_EQ(image(id)->render(empty, nullptr, nullptr), -1771);
  EXPECT_EQ(image(id)->render(0x10000999, nullptr, nullptr), -1772);
  EXPECT_EQ(image(id)->render(0x20000000, nullptr, nullptr), -236);
  EXPECT_EQ(image(empty)->render(0, nullptr, nullptr), -246);
  images()->close(0);
}

}  // namespace
}  // namespace Halvex
