// The sprite manager and the sprite record: codes, the sheet a sprite takes
// over (owner, prefix, closing, renaming) and the reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "resource_fixture.h"

namespace Halvex {
namespace {

constexpr int kFirstSprite = 0x14000000;

using testing::contains;

// Builds one animation spanning frames first..last of one sheet row. The frame count is inclusive,
// so frames 0 to 3 give 4. Durations are indexed by the absolute frame number, each 100 + 10 *
// frame ms, so frame 2 gets 120. The duration lines in ReportListsTheAnimations depend on this
// formula. With last below first (2 and 1) the count is 0 and the loop sets no duration.
SpriteAnimation animation(uint16_t state, uint8_t type, int first, int last, int16_t hotX = 0,
                          int16_t hotY = 0) {
  SpriteAnimation a{};
  a.state = state;
  a.type = type;
  a.firstFrame = static_cast<uint8_t>(first);
  a.lastFrame = static_cast<uint8_t>(last);
  a.frames = static_cast<uint8_t>(last - first + 1);
  a.hotX = hotX;
  a.hotY = hotY;
  for (int frame = first; frame <= last; ++frame)
    a.durations[frame] = static_cast<uint16_t>(100 + 10 * frame);
  return a;
}

class SpriteTest : public testing::ResourceTest {
 protected:
  SpriteMgr* sprites() { return kit.main()->getSpriteMgr(); }
  // Clears the captured output first, so the result holds only this sprite's report. Flags 0 omits
  // the per-frame duration lines and 1 adds one such line after each animation.
  std::string report(int id, int flags) {
    kit.clear();
    sprites()->get(id)->info(flags);
    return kit.text();
  }
};

// Each entry gives name, version, expected return and expected warning. The empty name and the
// unsupported version fail without using up an id, so the second good sprite still gets
// kFirstSprite + 1. A duplicate name fails and also prints its warning.
TEST_F(SpriteTest, CreateCodes) {
  expectCreates(*sprites(), {
      {"hero", 10, kFirstSprite, ""},
      {"", 10, -511, ""},
      {"hero", 10, -255,
       "\n[SpriteMgr] Warning: couldn't create new sprite 'hero' as its name is already in use.\n"},
      {"bat", 1, -240,
       "\n[SpriteMgr] Warning: requested sprite version '1' has not a valid loader.\n"},
      {"bat", 10, kFirstSprite + 1, ""},
  });
  // Passing 0 closes every sprite this test made.
  sprites()->close(0);
}

TEST_F(SpriteTest, ANewSprite) {
  // ASSERT because the expected report below has the id 0x14000000 written into it.
  ASSERT_EQ(sprites()->create("hero", 10), kFirstSprite);
  const std::string expected =
      "\n- Sprite id 0x14000000 'hero':\n"
      "  Version '1.0' - Uninitialized\n"
      "  Logic (0.0,0.0) and graphic (0.0,0.0) positions - Interpolation 'No'\n"
      "  Image not assigned - Frame size 0x0 - Animation is 'enabled' - Speed '1.0'\n"
      "  Number of animations 0 - Current animation -1 - Current frame -1\n";
  // With no animations there are no duration lines to add, so flags 0 and 1 print the same text.
  EXPECT_EQ(report(kFirstSprite, 0), expected);
  EXPECT_EQ(report(kFirstSprite, 1), expected);
  Sprite* hero = sprites()->get(kFirstSprite);
  // -1 is what getImage returns while no sheet is assigned.
  EXPECT_EQ(hero->getImage(), -1);
  EXPECT_FALSE(hero->selectAnimation(0));
  EXPECT_EQ(hero->render(0), -254);
  // Renaming fails here on a sprite with no sheet; SheetCodes renames the same kind of sprite with
  // 0 once it holds a sheet.
  EXPECT_EQ(sprites()->setName(kFirstSprite, "villain"), -1782);
  sprites()->close(0);
}

TEST_F(SpriteTest, SheetCodes) {
  const int hero = sprites()->create("hero", 10);
  const int other = sprites()->create("other", 10);
  const int sheet = image("sheet", 64, 48);  // 4 x 3 frames of 16x16
  const int blank = images()->create("blank", 10);
  const SpriteAnimation good[] = {animation(SSC_NORMAL, SAT_LOOP, 0, 3),
                                  animation(SSC_UP, SAT_LOOP, 1, 2)};
  // Frames 0..4 need five columns, but a 64-wide sheet cut into 16-wide frames has only four
  // (0..3).
  const SpriteAnimation pastRow[] = {animation(SSC_NORMAL, SAT_LOOP, 0, 4)};
  const SpriteAnimation backwards[] = {animation(SSC_NORMAL, SAT_LOOP, 2, 1)};
  // Four animations need four rows, but 48 / 16 gives only three.
  const SpriteAnimation four[] = {good[0], good[0], good[0], good[0]};

  struct Case {
    const char* what;
    int sprite, image, width, height;
    const SpriteAnimation* animations;
    int count, result;
  };
  // The cases run in order and share state. Every failing case leaves hero without a sheet. "taken
  // over" then gives hero the sheet. The last two cases depend on that: hero already holds a
  // sheet, and sheet now belongs to a sprite, so other cannot take it.
  const Case cases[] = {
      {"no such image", hero, 0x10000077, 16, 16, good, 2, -1782},
      {"image without pixels", hero, blank, 16, 16, good, 2, -236},
      {"frame width 0", hero, sheet, 0, 16, good, 2, -502},
      {"frame wider than the sheet", hero, sheet, 65, 16, good, 2, -502},
      {"negative count", hero, sheet, 16, 16, good, -1, -502},
      {"more animations than rows", hero, sheet, 16, 16, four, 4, -502},
      {"frames past the row", hero, sheet, 16, 16, pastRow, 1, -502},
      {"last frame before the first", hero, sheet, 16, 16, backwards, 1, -502},
      {"taken over", hero, sheet, 16, 16, good, 2, 0},
      {"the sprite has a sheet", hero, image("spare", 16, 16), 16, 16, good, 1, -246},
      {"image of another owner", other, sheet, 16, 16, good, 1, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sprites()->get(c.sprite)->setSheet(c.image, c.width, c.height, c.animations, c.count),
              c.result);
  }
  EXPECT_EQ(sprites()->get(hero)->getImage(), sheet);
  EXPECT_EQ(images()->get(sheet)->getName(), "#S_sheet");
  EXPECT_EQ(images()->get(sheet)->getOwner(), static_cast<uint32_t>(IO_SPRITE));
  // The refused setSheet leaves other's record unchanged, still Uninitialized.
  EXPECT_TRUE(contains(report(other, 0), "  Version '1.0' - Uninitialized\n"));

  // Renaming carries the sheet along; only the sprite manager closes it.
  EXPECT_EQ(sprites()->setName(hero, "other"), -254);
  // The rename goes through and the image's name follows with the #S_ prefix in front of the new
  // sprite name.
  EXPECT_EQ(sprites()->setName(hero, "knight"), 0);
  EXPECT_EQ(images()->get(sheet)->getName(), "#S_knight");
  // The image manager refuses to close an image owned by a sprite. Closing the owning sprite
  // removes the image as well.
  EXPECT_FALSE(images()->close(sheet));
  EXPECT_TRUE(sprites()->close(hero));
  EXPECT_EQ(images()->get(sheet), nullptr);
  sprites()->close(0);
  images()->close(0);
}

TEST_F(SpriteTest, ReportListsTheAnimations) {
  const int hero = sprites()->create("hero", 10);
  const int sheet = image("sheet", 64, 48);
  // SSC_DOWN_LEFT | 3 is reported as state 'Down-Left' with low-state 3. State 0x0042 and type 9
  // match no named value, so both print 'Unknown', and the low-state prints as 66, which is 0x42
  // in decimal.
  const SpriteAnimation list[] = {animation(SSC_NORMAL, SAT_LOOP, 0, 2, 8, 15),
                                  animation(SSC_DOWN_LEFT | 3, SAT_PINGPONG, 1, 3),
                                  animation(0x0042, 9, 3, 3)};
  ASSERT_EQ(sprites()->get(hero)->setSheet(sheet, 16, 16, list, 3), 0);
  // Selecting animation 1 sets current animation 1 and puts the current frame at that animation's
  // first frame, 1.
  ASSERT_TRUE(sprites()->get(hero)->selectAnimation(1));
  sprites()->get(hero)->setSpeed(1.5f);
  // Disabling animation makes the report say 'paused' where a new sprite says 'enabled'.
  sprites()->get(hero)->setAnimationEnabled(false);
  // The logic and graphic positions both take the new value, with interpolation still 'No'.
  sprites()->get(hero)->setPosition(3.5f, -4.0f, 0);

  char imageLine[128];
  // The image id is only known at run time, so its line is formatted here with the same %#6x width
  // the report uses.
  std::snprintf(imageLine, sizeof imageLine,
                "  Image id  %#6x - Frame size 16x16 - Animation is 'paused' - Speed '1.5'\n",
                sheet);
  // Holding a sheet changes the state from Uninitialized to Stand-alone.
  const std::string head =
      "\n- Sprite id 0x14000000 'hero':\n"
      "  Version '1.0' - Stand-alone\n"
      "  Logic (3.5,-4.0) and graphic (3.5,-4.0) positions - Interpolation 'No'\n" +
      std::string(imageLine) + "  Number of animations 3 - Current animation 1 - Current frame 1\n";
  const std::string lines[] = {
      "    Animation '0': Type 'Loop' - State 'Normal' with low-state 0 - HotSpot (8,15) - Frames "
      "3 (0 to 2)\n",
      "    Animation '1': Type 'Ping-Pong' - State 'Down-Left' with low-state 3 - HotSpot (0,0) - "
      "Frames 3 (1 to 3)\n",
      "    Animation '2': Type 'Unknown' - State 'Unknown' with low-state 66 - HotSpot (0,0) - "
      "Frames 1 (3 to 3)\n",
  };
  // One line per animation, listing frames first..last with the helper's durations, e.g. frames
  // 1..3 give 110, 120 and 130 ms.
  const std::string durations[] = {
      "        F0 100ms, F1 110ms, F2 120ms, \n",
      "        F1 110ms, F2 120ms, F3 130ms, \n",
      "        F3 130ms, \n",
  };
  EXPECT_EQ(report(hero, 0), head + lines[0] + lines[1] + lines[2]);
  // With flags 1, each animation's duration line comes right after its description line.
  EXPECT_EQ(report(hero, 1),
            head + lines[0] + durations[0] + lines[1] + durations[1] + lines[2] + durations[2]);
  sprites()->close(0);
}

TEST_F(SpriteTest, ManagerReportAndLeakWarning) {
  kit.clear();
  // With no sprites, the manager report ends with a line saying none exist and prints no sprite
  // entries.
  sprites()->info(0);
  EXPECT_EQ(kit.text(),
            "\n[Sprite Manager] Info:\n"
            "|  Total elements opened: 0\n"
            "|  Maximum elements opened : 0\n"
            "|  Current elements opened : 0\n"
            "|  Shared elements: opened 0 and closed 0\n"
            "|  \n"
            "|  - There is not any sprite created.\n"
            "\n");
  sprites()->create("a", 10);
  sprites()->create("b", 10);
  sprites()->create("c", 10);
  // Closing one sprite lowers the current count to 2. Total and maximum stay at 3.
  sprites()->close(kFirstSprite);
  kit.clear();
  // Passing an id prints the manager header plus only that sprite's entry, which is why 'b' is
  // absent.
  sprites()->info(kFirstSprite + 2);
  const std::string text = kit.text();
  // rfind searching from position 0 can only match at the start, so this checks that the text
  // begins with the header.
  EXPECT_EQ(text.rfind("\n[Sprite Manager] Info:\n"
                       "|  Total elements opened: 3\n"
                       "|  Maximum elements opened : 3\n"
                       "|  Current elements opened : 2\n",
                       0),
            0u);
  EXPECT_TRUE(contains(text, "|  - Sprite id 0x14000002 'c':\n"));
  EXPECT_FALSE(contains(text, "'b'"));
  kit.clear();
  // Terminating with two sprites still open prints a leak warning that counts them.
  Main::Terminate();
  EXPECT_TRUE(contains(kit.text(),
                       "\n[SpriteMgr] Warning: your application has left 2 elements opened.\n"));
}

}  // namespace
}  // namespace Halvex
