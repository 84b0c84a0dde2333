// Colour modulation and blend modes: every mode, with and without modulation,
// drawn onto a screen and onto an image gives the pixels of the blending
// formulas (within one step of 255), and both targets agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/image_tint.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

using testing::contains;

struct Rgba {
  double r, g, b, a;  // 0 to 255
};

// Red is the top byte and alpha the lowest, so kSource 0xc8643280 unpacks to r 200, g 100, b 50, a
// 128. The red shift needs no mask because the value is unsigned 32-bit.
Rgba unpack(uint32_t pixel) {
  return Rgba{static_cast<double>(pixel >> 24), static_cast<double>(pixel >> 16 & 0xff),
              static_cast<double>(pixel >> 8 & 0xff), static_cast<double>(pixel & 0xff)};
}

// The colour and alpha modulation set on an image, where 255 on a channel leaves it unchanged.
struct Modulation {
  uint8_t red, green, blue, alpha;
};

// The product of two 8-bit values as an 8-bit value holds it: whole steps,
// the fraction dropped.
double mul(double a, double b) {
  // For example, mul(200, 128) = floor(25600 / 255) = floor(100.39) = 100.
  return std::floor(a * b / 255);
}

// What a mode makes of a source pixel over an opaque destination pixel, by
// the blending equations, in 0 to 255 steps.
Rgba blended(uint32_t mode, Rgba source, const Modulation& m, Rgba destination) {
  // Colour modulation scales the source colours and alpha modulation scales its alpha before any
  // mode formula applies. With {128, 255, 64, 255} the source becomes {100, 100, 12}, because
  // mul(50, 64) = floor(3200 / 255) = 12.
  const double s[3] = {mul(source.r, m.red), mul(source.g, m.green), mul(source.b, m.blue)};
  const double sa = mul(source.a, m.alpha);
  // The destination is opaque, so its alpha enters no formula.
  const double d[3] = {destination.r, destination.g, destination.b};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    switch (mode) {
      case SDL_BLENDMODE_NONE:
        out[i] = s[i];
        break;
      case SDL_BLENDMODE_BLEND:
        // Unmodulated red: sa = 128, so mul(200, 128) + mul(40, 127) = 100 + floor(5080 / 255) =
        // 100 + 19 = 119.
        out[i] = mul(s[i], sa) + mul(d[i], 255 - sa);
        break;
      case SDL_BLENDMODE_BLEND_PREMULTIPLIED:
        // Premultiplied modes take the source colour as already multiplied by its alpha, so only
        // the destination is scaled.
        out[i] = s[i] + mul(d[i], 255 - sa);
        break;
      case SDL_BLENDMODE_ADD:
        // Unmodulated, this gives red 100 + 40 = 140, green 50 + 80 = 130 and blue 25 + 160 = 185.
        // Other inputs can pass 255, which the return clamps.
        out[i] = mul(s[i], sa) + d[i];
        break;
      case SDL_BLENDMODE_ADD_PREMULTIPLIED:
        out[i] = s[i] + d[i];
        break;
      case SDL_BLENDMODE_MOD:
        // Colour modulate ignores both alphas: red mul(200, 40) = floor(8000 / 255) = 31.
        out[i] = mul(s[i], d[i]);
        break;
      case SDL_BLENDMODE_MUL:
        out[i] = mul(s[i], d[i]) + mul(d[i], 255 - sa);
        break;
    }
  }
  // Sums from the additive and multiply modes are capped at 255. Alpha is given as 255 because the
  // destination is opaque, and within() ignores it anyway.
  return Rgba{std::min(255.0, out[0]), std::min(255.0, out[1]), std::min(255.0, out[2]), 255};
}

// Only the colour channels are compared; alpha plays no part.
bool within(Rgba got, Rgba want, double steps) {
  return std::fabs(got.r - want.r) <= steps && std::fabs(got.g - want.g) <= steps &&
         std::fabs(got.b - want.b) <= steps;
}

std::string text(Rgba c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Each of the seven modes is tried with each of the four modulations, giving 28 combinations.
const uint32_t kModes[] = {SDL_BLENDMODE_NONE,
                           SDL_BLENDMODE_BLEND,
                           SDL_BLENDMODE_BLEND_PREMULTIPLIED,
                           SDL_BLENDMODE_ADD,
                           SDL_BLENDMODE_ADD_PREMULTIPLIED,
                           SDL_BLENDMODE_MOD,
                           SDL_BLENDMODE_MUL};
// No modulation, colour only, alpha only, and colour with alpha.
const Modulation kModulations[] = {
    {255, 255, 255, 255}, {128, 255, 64, 255}, {255, 255, 255, 200}, {200, 90, 255, 100}};
// The source is half transparent, darker than the destination in red and
// lighter in blue; in premultiplied modes the source colours are taken as
// already multiplied by their alpha.
constexpr uint32_t kSource = 0xc8643280;
// An opaque destination: r 40, g 80, b 160.
constexpr uint32_t kDestination = 0x2850a0ff;

class BlendTest : public ::testing::Test {
 protected:
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  Image* image(int id) { return images()->get(id); }
  // Registers an image and gives it a side x side surface in which every pixel is `pixel`.
  int makeImage(const char* name, uint32_t pixel, int side = 2) {
    const int id = images()->create(name, 10);
    image(id)->attachSurface(
        testing::makeRgbaSurface(side, side, std::vector<uint32_t>(side * side, pixel)), true);
    return id;
  }
  // Draw blend mode NONE makes the clear write the colour as it is, with alpha forced to 255, so
  // every test starts from an opaque destination.
  void fillScreen(uint32_t pixel) {
    const Rgba c = unpack(pixel);
    SDL_SetRenderDrawBlendMode(kit.renderer(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(kit.renderer(), static_cast<Uint8>(c.r), static_cast<Uint8>(c.g),
                           static_cast<Uint8>(c.b), 255);
    SDL_RenderClear(kit.renderer());
  }

  testing::ScreenSession kit;
};

TEST_F(BlendTest, EveryModeFollowsItsFormulaOnScreensAndOnImages) {
  const int source = makeImage("source", kSource);
  for (uint32_t mode : kModes) {
    for (const Modulation& m : kModulations) {
      // The trace names the mode and the modulation, so a failure points at one of the 28
      // combinations.
      SCOPED_TRACE("mode " + std::to_string(mode) + " modulation " +
                   text(Rgba{double(m.red), double(m.green), double(m.blue), 0}) + " alpha " +
                   std::to_string(m.alpha));
      ASSERT_TRUE(image(source)->setBlendMode(mode));
      image(source)->setColorMod(m.red, m.green, m.blue);
      image(source)->setAlphaMod(m.alpha);
      // setAlphaMod may turn "none" into alpha blending; the mode asked for wins.
      ASSERT_TRUE(image(source)->setBlendMode(mode));
      // Computed from the same packed values the image and the screen are filled with.
      const Rgba want = blended(mode, unpack(kSource), m, unpack(kDestination));

      fillScreen(kDestination);
      // A 2x2 square at (4,4), so pixel (5,5) lies inside it.
      const SDL_FRect at{4, 4, 2, 2};
      ASSERT_EQ(image(source)->render(0, nullptr, &at), 0);
      const Rgba onScreen = unpack(testing::screenPixel(kit.renderer(), 5, 5));

      // A fresh 4x4 target filled with the destination colour for each combination, so draws from
      // earlier rounds never stack up; it is closed at the end of the round.
      const int target = makeImage("target", kDestination, 4);
      // The square at (4,4) falls outside the 4x4 target. The pixel read below, (1,1), is covered
      // only by the corner draw.
      ASSERT_EQ(image(source)->render(target, nullptr, &at), 0);
      const SDL_FRect corner{0, 0, 2, 2};
      ASSERT_EQ(image(source)->render(target, nullptr, &corner), 0);
      const Rgba onImage = unpack(testing::surfacePixel(image(target)->getSurface(), 1, 1));
      images()->close(target);

      // One step of slack lets either target round the formula's fractions differently.
      EXPECT_TRUE(within(onScreen, want, 1))
          << "screen " << text(onScreen) << " formula " << text(want);
      EXPECT_TRUE(within(onImage, want, 1))
          << "image " << text(onImage) << " formula " << text(want);
      // Screen and image must also agree with each other, not just each with the formula.
      EXPECT_TRUE(within(onImage, onScreen, 1)) << text(onImage) << " " << text(onScreen);
    }
  }
  // Id 0 closes every image, including the source.
  images()->close(0);
}

// A glyph strip: 94 one-column opaque white glyphs between transparent gaps.
SDL_Surface* whiteStrip() {
  // 189 columns by 2 rows: the 94 odd columns are opaque white and the 95 even columns, both ends
  // among them, are fully transparent.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 189; ++x) pixels.push_back(x % 2 ? 0xffffffff : 0xffffff00);
  }
  return testing::makeRgbaSurface(189, 2, pixels);
}

TEST_F(BlendTest, SpritesTilesAndFontsTintThroughTheirImage) {
  Main& main = *kit.main();
  // A one-frame looping animation, so the sprite always shows its single frame.
  SpriteAnimation still{};
  still.type = SAT_LOOP;
  still.frames = 1;
  Sprite* sprite = main.getSpriteMgr()->get(main.getSpriteMgr()->create("sprite", 10));
  Tile* tile = main.getTileMgr()->get(main.getTileMgr()->create("tile", 10));
  Font* font = main.getFontMgr()->get(main.getFontMgr()->create("font", 10));
  const int strip = images()->create("strip", 10);
  image(strip)->attachSurface(whiteStrip(), true);
  ASSERT_EQ(sprite->setSheet(makeImage("sheet", 0xffffffff), 2, 2, &still, 1), 0);
  ASSERT_EQ(tile->setImage(makeImage("cell", 0xffffffff)), 0);
  ASSERT_EQ(font->loadFromImage(strip, 1), 0);
  // The sprite at (2,2) covers the sample pixel (3,3), and the tile at (6,2) covers (7,3).
  sprite->setPosition(2, 2, 0);
  tile->setPosition(6, 2);

  const Modulation tint{200, 100, 50, 128};
  // The sheet, cell and glyphs are all opaque white, so with this tint red is mul(200, 128) +
  // mul(40, 127) = 100 + 19 = 119.
  const Rgba want = blended(SDL_BLENDMODE_BLEND, unpack(0xffffffff), tint, unpack(kDestination));
  // With additive blending red is 100 + 40 = 140.
  const Rgba added = blended(SDL_BLENDMODE_ADD, unpack(0xffffffff), tint, unpack(kDestination));
  // Function objects let one loop drive a sprite, a tile and a font through the same setter calls.
  struct Case {
    const char* what;
    std::function<bool(uint8_t, uint8_t, uint8_t)> colorMod;
    std::function<bool(int)> alphaMod;
    std::function<bool(uint32_t)> blendMode;
    std::function<void()> draw;
    int x, y;  // a pixel the drawing covers
  };
  const std::vector<Case> cases{
      {"sprite", [&](uint8_t r, uint8_t g, uint8_t b) { return sprite->setColorMod(r, g, b); },
       [&](int a) { return sprite->setAlphaMod(a); },
       [&](uint32_t m) { return sprite->setBlendMode(m); }, [&] { sprite->render(0); }, 3, 3},
      {"tile", [&](uint8_t r, uint8_t g, uint8_t b) { return tile->setColorMod(r, g, b); },
       [&](int a) { return tile->setAlphaMod(a); },
       [&](uint32_t m) { return tile->setBlendMode(m); }, [&] { tile->render(0); }, 7, 3},
      {"font", [&](uint8_t r, uint8_t g, uint8_t b) { return font->setColorMod(r, g, b); },
       [&](int a) { return font->setAlphaMod(a); },
       [&](uint32_t m) { return font->setBlendMode(m); }, [&] { font->drawText("!!!!", false, 0); },
       -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tint is set once per object, so both modes below run under the same colour and alpha
    // modulation.
    ASSERT_TRUE(c.colorMod(tint.red, tint.green, tint.blue));
    ASSERT_TRUE(c.alphaMod(tint.alpha));
    for (uint32_t mode : {uint32_t{SDL_BLENDMODE_BLEND}, uint32_t{SDL_BLENDMODE_ADD}}) {
      ASSERT_TRUE(c.blendMode(mode));
      fillScreen(kDestination);
      c.draw();
      int x = c.x;
      // Text: the first pixel of the first row that the glyphs changed.
      for (int column = 0; x < 0 && column < 16; ++column) {
        if (testing::screenPixel(kit.renderer(), column, 0) != kDestination) x = column;
      }
      // Fails when none of the first 16 columns of row 0 changed, meaning no text was drawn.
      ASSERT_GE(x, 0);
      const Rgba got = unpack(testing::screenPixel(kit.renderer(), x, c.y));
      const Rgba& expected = mode == SDL_BLENDMODE_BLEND ? want : added;
      EXPECT_TRUE(within(got, expected, 1)) << text(got) << " formula " << text(expected);
    }
  }
  // A sprite with no sheet refuses colour modulation.
  EXPECT_FALSE(
      main.getSpriteMgr()->get(main.getSpriteMgr()->create("bare", 10))->setColorMod(1, 2, 3));
  // 0x40 is rejected as a blend mode.
  EXPECT_FALSE(sprite->setBlendMode(0x40));
  main.getSpriteMgr()->close(0);
  main.getTileMgr()->close(0);
  main.getFontMgr()->close(0);
  images()->close(0);
}

TEST_F(BlendTest, TheBlendModeFollowsTheBlendControl) {
  const int id = makeImage("plain", 0xffffffff);
  Image& plain = *image(id);
  struct Step {
    const char* what;
    std::function<void()> act;
    uint32_t mode;
    const char* line;  // the report's attribute line
  };
  const std::vector<Step> steps{
      {"additive chosen", [&] { plain.setBlendMode(SDL_BLENDMODE_ADD); }, SDL_BLENDMODE_ADD,
       "Blend mode 'additive blending' - Alpha modulation 255"},
      {"alpha modulation keeps the chosen mode", [&] { plain.setAlphaMod(100); }, SDL_BLENDMODE_ADD,
       "BCtrl 3"},
      {"and so does its end", [&] { plain.setAlphaMod(255); }, SDL_BLENDMODE_ADD, "BCtrl 1"},
      {"multiply", [&] { plain.setBlendMode(SDL_BLENDMODE_MUL); }, SDL_BLENDMODE_MUL,
       "Blend mode 'color multiply'"},
      {"premultiplied", [&] { plain.setBlendMode(SDL_BLENDMODE_BLEND_PREMULTIPLIED); },
       SDL_BLENDMODE_BLEND_PREMULTIPLIED, "Blend mode 'premultiplied alpha blending'"},
      {"none chosen", [&] { plain.setBlendMode(SDL_BLENDMODE_NONE); }, SDL_BLENDMODE_NONE,
       "Blend mode 'no' - Alpha modulation 255 - Colorkey 'no'"},
      {"a key brings alpha blending back", [&] { plain.setColorKey(0, 0, 0); }, SDL_BLENDMODE_BLEND,
       "BCtrl 4"},
      {"an unknown mode changes nothing", [&] { EXPECT_FALSE(plain.setBlendMode(3)); },
       SDL_BLENDMODE_BLEND, "Blend mode 'alpha blending'"},
      {"the key removed", [&] { plain.setColorKey(-1, 0, 0); }, SDL_BLENDMODE_NONE, "BCtrl 0"},
      {"a tint", [&] { plain.setColorMod(1, 2, 3); }, SDL_BLENDMODE_NONE,
       "Color modulation RGB(1,2,3) - BCtrl 0"},
  };
  // The steps run in order on one image, so each expected mode depends on the steps before it. For
  // example, the unknown-mode step expects alpha blending only because the colour-key step just
  // before switched to it.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(plain.getBlendMode(), step.mode);
    // Cleared first, so the captured text holds only this step's report.
    kit.clear();
    plain.info(0);
    EXPECT_TRUE(contains(kit.text(), step.line)) << kit.text();
  }
  uint8_t r = 0, g = 0, b = 0;
  plain.getColorMod(&r, &g, &b);
  // The last step set the colour modulation to 1, 2, 3, which sums to 6.
  EXPECT_EQ(r + g + b, 6);
  images()->close(0);
}

TEST_F(BlendTest, AScopedTintMultipliesAndPutsEverythingBack) {
  const int id = makeImage("shared", kSource);
  Image& shared = *image(id);
  shared.setColorMod(200, 100, 255);
  shared.setAlphaMod(200);
  kit.clear();
  shared.info(0);
  // The full report before the scoped tint, compared again after the scope ends.
  const std::string before = kit.text();
  {
    // The tint multiplies onto the current settings: red 200 x 128 / 255 gives 100, green 100 x
    // 255 / 255 stays 100, blue 255 x 0 gives 0, and alpha 200 x 128 / 255 gives 100.
    ScopedImageTint tint(&shared, 128, 255, 0, 128, SDL_BLENDMODE_ADD);
    uint8_t r = 0, g = 0, b = 0;
    shared.getColorMod(&r, &g, &b);
    EXPECT_EQ(r, 100);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(shared.getAlphaMod(), 100);
    EXPECT_EQ(shared.getBlendMode(), SDL_BLENDMODE_ADD);
    fillScreen(kDestination);
    ASSERT_EQ(shared.render(0, nullptr, nullptr), 0);
    // The formula uses the combined modulation read back above, not the tint's own arguments.
    const Rgba want =
        blended(SDL_BLENDMODE_ADD, unpack(kSource), {100, 100, 0, 100}, unpack(kDestination));
    const Rgba got = unpack(testing::screenPixel(kit.renderer(), 0, 0));
    EXPECT_TRUE(within(got, want, 1)) << text(got) << " formula " << text(want);
  }
  kit.clear();
  shared.info(0);
  // The same attributes; only the texture the draw made is new.
  EXPECT_EQ(kit.text().substr(0, kit.text().find("  Texture")), before);
  { ScopedImageTint nothing(nullptr, 1, 2, 3); }
  images()->close(0);
}

}  // namespace
}  // namespace Halvex
