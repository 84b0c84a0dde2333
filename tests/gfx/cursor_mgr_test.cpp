// The cursor manager: the twenty system cursors, application cursors made from
// images with their hotspots, selecting and showing, the mouse state, codes,
// ownership of the images and the reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/cursor.h"
#include "gfx/cursor_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "resource_fixture.h"

namespace Halvex {
namespace {

// The first system cursor's id; the twenty system cursors take the consecutive ids from here
// through kArrow + 19.
constexpr int kArrow = 0x12000000;
// kArrow + 20, the id the first application cursor receives.
constexpr int kFirstApplicationCursor = 0x12000014;

using testing::contains;

class CursorTest : public testing::ResourceTest {
 protected:
  CursorMgr* cursors() { return kit.main()->getCursorMgr(); }
  // Clears the captured text first, so the result is just this cursor's report.
  std::string report(int id) {
    kit.clear();
    cursors()->get(id)->info(0);
    return kit.text();
  }
  // The id is passed through: -1 gives the summary lines, and 0 also lists every cursor.
  std::string managerReport(int id) {
    kit.clear();
    cursors()->info(id);
    return kit.text();
  }
};

TEST_F(CursorTest, TheSystemCursorsExistFromTheStart) {
  // Twenty cursors exist before the application creates any.
  EXPECT_EQ(cursors()->getCount(), 20u);
  const char* names[] = {"System-Arrow",
                         "System-Ibeam",
                         "System-Wait",
                         "System-Crosshair",
                         "System-Smallwait",
                         "System-Arrow-NW-SE",
                         "System-Arrow-NE-SW",
                         "System-Arrow-W-E",
                         "System-Arrow-N-S",
                         "System-Arrow-ALL",
                         "System-No",
                         "System-Hand",
                         "System-Window-TopLeft",
                         "System-Window-Top",
                         "System-Window-TopRight",
                         "System-Window-Right",
                         "System-Window-BottomRight",
                         "System-Window-Bottom",
                         "System-Window-BottomLeft",
                         "System-Window-Left"};
  for (int i = 0; i < 20; ++i) {
    ASSERT_NE(cursors()->get(kArrow + i), nullptr) << i;
    EXPECT_EQ(cursors()->get(kArrow + i)->getName(), names[i]);
  }
  // A system cursor's report has no hotspot or image line.
  EXPECT_EQ(report(kArrow),
            "\n- Cursor id 0x12000000 'System-Arrow':\n"
            "  Version '1.0' - Uninitialized\n");
  // Whether the cursor shows is SDL's to say (hidden until video starts).
  EXPECT_EQ(managerReport(-1),
            std::string("\n[Cursor Manager] Info:\n"
                        "|  Total elements opened: 20\n"
                        "|  Maximum elements opened: 20\n"
                        "|  Current elements opened: 20\n"
                        "|  Shared elements: opened 0 and closed 0\n"
                        "|  Mouse cursor position (-1.0,-1.0) at Screen id 0xffffffff.\n"
                        "|  ") +
                (SDL_CursorVisible() ? "Shown" : "Hidden") +
                " - Selected Cursor id 0x12000000 - Buttons bitmask 0x0\n"
                "\n");
  EXPECT_TRUE(contains(managerReport(0), "|  - Cursor id 0x12000013 'System-Window-Left':\n"));
  // The mouse position reads -1, -1 until an input event arrives.
  EXPECT_FLOAT_EQ(cursors()->getMouseX(), -1.0f);
  EXPECT_FLOAT_EQ(cursors()->getMouseY(), -1.0f);
}

// Reports list objects in the order they were made, whatever the registry's
// own order: "System-Arrow" first, the application's cursor last; images by
// ascending id too.
TEST_F(CursorTest, ReportsListCursorsAndImagesInAscendingIdOrder) {
  cursors()->create("pointer", 10);
  ImageMgr* images = kit.main()->getImageMgr();
  std::vector<std::string> imageNames;
  // Twelve names, so that sorting as strings ("picture10" before "picture2") would differ from
  // creation order.
  for (int i = 0; i < 12; ++i) {
    imageNames.push_back("picture" + std::to_string(i));
    images->create(imageNames.back().c_str(), 10);
  }
  // Each line is searched for only after the end of the previous match, so the lines must appear
  // in the given order. A failure prints the missing line and the whole text.
  const auto inOrder = [](const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = text.find(line, at);
      if (found == std::string::npos) return ::testing::AssertionFailure() << line << "\n" << text;
      at = found + line.size();
    }
    return ::testing::AssertionSuccess();
  };
  std::vector<std::string> cursorLines;
  // Twenty-one lines: the system cursors, then "pointer" at kArrow + 20. %#6x prints 0x12000000 in
  // full because the width is smaller than the digits.
  for (int i = 0; i <= 20; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "- Cursor id %#6x '%s", kArrow + i,
                  i < 20 ? "System-" : "pointer");
    cursorLines.push_back(line);
  }
  EXPECT_TRUE(inOrder(managerReport(0), cursorLines));
  EXPECT_TRUE(contains(managerReport(0), "|  - Cursor id 0x12000000 'System-Arrow':\n"));
  kit.clear();
  images->info(0);
  std::vector<std::string> imageLines;
  for (const std::string& name : imageNames) imageLines.push_back("'" + name + "'");
  EXPECT_TRUE(inOrder(kit.text(), imageLines));
  images->close(0);
  cursors()->close(kFirstApplicationCursor);
}

// Each entry gives a name, a version, the expected id or error code, and the expected warning. The
// three failures use up no id, so "sword" still gets kFirstApplicationCursor + 1.
TEST_F(CursorTest, CreateAndSetNameCodes) {
  expectCreates(*cursors(), {
      {"pointer", 10, kFirstApplicationCursor, ""},
      {"System-Wait", 10, -255,
       "\n[CursorMgr] Warning: couldn't create new cursor 'System-Wait' as its name is already in "
       "use.\n"},
      {"", 10, -511, ""},
      {"sword", 11, -240,
       "\n[CursorMgr] Warning: requested cursor version '11' has not a valid loader.\n"},
      {"sword", 10, kFirstApplicationCursor + 1, ""},
  });
  const int sword = kFirstApplicationCursor + 1;
  const int picture = image("blade", 8, 8);
  // Attaching the image renames it after its cursor, as checked at the end.
  ASSERT_EQ(cursors()->get(sword)->setImage(picture, 0, 0), 0);

  struct Rename {
    uint32_t id;
    String name;
    int result;
    const char* warning;
  };
  // Each rename's result depends on the renames before it. The unimaged "pointer" gives the same
  // code as a system cursor, an unknown id gives -1791, and an empty name gives -511 here just as
  // in create.
  const Rename renames[] = {
      {kArrow, "Arrow", -1782, ""},  // system cursors have no image
      {kFirstApplicationCursor, "hand", -1782, ""},
      {0x12000077, "hand", -1791, ""},
      {static_cast<uint32_t>(sword), "", -511, ""},
      {static_cast<uint32_t>(sword), "pointer", -254,
       "\n[CursorMgr] Warning: couldn't modify the cursor name to 'pointer' as it is already in "
       "use.\n"},
      {static_cast<uint32_t>(sword), "axe", 0, ""},
  };
  // Clearing before each call ties the captured warning to that call alone.
  for (const Rename& r : renames) {
    SCOPED_TRACE(r.name.c_str());
    kit.clear();
    EXPECT_EQ(cursors()->setName(r.id, r.name), r.result);
    EXPECT_EQ(kit.text(), r.warning);
  }
  EXPECT_EQ(cursors()->get(kArrow)->getName(), "System-Arrow");
  EXPECT_EQ(cursors()->get(sword)->getName(), "axe");
  // The successful rename also renamed the cursor's image.
  EXPECT_EQ(images()->get(picture)->getName(), "#C_axe");
}

// The hotspot is a pixel of the image; PH_CENTER is its middle, PH_SIZE its last pixel.
TEST_F(CursorTest, Hotspots) {
  struct Case {
    int x, y;
    int result;
    int hotX, hotY;
  };
  // The image is 9 x 5. PH_CENTER gives 9 / 2 = 4 or 5 / 2 = 2, and PH_SIZE gives the last pixel,
  // 8 or 4. Coordinates equal to the size, or negative, return -502 and leave the hotspot at 0, 0.
  const Case cases[] = {
      {PH_CENTER, PH_SIZE, 0, 4, 4},
      {PH_SIZE, PH_CENTER, 0, 8, 2},
      {0, 0, 0, 0, 0},
      {8, 4, 0, 8, 4},
      {9, 0, -502, 0, 0},
      {0, 5, -502, 0, 0},
      {-3, 0, -502, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.x) + "," + ::testing::PrintToString(c.y));
    // A new cursor and image for each case, both closed at its end, so the name can be reused.
    const int id = cursors()->create("hot", 10);
    const int picture = image("hot", 9, 5);
    EXPECT_EQ(cursors()->get(id)->setImage(picture, c.x, c.y), c.result);
    int x = -1, y = -1;
    cursors()->get(id)->getHotspot(&x, &y);
    EXPECT_EQ(x, c.hotX);
    EXPECT_EQ(y, c.hotY);
    char line[64];
    std::snprintf(line, sizeof line, "  HotX %d - HotY %d - ", c.hotX, c.hotY);
    EXPECT_TRUE(contains(report(id), line));
    cursors()->close(id);
    images()->close(0);
  }
}

TEST_F(CursorTest, HotspotsMoveOnlyOnApplicationCursorsWithImages) {
  const int id = cursors()->create("mover", 10);
  Cursor* cursor = cursors()->get(id);
  // -246 both for a cursor with no image yet and for a system cursor.
  EXPECT_EQ(cursor->setHotspot(0, 0), -246);  // no image yet
  EXPECT_EQ(cursors()->get(kArrow)->setHotspot(0, 0), -246);
  ASSERT_EQ(cursor->setImage(image("mover", 9, 5), 0, 0), 0);
  struct Case {
    int x, y, result, hotX, hotY;
  } cases[] = {
      {PH_SIZE, PH_CENTER, 0, 8, 2},
      {9, 0, -502, 8, 2},  // outside: the old hotspot stays
      {3, 4, 0, 3, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursor->setHotspot(c.x, c.y), c.result);
    int x = -1, y = -1;
    cursor->getHotspot(&x, &y);
    EXPECT_EQ(x, c.hotX);
    EXPECT_EQ(y, c.hotY);
  }
  // Once an image is set, the cursor has a platform cursor.
  EXPECT_NE(cursor->getPlatformCursor(), nullptr);
  cursors()->close(id);
}

TEST_F(CursorTest, ACursorOwnsItsImage) {
  const int pointer = cursors()->create("pointer", 10);
  const int other = cursors()->create("other", 10);
  const int picture = image("pointer", 4, 4);
  // Before an image is attached, the report shows hotspot 0, 0 and "Image not assigned".
  EXPECT_EQ(report(pointer),
            "\n- Cursor id 0x12000014 'pointer':\n"
            "  Version '1.0' - Uninitialized\n"
            "  HotX 0 - HotY 0 - Image not assigned\n");

  struct Case {
    const char* what;
    int cursor, image, result;
  };
  const int blank = images()->create("blank", 10);
  // The cases run in order: the first successful attach makes the repeat fail because the cursor
  // already has an image, and makes the image unavailable to the other cursor. PH_CENTER on the 4
  // x 4 image gives the hotspot 2, 2 checked below.
  const Case cases[] = {
      {"a system cursor", kArrow, picture, -246},
      {"no such image", pointer, 0x10000077, -1782},
      {"image without pixels", pointer, blank, -236},
      {"taken over", pointer, picture, 0},
      {"the cursor has an image", pointer, picture, -246},
      {"image of another owner", other, picture, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cursors()->get(c.cursor)->setImage(c.image, PH_CENTER, PH_CENTER), c.result);
  }
  EXPECT_EQ(images()->get(picture)->getName(), "#C_pointer");
  // Attaching hands the image to the cursor side.
  EXPECT_EQ(images()->get(picture)->getOwner(), static_cast<uint32_t>(IO_CURSOR));
  char line[64];
  std::snprintf(line, sizeof line, "  HotX 2 - HotY 2 - Image id  %#6x\n", picture);
  const std::string text = report(pointer);
  EXPECT_TRUE(contains(text, "  Version '1.0' - Stand-alone\n"));
  EXPECT_TRUE(contains(text, line));

  // The application cannot close an image the cursor owns.
  EXPECT_FALSE(images()->close(picture));  // not the application's any more
  EXPECT_TRUE(cursors()->close(pointer));
  // Closing the cursor also closes the image it owns.
  EXPECT_EQ(images()->get(picture), nullptr);
  // The failed attach left the pixel-less image with the application.
  EXPECT_EQ(images()->get(blank)->getOwner(), static_cast<uint32_t>(IO_APPLICATION));
  images()->close(0);
  cursors()->close(other);
}

// On a screen, so that SDL's mouse exists.
TEST(CursorMgr, SelectingAndShowing) {
  testing::ScreenSession kit;
  CursorMgr* cursors = kit.main()->getCursorMgr();
  ImageMgr* images = kit.main()->getImageMgr();
  const int pointer = cursors->create("pointer", 10);
  // Without an image there is no platform cursor, so selection fails and the arrow stays selected.
  EXPECT_FALSE(cursors->select(pointer));  // no image, no platform cursor
  EXPECT_FALSE(cursors->select(0x12000077));
  EXPECT_EQ(cursors->getSelected(), static_cast<uint32_t>(kArrow));
  // A video driver may have no system cursors; selecting one then changes nothing.
  const bool systemCursors = cursors->get(kArrow + 11)->getPlatformCursor() != nullptr;
  // Index 11 is "System-Hand".
  EXPECT_EQ(cursors->select(kArrow + 11), systemCursors);
  EXPECT_EQ(cursors->getSelected(), static_cast<uint32_t>(systemCursors ? kArrow + 11 : kArrow));

  const int picture = images->create("pointer", 10);
  images->get(picture)->attachSurface(testing::makeRgbaSurface(2, 2, {0xff, 0xff, 0xff, 0xff}),
                                      true);
  ASSERT_EQ(cursors->get(pointer)->setImage(picture, 1, 1), 0);
  ASSERT_TRUE(cursors->select(pointer)) << SDL_GetError();
  EXPECT_EQ(SDL_GetCursor(), cursors->get(pointer)->getPlatformCursor());

  struct Case {
    bool visible;
    const char* line;
  };
  // Hidden first and then shown, each time checked against the manager report.
  for (const Case& c :
       {Case{false, "|  Hidden - Selected Cursor id 0x12000014 - Buttons bitmask 0x0\n"},
        Case{true, "|  Shown - Selected Cursor id 0x12000014 - Buttons bitmask 0x0\n"}}) {
    ASSERT_TRUE(cursors->show(c.visible)) << SDL_GetError();
    kit.clear();
    cursors->info(-1);
    EXPECT_TRUE(contains(kit.text(), c.line)) << kit.text();
  }

  // Closing the selected cursor falls back on the system arrow.
  EXPECT_TRUE(cursors->close(pointer));
  EXPECT_EQ(cursors->getSelected(), static_cast<uint32_t>(kArrow));
}

// Motion sets the position and replaces the buttons with its state. A press adds its button and
// sets the position, and a release removes its button. Other events change nothing.
TEST_F(CursorTest, MouseStateFollowsInputEvents) {
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  motion.motion.x = 12.5f;
  motion.motion.y = 7.0f;
  motion.motion.state = SDL_BUTTON_LMASK;
  SDL_Event press{};
  press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 13.0f;
  press.button.y = 8.0f;
  // The release shares the press's coordinates, so the position stays at 13, 8.
  SDL_Event release = press;
  release.type = SDL_EVENT_MOUSE_BUTTON_UP;
  release.button.button = SDL_BUTTON_LEFT;
  SDL_Event key{};
  key.type = SDL_EVENT_KEY_DOWN;

  struct Case {
    const SDL_Event* event;
    float x, y;
    uint32_t buttons;
  };
  // State builds up from case to case. Left plus right is pressed, then releasing left leaves
  // right alone, whose mask is 0x4 as the report shows.
  const Case cases[] = {
      {&key, -1.0f, -1.0f, 0},
      {&motion, 12.5f, 7.0f, SDL_BUTTON_LMASK},
      {&press, 13.0f, 8.0f, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK},
      {&release, 13.0f, 8.0f, SDL_BUTTON_RMASK},
  };
  for (const Case& c : cases) {
    cursors()->updateMouse(*c.event);
    EXPECT_FLOAT_EQ(cursors()->getMouseX(), c.x);
    EXPECT_FLOAT_EQ(cursors()->getMouseY(), c.y);
    EXPECT_EQ(cursors()->getButtons(), c.buttons);
  }
  EXPECT_TRUE(contains(managerReport(-1),
                       "|  Mouse cursor position (13.0,8.0) at Screen id 0xffffffff.\n"));
  EXPECT_TRUE(contains(managerReport(-1), " - Buttons bitmask 0x4\n"));
}

TEST_F(CursorTest, CloseAllTakesTheSystemCursorsAndTheImages) {
  const int pointer = cursors()->create("pointer", 10);
  const int picture = image("pointer", 4, 4);
  ASSERT_EQ(cursors()->get(pointer)->setImage(picture, 0, 0), 0);
  const int loose = image("loose", 2, 2);
  // An image that only names the cursor side as its owner, without being attached to any cursor.
  ASSERT_EQ(images()->get(loose)->setOwner(IO_CURSOR), 0);
  const int kept = image("kept", 2, 2);

  // Id 0 closes the system cursors too, and every image owned by the cursor side. The
  // application's "kept" image stays.
  EXPECT_TRUE(cursors()->close(0));
  EXPECT_EQ(cursors()->getCount(), 0u);
  EXPECT_EQ(images()->get(picture), nullptr);
  EXPECT_EQ(images()->get(loose), nullptr);
  EXPECT_NE(images()->get(kept), nullptr);
  EXPECT_TRUE(contains(managerReport(0), "|  \n|  - There is not any cursor created.\n"));
  EXPECT_TRUE(cursors()->close(0));  // nothing left: still true
  images()->close(0);
}

// Only application cursors count as left open.
TEST(CursorMgr, LeakWarningCountsApplicationCursorsOnly) {
  struct Case {
    int level;
    int cursors;
    const char* warning;  // null: none
    bool report;
  };
  // At LL_INFO, no cursors left means no warning and any left means one. LL_DEBUG also prints the
  // manager report at shutdown.
  const Case cases[] = {
      {LL_INFO, 0, nullptr, false},
      {LL_INFO, 1, "\n[CursorMgr] Warning: your application has left 1 elements opened.\n", false},
      {LL_DEBUG, 2, "\n[CursorMgr] Warning: your application has left 2 elements opened.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursors);
    // A fresh session at the case's log level, torn down with Terminate while its output is still
    // captured.
    testing::KitSession kit(c.level);
    for (int i = 0; i < c.cursors; ++i)
      kit.main()->getCursorMgr()->create("left" + String(1, 'a' + i), 10);
    kit.clear();
    Main::Terminate();
    const std::string text = kit.text();
    EXPECT_EQ(contains(text, "[CursorMgr] Warning"), c.warning != nullptr);
    if (c.warning) {
      EXPECT_TRUE(contains(text, c.warning));
    }
    EXPECT_EQ(contains(text, "[Cursor Manager] Info:"), c.report);
  }
}

}  // namespace
}  // namespace Halvex
