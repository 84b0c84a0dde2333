// Widgets: placement and sizing, values, fading on a simulated clock, mouse
// input with the GUI events it posts, dragging, drawing and the report.
#include <SDL3/SDL_surface.h>

#include <string>

#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gui/widget_placement.h"
#include "gui_fixture.h"

namespace Halvex::testing {
namespace {

// ---- placement ----

struct PlaceCase {
  // Inputs to one placeAxis call: the offset and mode, the object and area sizes on that axis,
  // which axis it is, and whether the object must stay fully inside.
  PositionSpec spec;
  int object, area;
  bool horizontal, enclose;
  int expected;
};

// The offset is added to the mode's base. Centre is (area-object)/2, so (100-10)/2+5 = 50. Right
// and bottom start at area-object, so 100-10+3 = 93.
TEST(WidgetPlacement, PlacesEachModeOnItsAxisAndKeepsTheObjectReachable) {
  const PlaceCase cases[] = {
      {{5, POS_ABSOLUTE}, 10, 100, true, false, 5},
      {{5, POS_CENTER}, 10, 100, true, false, 50},
      {{0, POS_CENTER}, 11, 100, false, false, 44},  // 44.5 truncated
      {{3, POS_RIGHT}, 10, 100, true, false, 93},
      {{3, POS_RIGHT}, 10, 100, false, false, 3},    // horizontal mode on y: absolute
      {{2, POS_BOTTOM}, 10, 100, false, false, 92},
      {{2, POS_BOTTOM}, 10, 100, true, false, 2},    // vertical mode on x: absolute
      {{7, POS_TOP}, 10, 100, false, false, 7},
      {{7, POS_LEFT}, 10, 100, true, false, 7},
      {{7, 0x12345678}, 10, 100, true, false, 7},    // unknown mode adds nothing
      {{-20, POS_ABSOLUTE}, 10, 100, true, true, 0},
      {{95, POS_ABSOLUTE}, 10, 100, true, true, 90},
      {{0, POS_CENTER}, 120, 100, true, true, 0},    // too big: left edge kept
      {{-20, POS_ABSOLUTE}, 10, 100, true, false, -6},  // 4 pixels stay inside
      {{-6, POS_ABSOLUTE}, 10, 100, true, false, -6},
      {{99, POS_ABSOLUTE}, 10, 100, false, false, 96},
  };
  // Enclosed results are clamped to 0..area-object, or to 0 when the object is larger than the
  // area. Otherwise they are clamped to -(object-4)..area-4, so with size 10, an offset of 99
  // gives 96.
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(detail::placeAxis(c.spec, c.object, c.area, c.horizontal, c.enclose), c.expected)
        << "offset " << c.spec.value << " mode " << std::hex << c.spec.mode << std::dec << " object "
        << c.object << (c.horizontal ? " x" : " y") << (c.enclose ? " enclosed" : "");
  }
}

// Builds a panel with one child on demand and remembers the panel so the test can close it.
class WidgetTest : public GuiTest {
 protected:
  // A 200 x 100 panel at the origin with one child widget under key 1.
  Widget* panelWithChild() {
    // Stored so the caller can close the panel by id after each case.
    panel_ = newPanel("panel");
    // At 200x100 the parent is smaller than the 800x600 screen, so the two size limits give
    // different results.
    panel_->getWidget()->setSize(200, 100);
    panel_->getWidget()->setStatus(WS_SHOWN);
    return panel_->addChild(1);
  }
  // Null while no panel is open; tests reset it after closing.
  Panel* panel_ = nullptr;
};

// ---- size ----

struct SizeCase {
  // One setSize call on a loose or parented widget, with the expected result and the size that
  // follows.
  bool parented;
  uint32_t features;
  int status;
  int width, height;
  int result, expectedWidth, expectedHeight;
};

TEST_F(WidgetTest, SizeIsAtLeastEightAndAtMostTheParentOrScreen) {
  // A loose widget that is fading refuses the resize with -1 and keeps its default 15x15. A size
  // that is too small rises to 8, and one that is too large falls to the parent's or the screen's
  // size.
  const SizeCase cases[] = {
      {false, 0, WS_HIDDEN, 3, 3, 0, 8, 8},
      {false, 0, WS_HIDDEN, 5000, 5000, 0, 800, 600},  // the default screen
      {true, 0, WS_HIDDEN, 5000, 5000, 0, 200, 100},   // the parent panel
      {true, WF_DETACH, WS_HIDDEN, 5000, 5000, 0, 800, 600},
      {true, 0, WS_SHOWING, 50, 60, 0, 50, 60},        // fading matters only on screens
      {false, 0, WS_SHOWING, 50, 60, -1, 15, 15},
      {false, 0, WS_HIDING, 50, 60, -1, 15, 15},
  };
  for (const SizeCase& c : cases) {
    // Built on every iteration, so each loose case starts from the default size and status.
    Widget loose(0x42000077, "loose", nullptr);
    Widget* widget = c.parented ? panelWithChild() : &loose;
    widget->setFeature(c.features, true);
    widget->setStatus(c.status);
    EXPECT_EQ(widget->setSize(c.width, c.height), c.result) << c.width << "x" << c.height;
    EXPECT_EQ(widget->getWidth(), c.expectedWidth);
    EXPECT_EQ(widget->getHeight(), c.expectedHeight);
    // Closing the panel after each parented case means the next case builds a fresh panel under
    // the same name.
    if (panel_) gui()->close(static_cast<int>(panel_->getID()));
    panel_ = nullptr;
  }
}

TEST_F(WidgetTest, ValueStaysWithinZeroAndTheMaximumAndIsFrozenWhileDisabled) {
  Widget widget(0x42000077, "value", nullptr);
  // A maximum of 0 is raised to 1, so values are clamped into 0..1.
  widget.setMaxValue(0);
  EXPECT_EQ(widget.getMaxValue(), 1);
  widget.setValue(-5);
  EXPECT_EQ(widget.getValue(), 0);
  widget.setValue(9);
  EXPECT_EQ(widget.getValue(), 1);
  // Lowering the maximum below the current value pulls the value down with it: 7 becomes 5.
  widget.setMaxValue(10);
  widget.setValue(7);
  widget.setMaxValue(5);
  EXPECT_EQ(widget.getValue(), 5);
  widget.setStatus(WS_DISABLED);
  // While the widget is disabled, setValue leaves the value alone.
  widget.setValue(2);
  EXPECT_EQ(widget.getValue(), 5);
  EXPECT_EQ(widget.setText("ignored", {}, {}), 0);
  String text = "unchanged";
  // getText overwrites its argument, so the string reads back empty because no text was ever set.
  widget.getText(text);
  EXPECT_EQ(text, "");
}

// ---- fading ----

uint64_t gNow = 0;
// Once setWidgetClock installs it, widgets read the current time from gNow, so each case moves
// time by assigning to it.
uint64_t simulatedClock() { return gNow; }

// One fade case: the starting status, the time between two updates, and the status and alpha
// afterwards.
struct FadeCase {
  int status;
  uint64_t elapsed;
  int expectedStatus;
  int expectedAlpha;
};

TEST_F(WidgetTest, FadesOverOneSecondOfUpdates) {
  setWidgetClock(simulatedClock);
  // Alpha grows linearly to the widget alpha of 200 over 1000 ms, so 500 ms gives 100, and hiding
  // for 250 ms gives 200-50 = 150. The status only switches once more than 1000 ms have passed, so
  // at exactly 1000 ms the widget is still fading.
  const FadeCase cases[] = {
      {WS_SHOWING, 0, WS_SHOWING, 0},      {WS_SHOWING, 500, WS_SHOWING, 100},
      {WS_SHOWING, 1000, WS_SHOWING, 200}, {WS_SHOWING, 1001, WS_SHOWN, 200},
      {WS_HIDING, 250, WS_HIDING, 150},    {WS_HIDING, 1001, WS_HIDDEN, 200},
  };
  // A zeroed user event is enough to drive update.
  SDL_Event tick;
  SDL_zero(tick);
  tick.type = SDL_EVENT_USER;
  for (const FadeCase& c : cases) {
    // A fresh widget per case, so no fade time carries over from the previous case.
    Widget widget(0x42000077, "fader", nullptr);
    widget.setAlpha(200);
    widget.setStatus(c.status);
    // Set before the first update so that the start time it records is known.
    gNow = 5000;
    widget.update(tick, 0);  // the fade starts at the first update
    gNow += c.elapsed;
    widget.update(tick, 0);
    EXPECT_EQ(widget.getRawStatus(), c.expectedStatus) << c.status << " after " << c.elapsed;
    EXPECT_EQ(widget.getAlpha(), c.expectedAlpha) << c.status << " after " << c.elapsed;
  }
}

// ---- mouse input and GUI events ----

TEST_F(WidgetTest, PressAndReleasePostOneActionAndRepostTheReleaseAsMotion) {
  // A 50x20 button at (10,10); the point (20,15) lies inside it.
  Widget button(0x42000077, "button", nullptr);
  button.setSize(50, 20);
  button.setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
  button.setFeature(WF_EVENTS, true);
  button.setStatus(WS_SHOWN);
  // The value 4 is what the action event carries in data2.
  button.setMaxValue(9);
  button.setValue(4);

  EXPECT_EQ(button.update(mouse(SDL_EVENT_MOUSE_MOTION, 20, 15), 0), WU_MOUSEOVER);
  EXPECT_EQ(button.getState(), WT_HOVERED);
  // The press keeps the mouse-over flag and adds WU_PRESSED. Nothing is posted until the release.
  EXPECT_EQ(button.update(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 15), 0), WU_MOUSEOVER | WU_PRESSED);
  EXPECT_EQ(button.getState(), WT_PRESSED);
  EXPECT_TRUE(drainEvents().empty());

  // A release over the pressed button turns it into WT_ACTION and posts two events: the action,
  // then a motion event at the release point.
  button.update(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 15), 0);
  EXPECT_EQ(button.getState(), WT_ACTION);
  const std::vector<SDL_Event> events = drainEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, static_cast<uint32_t>(GUI_WIDGET_EVENT));
  EXPECT_EQ(events[0].user.code, WE_ACTION);
  // data1 and data2 point to the widget's id and value.
  EXPECT_EQ(*static_cast<uint32_t*>(events[0].user.data1), button.getID());
  EXPECT_EQ(*static_cast<int32_t*>(events[0].user.data2), 4);
  EXPECT_EQ(events[1].type, static_cast<uint32_t>(SDL_EVENT_MOUSE_MOTION));
  EXPECT_EQ(events[1].motion.x, 20.0f);
  EXPECT_EQ(events[1].motion.y, 15.0f);

  // The action lasts one update.
  button.update(events[1], 0);
  // Once the reposted motion is fed back, the button is hovered again and nothing new is posted.
  EXPECT_EQ(button.getState(), WT_HOVERED);
  EXPECT_TRUE(drainEvents().empty());
}

TEST_F(WidgetTest, WithoutEventsTheStateFallsBackAndNothingIsPosted) {
  Widget button(0x42000077, "button", nullptr);
  button.setSize(50, 20);
  button.setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
  button.setStatus(WS_SHOWN);
  // Without WF_EVENTS the result carries WU_EVENTS_OFF next to the usual flags.
  EXPECT_EQ(button.update(mouse(SDL_EVENT_MOUSE_MOTION, 20, 15), 0), WU_MOUSEOVER | WU_EVENTS_OFF);
  // The press is still reported; only the state does not stick.
  EXPECT_EQ(button.update(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 15), 0),
            WU_MOUSEOVER | WU_PRESSED | WU_EVENTS_OFF);
  button.update(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 15), 0);
  // The press made no action, so the release leaves the state normal and posts nothing.
  EXPECT_EQ(button.getState(), WT_NORMAL);
  EXPECT_TRUE(drainEvents().empty());
  // Not shown: not updated at all.
  button.setStatus(WS_HIDDEN);
  // The result -1 marks an update refused because the widget is not shown.
  EXPECT_EQ(button.update(mouse(SDL_EVENT_MOUSE_MOTION, 20, 15), 0), -1);
}

TEST_F(WidgetTest, PostsMouseOverWhileHoveredAndLostFocusWhenLeft) {
  Widget widget(0x42000077, "hover", nullptr);
  widget.setSize(50, 20);
  widget.setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
  // Both optional events are switched on together with WF_EVENTS.
  widget.setFeature(WF_EVENTS | WF_MOUSEOVER_EVENT | WF_LOSTFOCUS_EVENT, true);
  widget.setStatus(WS_SHOWN);
  SDL_Event reset;
  SDL_zero(reset);
  // A GUI_NULL_EVENT carries no position; the last step shows that it ends a hover.
  reset.type = GUI_NULL_EVENT;

  struct Step {
    const char* what;
    SDL_Event event;
    std::vector<int> codes;
  };
  // Mouse-over is posted on every update while the pointer is inside. Lost focus is posted once on
  // leaving, and nothing while outside. A null event during a hover also posts lost focus.
  const Step steps[] = {
      {"enter", mouse(SDL_EVENT_MOUSE_MOTION, 20, 15), {WE_MOUSEOVER}},
      {"stay", mouse(SDL_EVENT_MOUSE_MOTION, 21, 15), {WE_MOUSEOVER}},
      {"leave", mouse(SDL_EVENT_MOUSE_MOTION, 200, 15), {WE_LOSTFOCUS}},
      {"stay out", mouse(SDL_EVENT_MOUSE_MOTION, 201, 15), {}},
      {"enter again", mouse(SDL_EVENT_MOUSE_MOTION, 20, 15), {WE_MOUSEOVER}},
      {"null event", reset, {WE_LOSTFOCUS}},
  };
  for (const Step& step : steps) {
    // The cursor manager follows the step's own mouse position.
    if (step.event.type == SDL_EVENT_MOUSE_MOTION) session().main()->getCursorMgr()->updateMouse(step.event);
    widget.update(step.event, 0);
    // guiCodes keeps the codes of the drained GUI events, so each step is checked against only its
    // own posts.
    EXPECT_EQ(guiCodes(drainEvents()), step.codes) << step.what;
  }
}

// One drag: whether the widget is enclosed, the dragAllowed argument to update, the mouse move,
// and the final position.
struct DragCase {
  bool enclose;
  int dragAllowed;
  float moveX, moveY;
  int expectedX, expectedY;
};

TEST_F(WidgetTest, DragMovesWithinTheParentEnclosedOrWithFourPixelsInside) {
  // The 40x20 child starts at (10,10) in the 200x100 panel. Enclosed, it stops at 200-40 = 160 or
  // at 0. Otherwise it stops at 200-4 = 196, or at -(40-4) = -36 and -(20-4) = -16.
  const DragCase cases[] = {
      {false, 1, 20, 5, 30, 15},
      {true, 1, 500, 0, 160, 10},    // stops at parent width - widget width
      {false, 1, 500, 0, 196, 10},   // 4 pixels stay inside
      {true, 1, -500, -500, 0, 0},
      {false, 1, -500, -500, -36, -16},
      {false, 0, 20, 5, 10, 10},     // drag not allowed by the caller
  };
  for (const DragCase& c : cases) {
    Widget* child = panelWithChild();
    // WF_ENCLOSE is added only for enclosed cases. The braces keep both arms of the conditional as
    // uint32_t.
    child->setFeature(WF_DRAGDROP | WF_EVENTS | (c.enclose ? uint32_t{WF_ENCLOSE} : 0u), true);
    child->setSize(40, 20);
    child->setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
    child->setStatus(WS_SHOWN);

    // The press at (15,15) lands inside the child, whose absolute place equals its place in the
    // panel because the panel sits at the origin.
    const int started = child->update(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 15, 15), c.dragAllowed);
    // Whether a press starts a drag is decided by the caller's argument, not by the feature alone.
    EXPECT_EQ((started & WU_DRAGGED) != 0, c.dragAllowed != 0);
    child->update(mouse(SDL_EVENT_MOUSE_MOTION, 15 + c.moveX, 15 + c.moveY), c.dragAllowed);
    child->update(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 15 + c.moveX, 15 + c.moveY), c.dragAllowed);
    EXPECT_EQ(child->getX(), c.expectedX) << "move " << c.moveX << "," << c.moveY << (c.enclose ? " enclosed" : "");
    EXPECT_EQ(child->getY(), c.expectedY) << "move " << c.moveX << "," << c.moveY << (c.enclose ? " enclosed" : "");
    // A move after the release drags no more.
    child->update(mouse(SDL_EVENT_MOUSE_MOTION, 100, 60), c.dragAllowed);
    EXPECT_EQ(child->getX(), c.expectedX);
    // Closes the panel together with its child, and drains the queue so the next case starts
    // empty.
    gui()->close(static_cast<int>(panel_->getID()));
    drainEvents();
  }
}

TEST_F(WidgetTest, ChildrenArePlacedRelativeToTheirPanel) {
  Widget* child = panelWithChild();
  child->setPosition({5, POS_ABSOLUTE}, {6, POS_ABSOLUTE});
  // The panel is moved after the child is placed. The child's absolute position still follows it:
  // 100+5 and 50+6.
  panel_->getWidget()->setPosition({100, POS_ABSOLUTE}, {50, POS_ABSOLUTE});
  child->setStatus(WS_SHOWN);
  // The pointer is one pixel inside the child's absolute corner.
  child->update(mouse(SDL_EVENT_MOUSE_MOTION, 106, 57), 0);
  EXPECT_EQ(child->getAbsoluteX(), 105);
  EXPECT_EQ(child->getAbsoluteY(), 56);
  EXPECT_EQ(child->getState(), WT_NORMAL);  // no WF_EVENTS
}

// ---- drawing ----

class WidgetRenderTest : public WidgetTest {
 protected:
  // Adds a 64x64 image, cleared to transparent black, that the widgets render into by image id.
  void SetUp() override {
    WidgetTest::SetUp();
    ImageMgr* images = session().main()->getImageMgr();
    canvas_ = images->create("canvas", 10);
    SDL_Surface* surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ARGB8888);
    SDL_ClearSurface(surface, 0, 0, 0, 0);
    ASSERT_TRUE(images->get(canvas_)->attachSurface(surface, true));
  }
  // Reads one canvas pixel as RGBA.
  SDL_Color pixel(int x, int y) {
    SDL_Color c{};
    SDL_ReadSurfacePixel(session().main()->getImageMgr()->get(canvas_)->getSurface(), x, y, &c.r, &c.g, &c.b,
                         &c.a);
    return c;
  }
  int canvas_ = 0;
};

// SDL_Color has no ==, so one is defined for the pixel checks.
bool operator==(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// One render call: the widget's status and alpha, the alpha passed to render, and the expected
// result.
struct RenderCase {
  int status;
  uint8_t widgetAlpha;
  int renderAlpha;
  int result;
};

TEST_F(WidgetRenderTest, RefusesWhatIsNotShownOrFullyTransparent) {
  // Only the last case draws, so the transparent pixel the earlier cases expect is not yet
  // painted. A widget alpha of 0 is refused even when the render alpha is 255.
  const RenderCase cases[] = {
      {WS_HIDDEN, 255, -1, -1}, {WS_DISABLED, 255, -1, -1}, {WS_SHOWN, 255, 0, -1},
      {WS_SHOWN, 0, -1, -1},    {WS_SHOWN, 0, 255, -1},     {WS_SHOWN, 255, 0x100, -1},  // low byte 0
      {WS_SHOWN, 255, -1, 0},
  };
  for (const RenderCase& c : cases) {
    Widget widget(0x42000077, "box", nullptr);
    widget.setSize(20, 12);
    widget.setPosition({8, POS_ABSOLUTE}, {8, POS_ABSOLUTE});
    widget.setBackgroundColor(10, 20, 30, -1);
    widget.setBorderColor(0, 0, 0, 0, -1);
    widget.setAlpha(c.widgetAlpha);
    widget.setStatus(c.status);
    EXPECT_EQ(widget.render(canvas_, c.renderAlpha), c.result) << c.status << " " << int{c.widgetAlpha} << " "
                                                               << c.renderAlpha;
    // A drawn widget shows its background, fully opaque, at (12,12), which lies inside the 20x12
    // box at (8,8).
    const SDL_Color expected = c.result == 0 ? SDL_Color{10, 20, 30, 255} : SDL_Color{0, 0, 0, 0};
    EXPECT_TRUE(pixel(12, 12) == expected) << c.status << " " << int{c.widgetAlpha} << " " << c.renderAlpha;
  }
  // The last case drew, yet (40,40) is untouched.
  EXPECT_TRUE(pixel(40, 40) == (SDL_Color{0, 0, 0, 0}));  // outside the widget
}

TEST_F(WidgetRenderTest, DrawsTheBorderOfTheCurrentStateAndTheText) {
  Widget widget(0x42000077, "box", nullptr);
  widget.setSize(40, 20);
  widget.setPosition({4, POS_ABSOLUTE}, {4, POS_ABSOLUTE});
  widget.setBackgroundColor(10, 20, 30, -1);
  // Separate border colours are set for the normal and hovered states, so the corner pixel shows
  // which state was drawn.
  widget.setBorderColor(255, 0, 0, 255, WT_NORMAL);
  widget.setBorderColor(0, 255, 0, 255, WT_HOVERED);
  widget.setStatus(WS_SHOWN);
  ASSERT_EQ(widget.render(canvas_, -1), 0);
  // The point (4,4) is the widget's corner and so is border; (10,10) lies inside and shows the
  // background.
  EXPECT_TRUE(pixel(4, 4) == (SDL_Color{255, 0, 0, 255}));
  EXPECT_TRUE(pixel(10, 10) == (SDL_Color{10, 20, 30, 255}));
  widget.setState(WT_HOVERED);
  ASSERT_EQ(widget.render(canvas_, -1), 0);
  EXPECT_TRUE(pixel(4, 4) == (SDL_Color{0, 255, 0, 255}));

  // Text alone, in the GUI font: bright glyph pixels appear inside the box.
  widget.setFeature(WF_BGDISABLE, true);
  // With the background off and the border transparent, only glyphs can add colour.
  widget.setBorderColor(0, 0, 0, 0, -1);
  widget.setText("W", {0, POS_CENTER}, {0, POS_CENTER});
  // Cleared so the earlier box is not counted as bright pixels.
  SDL_ClearSurface(session().main()->getImageMgr()->get(canvas_)->getSurface(), 0, 0, 0, 0);
  ASSERT_EQ(widget.render(canvas_, -1), 0);
  int bright = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const SDL_Color c = pixel(x, y);
      // Red above 128 with some alpha marks a glyph pixel, since the cleared canvas is 0,0,0,0
      // everywhere else.
      if (c.r > 128 && c.a > 0) {
        ++bright;
        // The box covers x 4..43 and y 4..23, so the centred text must land there.
        EXPECT_TRUE(x >= 4 && x < 44 && y >= 4 && y < 24) << x << "," << y;
      }
    }
  }
  // More than 5 bright pixels are required before a glyph counts as drawn.
  EXPECT_GT(bright, 5);
}

// ---- report ----

struct ReportCase {
  // The status, state and features to set, and the report line they must produce.
  int status, state;
  uint32_t features;
  const char* line;
};

TEST_F(WidgetTest, ReportNamesStatusStateAndFeatures) {
  // Unknown status and state values print as unknown. 0x1FF0000 sets nine feature bits, printed in
  // a fixed order, each followed by a space. With no bits set, "none" is printed without the
  // trailing space.
  const ReportCase cases[] = {
      {WS_HIDDEN, WT_NORMAL, 0, "Status: hidden - State: normal - Features: none\n"},
      {WS_HIDING, WT_ACTION, WF_FADING | WF_EVENTS, "Status: hidding - State: action - Features: fading events \n"},
      {777, 9, 0x1FF0000,
       "Status: unknown - State: unknown - Features: fading drag&drop enclose detach bgfit bgdisable events "
       "mouseover_event lostfocus_event \n"},
  };
  for (const ReportCase& c : cases) {
    Widget widget(0x42000077, "reported", nullptr);
    widget.setStatus(c.status);
    widget.setState(c.state);
    widget.setFeature(c.features, true);
    session().clear();
    // Level 0 prints a header with the id in hex and the name, then the indented lines.
    EXPECT_TRUE(widget.info(0));
    EXPECT_EQ(session().text(), std::string("\n- Widget id 0x42000077 'reported':\n  ") + c.line +
                                    "  Located at (0,0) with 15x15\n");
  }
}

TEST_F(WidgetTest, EmbeddedReportShowsTheMeasuredText) {
  Widget widget(0x42000077, "label", nullptr);
  widget.setSize(100, 20);
  widget.setText("Hi", {0, POS_LEFT}, {0, POS_BOTTOM});
  session().clear();
  // Level 1 gives the embedded form: no header, and the size line also gives the text's place and
  // size.
  widget.info(1);
  const std::string text = session().text();
  // Left-aligned and at the bottom: 20 - the font's 15 pixels.
  EXPECT_NE(text.find("Located at (0,0) with 100x20 - Text 'Hi' at (0,5) with "), std::string::npos) << text;
  // The text width depends on the font, so only the start of the line and the 15-pixel height are
  // checked.
  EXPECT_NE(text.find("x15\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("- Widget id"), std::string::npos) << text;
}

}  // namespace
}  // namespace Halvex::testing
