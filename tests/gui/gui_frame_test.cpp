// The GUI in the frame: drawing order and layers, where the mouse goes, modal
// capture, ephemeral panels running out, debug-window watches, the console on
// a key and placement in a logical view.
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gui/debug_window.h"
#include "gui_fixture.h"

namespace Halvex {
namespace {

using testing::GuiTest;

// The fake time; each step sets it before calling update so that timed behaviour does not depend
// on the real clock.
uint64_t gNow = 0;
// Installed with setWidgetClock; the fixture's TearDown puts the real clock back.
uint64_t fakeClock() { return gNow; }

// All four channels must match, alpha included.
bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class GuiFrameTest : public GuiTest {
 protected:
  // A shown object's widget as a plain opaque box at (x, y).
  static void box(Widget& widget, int x, int y, int width, int height, SDL_Color colour) {
    widget.setSize(width, height);
    widget.setPosition({static_cast<float>(x), POS_ABSOLUTE}, {static_cast<float>(y), POS_ABSOLUTE});
    // Full alpha makes the box opaque, so a pixel read back shows exactly its colour.
    widget.setAlpha(255);
    widget.setBackgroundColor(colour.r, colour.g, colour.b, -1);
    widget.setBorderColor(0, 0, 0, 0, -1);
    widget.setStatus(WS_SHOWN);
  }

  // A panel whose own body reports presses (WE_ACTION) at (x, y).
  Panel* clickablePanel(const char* name, int x, int y, int kind = PK_MODELESS) {
    Panel* panel = newPanel(name);
    box(*panel->getWidget(), x, y, 50, 50, {90, 90, 90, 255});
    // Without this feature the panel's body would post no events.
    panel->getWidget()->setFeature(WF_EVENTS, true);
    // The second argument is the time to live, which only matters for ephemeral panels.
    panel->setKind(kind, 0);
    return panel;
  }

  // Moves, presses and releases the left button at (x, y) through the GUI;
  // whether the GUI took the press.
  bool click(float x, float y) {
    // The mouse moves there first, as a real pointer would, before the button is pressed.
    gui()->handleEvent(mouse(SDL_EVENT_MOUSE_MOTION, x, y));
    // Only the press decides the result; the motion and the release are sent for their effect.
    const bool taken = gui()->handleEvent(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, x, y));
    gui()->handleEvent(mouse(SDL_EVENT_MOUSE_BUTTON_UP, x, y));
    return taken;
  }

  // Ids of the objects whose widgets posted WE_ACTION since the last call.
  static std::vector<uint32_t> actions() {
    // The whole queue is drained, so events of other kinds are lost as well.
    std::vector<uint32_t> ids;
    for (const SDL_Event& e : drainEvents()) {
      // data1 points at the id of the object that posted the event.
      if (e.type == GUI_WIDGET_EVENT && e.user.code == WE_ACTION) ids.push_back(*static_cast<uint32_t*>(e.user.data1));
    }
    return ids;
  }

  static SDL_Event key(SDL_Keycode code, bool down = true) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.key = code;
    // The down flag is set too, because key releases are sent separately (see SDLK_LEFT below).
    event.key.down = down;
    return event;
  }

  static SDL_Event text(const char* typed) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_TEXT_INPUT;
    // As with the console test, the pointer is kept and not copied.
    event.text.text = typed;
    return event;
  }
};

TEST_F(GuiFrameTest, DrawsBackToFrontInLayersAndRaiseBringsToTheFront) {
  ImageMgr& images = *session().main()->getImageMgr();
  const int canvas = images.create("canvas", 10);
  SDL_Surface* surface = SDL_CreateSurface(320, 200, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(images.get(canvas)->attachSurface(surface, true));
  // Clears the canvas to transparent black, draws the GUI and reads one pixel that lies inside all
  // three 300×180 boxes.
  const auto topColour = [&] {
    SDL_ClearSurface(images.get(canvas)->getSurface(), 0, 0, 0, 0);
    gui()->render(canvas);
    SDL_Color c{};
    SDL_ReadSurfacePixel(images.get(canvas)->getSurface(), 290, 170, &c.r, &c.g, &c.b, &c.a);
    return c;
  };
  const SDL_Color red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255}, grey{120, 120, 120, 255};

  Panel* a = newPanel("a");
  box(*a->getWidget(), 0, 0, 300, 180, red);
  const int windowId = gui()->create("b", GUI_DEBUGWINDOW);
  DebugWindow* b = gui()->getDebugWindow(static_cast<uint32_t>(windowId));
  box(*b->getWidget(), 0, 0, 300, 180, green);
  Panel* c = newPanel("c");
  box(*c->getWidget(), 0, 0, 300, 180, blue);

  // The kit console comes first, then the objects in the order they were made.
  EXPECT_EQ(std::vector<uint32_t>(gui()->getOrder().begin(), gui()->getOrder().end()),
            (std::vector<uint32_t>{kKitConsoleId, a->getID(), b->getID(), c->getID()}));
  EXPECT_TRUE(same(topColour(), blue)) << "the last made is in front";
  // render returns the number of objects drawn: three, since the kit console is hidden.
  EXPECT_EQ(gui()->render(canvas), 3) << "the hidden kit console is not drawn";
  // Raising moves the debug window to the end of the order, in front of the two panels.
  ASSERT_TRUE(gui()->raise(b->getID()));
  EXPECT_TRUE(same(topColour(), green));
  EXPECT_FALSE(gui()->raise(0x42000999));

  // A modal panel is drawn above the others whatever its place in the order.
  a->setKind(PK_MODAL, 0);
  EXPECT_TRUE(same(topColour(), red)) << "modal panels above the others";
  // box also shows the console, which is then drawn above even the modal panel.
  box(*kitConsole()->getWidget(), 0, 0, 300, 180, grey);
  EXPECT_TRUE(same(topColour(), grey)) << "consoles above all";
  kitConsole()->getWidget()->setStatus(WS_HIDDEN);
  a->getWidget()->setStatus(WS_HIDDEN);
  // With both hidden, the raised debug window is in front again.
  EXPECT_TRUE(same(topColour(), green));

  gui()->close(windowId);
  EXPECT_EQ(std::vector<uint32_t>(gui()->getOrder().begin(), gui()->getOrder().end()),
            (std::vector<uint32_t>{kKitConsoleId, a->getID(), c->getID()}));
  // Closing id 0 closes every object but the kit console.
  gui()->close(0);
  EXPECT_EQ(std::vector<uint32_t>(gui()->getOrder().begin(), gui()->getOrder().end()),
            (std::vector<uint32_t>{kKitConsoleId}));
}

TEST_F(GuiFrameTest, TheFrontMostObjectUnderTheMouseTakesIt) {
  // back covers 20–70 and front covers 40–90 on both axes.
  Panel* back = clickablePanel("back", 20, 20);
  Panel* front = clickablePanel("front", 40, 40);
  // Throws away what creating the panels posted, so only the clicks are counted.
  drainEvents();
  const struct {
    float x, y;
    bool taken;
    std::vector<uint32_t> pressed;
  } clicks[] = {
      {50, 50, true, {front->getID()}},  // where both are
      {25, 25, true, {back->getID()}},
      {85, 85, true, {front->getID()}},
      {150, 150, false, {}},
  };
  for (const auto& c : clicks) {
    EXPECT_EQ(click(c.x, c.y), c.taken) << c.x << "," << c.y;
    EXPECT_EQ(actions(), c.pressed) << c.x << "," << c.y;
  }
  EXPECT_FALSE(gui()->handleEvent(key(SDLK_A))) << "keys are the game's without a modal panel or console";
}

// The modal panel covers 0–50 and the other panel 100–150.
TEST_F(GuiFrameTest, AShownModalPanelCapturesAllInput) {
  Panel* modal = clickablePanel("modal", 0, 0, PK_MODAL);
  Panel* other = clickablePanel("other", 100, 100);
  drainEvents();
  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_EVENT_QUIT;
  SDL_Event pad;
  SDL_zero(pad);
  pad.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;

  // The modal panel takes the press at (120, 120), over the other panel.
  EXPECT_TRUE(click(120, 120)) << "taken although the mouse is not over it";
  EXPECT_EQ(actions(), std::vector<uint32_t>{}) << "the panel behind gets nothing";
  EXPECT_TRUE(click(10, 10));
  EXPECT_EQ(actions(), std::vector<uint32_t>{modal->getID()});
  EXPECT_TRUE(gui()->handleEvent(key(SDLK_SPACE)));
  EXPECT_TRUE(gui()->handleEvent(text("x")));
  EXPECT_TRUE(gui()->handleEvent(pad));
  // A quit request is not taken even while a modal panel captures input.
  EXPECT_FALSE(gui()->handleEvent(quit));

  // Once the modal panel is hidden, the other panel and the game get their input back.
  modal->getWidget()->setStatus(WS_HIDDEN);
  EXPECT_TRUE(click(120, 120));
  EXPECT_EQ(actions(), std::vector<uint32_t>{other->getID()});
  EXPECT_FALSE(gui()->handleEvent(key(SDLK_SPACE)));
  EXPECT_FALSE(gui()->handleEvent(pad));
}

TEST_F(GuiFrameTest, EphemeralPanelsCloseWhenTheirTimeToLiveIsOver) {
  // Each case's times below are read from the fake clock.
  setWidgetClock(fakeClock);
  struct Step {
    uint64_t now;
    bool show;        // shown before this update
    bool stillThere;  // after it
  };
  const struct {
    int kind;
    int timeToLive;
    std::vector<Step> steps;
  } cases[] = {
      {PK_EPHEMERAL, 1500, {{1000, true, true}, {2499, false, true}, {2500, false, false}}},
      // Hidden, its life has not begun.
      {PK_EPHEMERAL, 10, {{1000, false, true}, {5000, false, true}, {6000, true, true}, {6010, false, false}}},
      {PK_EPHEMERAL, 0, {{1000, true, false}}},
      {PK_MODELESS, 10, {{1000, true, true}, {90000, false, true}}},
  };
  for (const auto& c : cases) {
    Panel* panel = newPanel("short-lived");
    ASSERT_NE(panel, nullptr);
    const uint32_t id = panel->getID();
    panel->setKind(c.kind, c.timeToLive);
    for (const Step& step : c.steps) {
      gNow = step.now;
      if (step.show) panel->getWidget()->setStatus(WS_SHOWN);
      gui()->update();
      const bool there = gui()->getPanel(id) != nullptr;
      EXPECT_EQ(there, step.stillThere) << "kind " << c.kind << " ttl " << c.timeToLive << " at " << step.now;
      // While the panel exists, its id is in the panel list exactly once; once it is gone, it is
      // not there at all.
      EXPECT_EQ(std::count(gui()->getPanels().begin(), gui()->getPanels().end(), static_cast<int32_t>(id)),
                there ? 1 : 0);
    }
    // Closes the case's panel so the next case starts from a clean list.
    gui()->close(static_cast<int>(id));
  }
}

// Counts its own calls and returns the count as text, so the line shows how often the watch was
// evaluated.
String countCalls(void* data) {
  int& calls = *static_cast<int*>(data);
  return std::to_string(++calls).c_str();
}

TEST_F(GuiFrameTest, DebugWindowWatchesAreEvaluatedEveryRefreshInterval) {
  setWidgetClock(fakeClock);
  const int id = gui()->create("stats", GUI_DEBUGWINDOW);
  DebugWindow& window = *gui()->getDebugWindow(static_cast<uint32_t>(id));
  int hp = 10;
  float speed = 1.5f;
  String name = "hero";
  int calls = 0;
  ASSERT_EQ(window.addWatch("hp", &hp), 0);
  ASSERT_EQ(window.addWatch("speed", &speed), 0);
  ASSERT_EQ(window.addWatch("name", &name), 0);
  ASSERT_EQ(window.addWatch("calls", countCalls, &calls), 0);
  const struct {
    const char* label;
    const int* source;
    int code;
  } refused[] = {{"", &hp, -511}, {"other", nullptr, -510}, {"hp", &hp, -255}};
  for (const auto& r : refused) EXPECT_EQ(window.addWatch(r.label, r.source), r.code) << r.label;
  EXPECT_EQ(window.addWatch("call", static_cast<WatchCallback>(nullptr), nullptr), -510);
  // The refused watches were not added.
  EXPECT_EQ(window.getWatchCount(), 4);

  using Lines = std::vector<String>;
  const auto lines = [&] { return Lines(window.getLines().begin(), window.getLines().end()); };
  gNow = 100;
  gui()->update();
  EXPECT_EQ(lines(), Lines{}) << "a hidden window is not refreshed";
  window.getWidget()->setStatus(WS_SHOWN);
  gui()->update();
  // The first refresh happens at once when the window is shown; the float is printed with three
  // decimals, and the callback has run once.
  EXPECT_EQ(lines(), (Lines{"hp: 10", "speed: 1.500", "name: hero", "calls: 1"}));
  hp = 7;
  name = "villain";
  gNow = 599;
  gui()->update();
  // 599 is earlier than 100 plus the 500 ms interval, so the old values stay.
  EXPECT_EQ(lines(), (Lines{"hp: 10", "speed: 1.500", "name: hero", "calls: 1"})) << "not yet";
  gNow = 600;
  gui()->update();
  // At 600 the interval has passed and every watch is read again, so the callback has run twice.
  EXPECT_EQ(lines(), (Lines{"hp: 7", "speed: 1.500", "name: villain", "calls: 2"}));

  EXPECT_TRUE(window.removeWatch("speed"));
  EXPECT_FALSE(window.removeWatch("speed"));
  gui()->update();
  // After the removal, the window refreshes at 600 without waiting for the interval, and the
  // callback has run for the third time.
  EXPECT_EQ(lines(), (Lines{"hp: 7", "name: villain", "calls: 3"})) << "a change shows at once";
  // Drops the captured log so that only info's output is searched.
  session().clear();
  window.info(0);
  EXPECT_TRUE(testing::contains(session().text(), "Number of watches: 3 - Refresh interval: 500ms\n"));
  EXPECT_TRUE(window.setRefreshInterval(0));
  EXPECT_FALSE(window.setRefreshInterval(-1));
  EXPECT_TRUE(window.refresh(600));

  // The lines are drawn below the title.
  ImageMgr& images = *session().main()->getImageMgr();
  const int canvas = images.create("canvas", 10);
  // A 140×170 canvas to draw the window onto.
  ASSERT_TRUE(images.get(canvas)->attachSurface(SDL_CreateSurface(140, 170, SDL_PIXELFORMAT_ARGB8888), true));
  window.getWidget()->setPosition({0, POS_ABSOLUTE}, {0, POS_ABSOLUTE});
  window.getWidget()->setAlpha(255);
  // Counts the pixels below the title where red and blue are both above 150; white glyphs pass the
  // test, and the green window does not.
  const auto brightBelowTitle = [&] {
    SDL_Surface* pixels = images.get(canvas)->getSurface();
    SDL_ClearSurface(pixels, 0, 0, 0, 0);
    EXPECT_EQ(window.render(canvas), 0);
    int bright = 0;
    for (int y = 24; y < 150; ++y) {
      for (int x = 4; x < 128; ++x) {
        SDL_Color c{};
        SDL_ReadSurfacePixel(pixels, x, y, &c.r, &c.g, &c.b, &c.a);
        bright += c.r > 150 && c.b > 150;  // glyphs are white, the window green
      }
    }
    return bright;
  };
  EXPECT_GT(brightBelowTitle(), 20);
  for (const char* label : {"hp", "name", "calls"}) window.removeWatch(label);
  // With no watches left, the refresh leaves no lines, so nothing bright remains below the title.
  window.refresh(700);
  EXPECT_EQ(brightBelowTitle(), 0);
}

TEST_F(GuiFrameTest, PanelsRemoveTheirChildren) {
  Panel* panel = newPanel("holder");
  ASSERT_NE(panel->addChild(1), nullptr);
  ASSERT_NE(panel->addChild(2), nullptr);
  EXPECT_TRUE(panel->removeChild(1));
  EXPECT_EQ(panel->getChild(1), nullptr);
  EXPECT_NE(panel->getChild(2), nullptr);
  EXPECT_FALSE(panel->removeChild(1));
  // After the removal, key 1 can be added again.
  EXPECT_NE(panel->addChild(1), nullptr) << "the key is free again";
}

// Opens an 800×600 window for tests that need the screen's logical view or text input.
class GuiScreenTest : public GuiFrameTest {
 protected:
  void SetUp() override {
    GuiFrameTest::SetUp();
    screen_ = session().main()->getConfigMgr()->get(0);
    screen_->setSize(800, 600);
    ASSERT_TRUE(screen_->open());
  }
  void TearDown() override {
    // The window is closed before the base TearDown resets the session.
    screen_->closeWindow();
    GuiFrameTest::TearDown();
  }
  Screen* screen_ = nullptr;
};

TEST_F(GuiScreenTest, PlacementUsesTheLogicalViewOfTheScreen) {
  Widget& console = *kitConsole()->getWidget();
  const struct {
    int mode;
    int width, height;      // asked for
    int placedY;            // at the bottom
    int keptWidth, keptHeight;
  } cases[] = {
      {SP_LETTERBOX, 480, 100, 200, 480, 100},
      {SP_LETTERBOX, 5000, 5000, 0, 480, 300},
      {SP_DISABLED, 480, 100, 500, 480, 100},
  };
  for (const auto& c : cases) {
    // The presentation is set again for every case, before the size and position are applied.
    ASSERT_TRUE(screen_->setPresentation(c.mode, 480, 300));
    console.setSize(c.width, c.height);
    console.setPosition({0, POS_LEFT}, {0, POS_BOTTOM});
    EXPECT_EQ(console.getY(), c.placedY) << c.mode;
    EXPECT_EQ(console.getWidth(), c.keptWidth) << c.mode;
    EXPECT_EQ(console.getHeight(), c.keptHeight) << c.mode;
  }
}

TEST_F(GuiScreenTest, TheConsoleKeyOpensTheKitConsoleWithTextInput) {
  ASSERT_TRUE(screen_->setPresentation(SP_LETTERBOX, 480, 300));
  SDL_Window* window = screen_->getWindow();
  // Until a console key is set, the kit console is disabled.
  EXPECT_EQ(kitConsole()->getWidget()->getStatus(), WS_DISABLED);
  EXPECT_FALSE(gui()->handleEvent(key(SDLK_GRAVE))) << "no console key yet";
  gui()->setConsoleKey(SDLK_GRAVE);
  // Setting a key enables the console but leaves it hidden.
  EXPECT_EQ(kitConsole()->getWidget()->getStatus(), WS_HIDDEN) << "enabled, keeping what is printed";

  EXPECT_TRUE(gui()->handleEvent(key(SDLK_GRAVE)));
  EXPECT_TRUE(gui()->isConsoleOpen());
  // Opening the console also turns on SDL text input for the window.
  EXPECT_TRUE(SDL_TextInputActive(window));
  Widget& console = *kitConsole()->getWidget();
  // Half of the 300-pixel view's height gives 150.
  EXPECT_EQ(console.getWidth(), 480) << "a console never placed takes the top half of the view";
  EXPECT_EQ(console.getHeight(), 150);
  EXPECT_EQ(console.getY(), 0);
  // An opened console is moved to the front of the order.
  EXPECT_EQ(gui()->getOrder().back(), kKitConsoleId);

  EXPECT_TRUE(gui()->handleEvent(text("`"))) << "the key's own character is not typed";
  EXPECT_TRUE(gui()->handleEvent(text("ab")));
  EXPECT_TRUE(gui()->handleEvent(key(SDLK_LEFT)));
  // The key release is taken too while the console is open.
  EXPECT_TRUE(gui()->handleEvent(key(SDLK_LEFT, false)));
  EXPECT_EQ(kitConsole()->getInputLine(), "ab");

  EXPECT_TRUE(gui()->handleEvent(key(SDLK_ESCAPE)));
  EXPECT_FALSE(gui()->isConsoleOpen());
  // Escape closes the console and turns text input off; after that, keys and text go to the game.
  EXPECT_FALSE(SDL_TextInputActive(window));
  EXPECT_FALSE(gui()->handleEvent(key(SDLK_LEFT)));
  EXPECT_FALSE(gui()->handleEvent(text("c")));

  EXPECT_TRUE(gui()->handleEvent(key(SDLK_GRAVE)));
  EXPECT_TRUE(gui()->isConsoleOpen());
  // The same key closes the console again.
  EXPECT_TRUE(gui()->handleEvent(key(SDLK_GRAVE)));
  EXPECT_FALSE(gui()->isConsoleOpen());
  EXPECT_TRUE(gui()->handleEvent(text("`"))) << "closing swallows it too";
}

}  // namespace
}  // namespace Halvex
