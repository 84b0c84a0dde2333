// Sprites in motion: finding animations, the source and destination
// rectangles read back from the pixels drawn, interpolated positions, and
// frame advance over time by type, speed and the playing flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "image_fixtures.h"
#include "timer/timer.h"

namespace Halvex {
namespace {

constexpr uint64_t kMs = 1000000;  // nanoseconds
constexpr uint32_t kBackground = 0x000000ff;
constexpr uint32_t kMarker = 0xffffffff;

SpriteAnimation animation(uint16_t state, uint8_t type, int first, int last,
                          std::vector<uint16_t> durations = {}, int16_t hotX = 0,
                          int16_t hotY = 0) {
  SpriteAnimation a{};
  a.state = state;
  a.type = type;
  a.firstFrame = static_cast<uint8_t>(first);
  a.lastFrame = static_cast<uint8_t>(last);
  a.frames = static_cast<uint8_t>(last - first + 1);
  a.hotX = hotX;
  a.hotY = hotY;
  for (int frame = first; frame <= last; ++frame) {
    const size_t i = static_cast<size_t>(frame - first);
    a.durations[frame] = i < durations.size() ? durations[i] : 100;
  }
  return a;
}

// The colour of the frame in column `column` and row `row` of a test sheet.
uint32_t frameColor(int column, int row) {
  return static_cast<uint32_t>(0x20 + 0x30 * column) << 24 |
         static_cast<uint32_t>(0x30 + 0x40 * row) << 16 | 0x8000ff;
}

class SpriteAnimationTest : public ::testing::Test {
 protected:
  SpriteMgr* sprites() { return kit.main()->getSpriteMgr(); }
  ImageMgr* images() { return kit.main()->getImageMgr(); }

  // A sheet of columns x rows frames, each filled with its frameColor and a
  // white marker pixel in its top-left corner.
  int sheet(int frameWidth, int frameHeight, int columns, int rows) {
    SDL_Surface* surface =
        SDL_CreateSurface(frameWidth * columns, frameHeight * rows, SDL_PIXELFORMAT_RGBA8888);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const SDL_Rect frame{column * frameWidth, row * frameHeight, frameWidth, frameHeight};
        SDL_FillSurfaceRect(surface, &frame, frameColor(column, row));
        const SDL_Rect marker{frame.x, frame.y, 1, 1};
        SDL_FillSurfaceRect(surface, &marker, kMarker);
      }
    }
    const String name = "sheet" + String(std::to_string(sheets++).c_str());
    const int id = images()->create(name, 10);
    images()->get(id)->attachSurface(surface, true);
    return id;
  }
  // A blank target image; each gets its own name.
  int canvas(int width, int height) {
    const String name = "canvas" + String(std::to_string(canvases++).c_str());
    const int id = images()->create(name, 10);
    images()->get(id)->attachSurface(
        testing::makeRgbaSurface(
            width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), kBackground)),
        true);
    return id;
  }
  uint32_t pixel(int image, int x, int y) {
    return testing::surfacePixel(images()->get(image)->getSurface(), x, y);
  }
  std::string report(int id) {
    kit.clear();
    sprites()->get(id)->info(0);
    return kit.text();
  }

  testing::KitSession kit;
  int canvases = 0;
  int sheets = 0;
};

TEST_F(SpriteAnimationTest, FindingAnimations) {
  const int hero = sprites()->create("hero", 10);
  Sprite* sprite = sprites()->get(hero);
  const SpriteAnimation list[] = {animation(SSC_NORMAL, SAT_LOOP, 0, 3),
                                  animation(SSC_DOWN, SAT_LOOP, 2, 3),
                                  animation(SSC_DOWN, SAT_ONESHOT, 0, 1)};
  ASSERT_EQ(sprite->setSheet(sheet(2, 2, 4, 3), 2, 2, list, 3), 0);

  struct Case {
    int value;
    bool found;
    int animation, frame;
  };
  const Case cases[] = {
      {300, false, -1, -1},                       // a state word no record has
      {-1, false, -1, -1},   {3, false, -1, -1},  // an index past the list
      {0x2000, true, 1, 2},  // the first record with that state word, at its first frame
      {0, true, 0, 2},       // the frame lies in the new range: it stays
      {0, true, 0, 2},       // already current: nothing changes
      {1, true, 1, 2},       {2, true, 2, 0},  // a one shot always starts at its first frame
      {0x4000, false, 2, 0},                   // nothing found: the current animation stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(sprite->selectAnimation(c.value), c.found);
    EXPECT_EQ(sprite->getAnimation(), c.animation);
    EXPECT_EQ(sprite->getFrame(), c.frame);
  }
}

// Frame size 32x48, frame 3 of animation 2, hotspot (16, 40), at (100, 100):
// the frame comes from (96, 96, 32, 48) and lands on (84, 60, 32, 48).
TEST_F(SpriteAnimationTest, SourceAndDestinationRectangles) {
  const int hero = sprites()->create("hero", 10);
  Sprite* sprite = sprites()->get(hero);
  const SpriteAnimation list[] = {animation(SSC_NORMAL, SAT_LOOP, 0, 3),
                                  animation(SSC_UP, SAT_LOOP, 0, 3),
                                  animation(SSC_DOWN, SAT_LOOP, 3, 3, {}, 16, 40)};
  ASSERT_EQ(sprite->setSheet(sheet(32, 48, 4, 3), 32, 48, list, 3), 0);
  ASSERT_TRUE(sprite->selectAnimation(2));
  ASSERT_EQ(sprite->getFrame(), 3);
  const int target = canvas(200, 200);
  sprite->setPosition(100.9f, 100.2f, 0);  // drawn from the position rounded down
  ASSERT_EQ(sprite->render(target), 0);

  const uint32_t color = frameColor(3, 2);
  struct Point {
    int x, y;
    uint32_t expected;
  };
  const Point points[] = {
      {84, 60, kMarker},       {85, 60, color},         {115, 107, color},
      {100, 100, color},       {83, 60, kBackground},   {84, 59, kBackground},
      {116, 107, kBackground}, {115, 108, kBackground},
  };
  for (const Point& p : points) {
    EXPECT_EQ(pixel(target, p.x, p.y), p.expected) << p.x << "," << p.y;
  }
}

// Scaling multiplies the frame and the hotspot; a flip mirrors the frame.
TEST_F(SpriteAnimationTest, ScaledAndFlippedDrawing) {
  const int hero = sprites()->create("hero", 10);
  Sprite* sprite = sprites()->get(hero);
  const SpriteAnimation list[] = {animation(SSC_NORMAL, SAT_LOOP, 1, 1, {}, 2, 1)};
  ASSERT_EQ(sprite->setSheet(sheet(8, 8, 2, 1), 8, 8, list, 1), 0);
  ASSERT_TRUE(sprite->selectAnimation(0));
  const int target = canvas(48, 48);
  sprite->setPosition(20.0f, 20.0f, 0);

  // Scale 2: hotspot (4, 2) and 16x16, so (16, 18) to (31, 33).
  ASSERT_EQ(sprite->renderEx(target, 2.0f, 2.0f, 0.0, nullptr, SDL_FLIP_NONE), 0);
  EXPECT_EQ(pixel(target, 18, 22), frameColor(1, 0));
  EXPECT_EQ(pixel(target, 29, 31), frameColor(1, 0));
  EXPECT_EQ(pixel(target, 14, 24), kBackground);
  EXPECT_EQ(pixel(target, 33, 24), kBackground);
  EXPECT_EQ(pixel(target, 24, 16), kBackground);
  EXPECT_EQ(pixel(target, 24, 35), kBackground);

  // Mirrored, the marker moves from the top-left to the top-right corner: (18, 19) to (25, 26).
  sprite->setPosition(20.0f, 20.0f, 0);
  const int flipped = canvas(48, 48);
  ASSERT_EQ(sprite->renderEx(flipped, 1.0f, 1.0f, 0.0, nullptr, SDL_FLIP_HORIZONTAL), 0);
  EXPECT_EQ(pixel(flipped, 25, 19), kMarker);
  EXPECT_EQ(pixel(flipped, 18, 19), frameColor(1, 0));
}

// Before any animation is selected the first frame is drawn with no hotspot.
TEST_F(SpriteAnimationTest, DrawingBeforeAnyAnimation) {
  const int hero = sprites()->create("hero", 10);
  const SpriteAnimation list[] = {animation(SSC_NORMAL, SAT_LOOP, 1, 1, {}, 3, 3)};
  ASSERT_EQ(sprites()->get(hero)->setSheet(sheet(4, 4, 2, 1), 4, 4, list, 1), 0);
  const int target = canvas(8, 8);
  sprites()->get(hero)->setPosition(2.0f, 2.0f, 0);
  ASSERT_EQ(sprites()->get(hero)->render(target), 0);
  EXPECT_EQ(pixel(target, 2, 2), kMarker);
  EXPECT_EQ(pixel(target, 5, 5), frameColor(0, 0));
  EXPECT_EQ(pixel(target, 6, 6), kBackground);
  // A sheet that is gone.
  images()->closeByOwner(sprites()->get(hero)->getImage(), IO_SPRITE);
  EXPECT_EQ(sprites()->get(hero)->render(target), -1791);
}

// After setPosition(10, 20, 0) and setPosition(30, 20, 1), halfway through the
// logic frame the sprite is drawn at x 20, a quarter of the way through at 15.
TEST_F(SpriteAnimationTest, InterpolatedPosition) {
  const int hero = sprites()->create("hero", 10);
  Sprite* sprite = sprites()->get(hero);
  ASSERT_EQ(sprite->setSheet(sheet(2, 2, 1, 1), 2, 2, nullptr, 0), 0);
  ASSERT_TRUE(kit.main()->getTimer()->init(0));
  kit.main()->getTimer()->setPreferredLogicRate(50);  // 20 ms logic frames

  struct Case {
    uint64_t intoFrame;  // ms
    int x;
    const char* line;
  };
  const Case cases[] = {
      {10, 20, "Logic (30.0,20.0) and graphic (20.0,20.0) positions - Interpolation 'Yes'"},
      {5, 15, "Logic (30.0,20.0) and graphic (15.0,20.0) positions - Interpolation 'Yes'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intoFrame);
    kit.main()->resetFrameTime();
    kit.main()->addFrameTime(c.intoFrame * kMs);
    const int target = canvas(40, 40);
    sprite->setPosition(10.0f, 20.0f, 0);
    sprite->setPosition(30.0f, 20.0f, 1);
    ASSERT_EQ(sprite->render(target), 0);
    EXPECT_EQ(pixel(target, c.x, 20), kMarker);
    EXPECT_EQ(pixel(target, c.x + 1, 21), frameColor(0, 0));
    EXPECT_EQ(pixel(target, c.x - 1, 20), kBackground);
    EXPECT_NE(report(hero).find(c.line), std::string::npos);
  }

  // Placing it again ends the interpolation.
  sprite->setPosition(5.0f, 6.0f, 0);
  EXPECT_NE(
      report(hero).find("Logic (5.0,6.0) and graphic (5.0,6.0) positions - Interpolation 'No'"),
      std::string::npos);
}

TEST_F(SpriteAnimationTest, FrameAdvance) {
  struct Step {
    uint64_t elapsed;  // ms
    int frame;
    bool playing;
  };
  struct Case {
    const char* what;
    SpriteAnimation animation;
    float speed;
    bool enabled;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"loop",
       animation(SSC_NORMAL, SAT_LOOP, 1, 3, {100, 50, 100}),
       1.0f,
       true,
       {{99, 1, true},
        {1, 2, true},
        {50, 3, true},
        {100, 1, true},
        {120, 2, true},
        {230, 2, true}}},
      {"loop, many rounds at once",
       animation(SSC_NORMAL, SAT_LOOP, 1, 3, {100, 50, 100}),
       1.0f,
       true,
       {{250 * 1000 + 120, 2, true}}},
      {"ping-pong",
       animation(SSC_NORMAL, SAT_PINGPONG, 0, 2, {10, 10, 10}),
       1.0f,
       true,
       {{10, 1, true},
        {10, 2, true},
        {10, 1, true},
        {10, 0, true},
        {10, 1, true},
        {45, 1, true},
        {5, 2, true}}},
      {"one shot",
       animation(SSC_NORMAL, SAT_ONESHOT, 0, 2, {10, 10, 10}),
       1.0f,
       true,
       {{25, 2, true}, {4, 2, true}, {1, 2, false}, {100, 2, false}}},
      {"double speed",
       animation(SSC_NORMAL, SAT_LOOP, 0, 1, {100, 100}),
       2.0f,
       true,
       {{49, 0, true}, {1, 1, true}}},
      {"paused", animation(SSC_NORMAL, SAT_LOOP, 0, 1, {10, 10}), 1.0f, false, {{500, 0, true}}},
      {"held by a duration of 0",
       animation(SSC_NORMAL, SAT_LOOP, 0, 2, {10, 0, 10}),
       1.0f,
       true,
       {{10, 1, true}, {500, 1, true}}},
      {"an unknown type stays",
       animation(SSC_NORMAL, 3, 0, 2, {10, 10, 10}),
       1.0f,
       true,
       {{50, 0, true}}},
  };
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int id = sprites()->create("s" + String(std::to_string(count++).c_str()), 10);
    Sprite* sprite = sprites()->get(id);
    ASSERT_EQ(sprite->setSheet(sheet(1, 1, 4, 1), 1, 1, &c.animation, 1), 0);
    ASSERT_TRUE(sprite->selectAnimation(0));
    sprite->setSpeed(c.speed);
    sprite->setAnimationEnabled(c.enabled);
    for (const Step& step : c.steps) {
      sprite->update(step.elapsed * kMs);
      EXPECT_EQ(sprite->getFrame(), step.frame) << "after " << step.elapsed << " ms";
      EXPECT_EQ(sprite->isPlaying(), step.playing) << "after " << step.elapsed << " ms";
    }
    sprites()->close(id);
  }
}

// A finished one shot plays again when it is selected again.
TEST_F(SpriteAnimationTest, AFinishedOneShotRestarts) {
  const int hero = sprites()->create("hero", 10);
  Sprite* sprite = sprites()->get(hero);
  const SpriteAnimation list[] = {animation(SSC_NORMAL, SAT_ONESHOT, 1, 2, {10, 10})};
  ASSERT_EQ(sprite->setSheet(sheet(1, 1, 3, 1), 1, 1, list, 1), 0);
  ASSERT_TRUE(sprite->selectAnimation(SSC_NORMAL));
  sprite->update(30 * kMs);
  ASSERT_FALSE(sprite->isPlaying());
  ASSERT_EQ(sprite->getFrame(), 2);
  EXPECT_TRUE(sprite->selectAnimation(0));
  EXPECT_TRUE(sprite->isPlaying());
  EXPECT_EQ(sprite->getFrame(), 1);
  sprite->update(10 * kMs);
  EXPECT_EQ(sprite->getFrame(), 2);
}

}  // namespace
}  // namespace Halvex
