// Input from synthesized SDL events: key and button edges within one frame,
// typed text, mouse coordinates under a logical presentation, and gamepads
// arriving, pressing, tilting and leaving.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/cursor_mgr.h"
#include "input/input.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;

// Every test gets a fresh KitSession, and its Input comes from that session's Main, so no key,
// button or gamepad state carries over from one test to the next.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<KitSession>();
    input_ = session_->main()->getInput();
    ASSERT_NE(input_, nullptr);
    // Empties SDL's queue so events left over from starting the session cannot reach pump() and
    // show up as presses in the test.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }
  // Ends the kit after each test; input_ still points into it afterwards and must not be used.
  void TearDown() override { session_.reset(); }

  Input& input() { return *input_; }
  Main& kit() { return *session_->main(); }

  // Feeds what SDL's queue holds, as a game's loop would.
  void pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      // Converts the event to the presentation's logical coordinates before Input sees it; the
      // mouse test's expected values are logical ones.
      Input::toLogical(event);
      input_->handleEvent(event);
    }
  }

  // Zeroes the event first so fields not set here, such as the window and modifiers, are 0. The
  // ASSERT in a void helper returns only from the helper, so the test goes on after a failed push.
  static void pushKey(bool down, SDL_Scancode code, SDL_Keycode key, bool repeat = false) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.scancode = code;
    event.key.key = key;
    event.key.down = down;
    event.key.repeat = repeat;
    ASSERT_TRUE(SDL_PushEvent(&event));
  }

  // Fills the union member that matches the type: motion and wheel carry x and y as position or
  // scroll amounts, and every other type is treated as a button event whose down flag comes from
  // the type.
  static void pushMouse(SDL_EventType type, SDL_WindowID window, float x, float y, uint8_t button = 0) {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    if (type == SDL_EVENT_MOUSE_MOTION) {
      event.motion.windowID = window;
      event.motion.x = x;
      event.motion.y = y;
    } else if (type == SDL_EVENT_MOUSE_WHEEL) {
      event.wheel.windowID = window;
      event.wheel.x = x;
      event.wheel.y = y;
    } else {
      event.button.windowID = window;
      event.button.button = button;
      event.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
      event.button.x = x;
      event.button.y = y;
    }
    ASSERT_TRUE(SDL_PushEvent(&event));
  }

 private:
  std::unique_ptr<KitSession> session_;
  Input* input_ = nullptr;
};

// The third key pairs scancode Q with keycode A, so the scancode and keycode lookups must be
// tracked apart and not derived from each other.
TEST_F(InputTest, KeysSeenHeldPressedAndReleasedByScancodeAndKeyCode) {
  struct Key {
    SDL_Scancode code;
    SDL_Keycode key;
  };
  const Key keys[] = {{SDL_SCANCODE_LEFT, SDLK_LEFT}, {SDL_SCANCODE_A, SDLK_A}, {SDL_SCANCODE_Q, SDLK_A}};
  for (const Key& k : keys) {
    SCOPED_TRACE(SDL_GetScancodeName(k.code));
    // Clears the release edge left by the previous key's last step.
    input().newFrame();
    // Down and up between two frames: both edges, nothing held.
    pushKey(true, k.code, k.key);
    pushKey(false, k.code, k.key);
    // Both events arrive in one pump, inside one frame, so both the press and the release edge are
    // set while the final state is up.
    pump();
    EXPECT_TRUE(input().wasScancodePressed(k.code));
    EXPECT_TRUE(input().wasScancodeReleased(k.code));
    EXPECT_FALSE(input().isScancodeHeld(k.code));
    EXPECT_TRUE(input().wasKeyPressed(k.key));
    EXPECT_TRUE(input().wasKeyReleased(k.key));
    EXPECT_FALSE(input().isKeyHeld(k.key));

    // Held over frames: pressed once, repeats are not presses.
    input().newFrame();
    EXPECT_FALSE(input().wasKeyPressed(k.key)) << "edges last one frame";
    pushKey(true, k.code, k.key);
    pump();
    EXPECT_TRUE(input().wasKeyPressed(k.key));
    input().newFrame();
    // A repeat event keeps the key held but must not count as a fresh press.
    pushKey(true, k.code, k.key, true);
    pump();
    EXPECT_TRUE(input().isKeyHeld(k.key));
    EXPECT_TRUE(input().isScancodeHeld(k.code));
    EXPECT_FALSE(input().wasKeyPressed(k.key));
    EXPECT_FALSE(input().wasScancodePressed(k.code));
    input().newFrame();
    pushKey(false, k.code, k.key);
    pump();
    EXPECT_TRUE(input().wasKeyReleased(k.key));
    EXPECT_FALSE(input().isKeyHeld(k.key));
  }
}

TEST_F(InputTest, LosingTheKeyboardFocusReleasesEveryKeyAndTextIsCollectedPerFrame) {
  pushKey(true, SDL_SCANCODE_RIGHT, SDLK_RIGHT);
  pushKey(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
  pump();
  input().newFrame();
  SDL_Event focus;
  SDL_zero(focus);
  focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
  // Handled directly instead of through the queue. After newFrame, every held key becomes a
  // release edge in the current frame, whether it is asked about by scancode or by keycode.
  input().handleEvent(focus);
  EXPECT_FALSE(input().isKeyHeld(SDLK_RIGHT));
  EXPECT_FALSE(input().isScancodeHeld(SDL_SCANCODE_SPACE));
  EXPECT_TRUE(input().wasKeyReleased(SDLK_SPACE));
  EXPECT_TRUE(input().wasScancodeReleased(SDL_SCANCODE_RIGHT));

  // "hé" holds a multi-byte UTF-8 character. All text events within one frame are appended in
  // order, and newFrame empties the text.
  for (const char* part : {"hé", "llo"}) {
    SDL_Event text;
    SDL_zero(text);
    text.type = SDL_EVENT_TEXT_INPUT;
    text.text.text = part;
    input().handleEvent(text);
  }
  EXPECT_EQ(input().getText(), "héllo");
  input().newFrame();
  EXPECT_EQ(input().getText(), "");
}

TEST_F(InputTest, TrackingAloneSeesReleasesButNoPresses) {
  SDL_Event down;
  SDL_zero(down);
  down.type = SDL_EVENT_KEY_DOWN;
  down.key.scancode = SDL_SCANCODE_UP;
  down.key.key = SDLK_UP;
  // trackEvent only watches: a tracked down does not make the key held. handleEvent below does, so
  // the later tracked up has a held key to release.
  input().trackEvent(down);
  EXPECT_FALSE(input().isKeyHeld(SDLK_UP)) << "a press taken elsewhere is not the game's";
  input().handleEvent(down);
  input().newFrame();
  SDL_Event up = down;
  up.type = SDL_EVENT_KEY_UP;
  input().trackEvent(up);
  EXPECT_FALSE(input().isKeyHeld(SDLK_UP));
  EXPECT_TRUE(input().wasKeyReleased(SDLK_UP)) << "a release always counts";
}

TEST_F(InputTest, MouseUsesTheLogicalViewUnderALogicalPresentation) {
  // Screen 0 is opened at 800 x 600 so events can carry a real window id.
  Screen* screen = kit().getConfigMgr()->get(0);
  screen->setSize(800, 600);
  ASSERT_TRUE(screen->open());
  const SDL_WindowID window = SDL_GetWindowID(screen->getWindow());
  CursorMgr& cursors = *kit().getCursorMgr();

  // Worked numbers: letterbox scale is 800/480 = 5/3, and the view is 300*5/3 = 500 high, leaving
  // (600-500)/2 = 50 above. So (100,20) maps to (100*3/5, (20-50)*3/5) = (60,-18). Stretch scales
  // x by 5/3 and y by 2, so (80,60) maps to (48,30).
  const struct {
    int mode;  // SP_*
    float windowX, windowY;
    float x, y;  // expected
  } cases[] = {
      // 480 x 300 letterboxed in 800 x 600: scale 5/3, 50 pixels of bar above and below.
      {SP_LETTERBOX, 400, 300, 240, 150},
      {SP_LETTERBOX, 0, 50, 0, 0},
      {SP_LETTERBOX, 800, 550, 480, 300},
      {SP_LETTERBOX, 100, 20, 60, -18},  // over the bar: outside the view
      {SP_STRETCH, 400, 300, 240, 150},
      {SP_STRETCH, 80, 60, 48, 30},
      {SP_DISABLED, 123, 45, 123, 45},  // window coordinates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mode) + " at " + ::testing::PrintToString(c.windowX) + "," +
                 ::testing::PrintToString(c.windowY));
    // Each case switches the mode but keeps the 480 x 300 logical size.
    ASSERT_TRUE(screen->setPresentation(c.mode, 480, 300));
    pushMouse(SDL_EVENT_MOUSE_MOTION, window, c.windowX, c.windowY);
    pump();
    EXPECT_NEAR(input().getMouseX(), c.x, 0.01f);
    EXPECT_NEAR(input().getMouseY(), c.y, 0.01f);
    // Input and CursorMgr read one shared mouse state, so the values must be exactly equal and not
    // just close.
    EXPECT_EQ(input().getMouseX(), cursors.getMouseX()) << "one mouse state";
    EXPECT_EQ(input().getMouseY(), cursors.getMouseY());
  }

  // Buttons: a click between two frames, a held button, the wheel.
  ASSERT_TRUE(screen->setPresentation(SP_LETTERBOX, 480, 300));
  input().newFrame();
  pushMouse(SDL_EVENT_MOUSE_BUTTON_DOWN, window, 400, 300, SDL_BUTTON_LEFT);
  pushMouse(SDL_EVENT_MOUSE_BUTTON_UP, window, 400, 300, SDL_BUTTON_LEFT);
  // A button event also moves the mouse. Under the letterbox, (200,100) maps to (200*3/5,
  // (100-50)*3/5) = (120,30), which is the position checked below.
  pushMouse(SDL_EVENT_MOUSE_BUTTON_DOWN, window, 200, 100, SDL_BUTTON_RIGHT);
  // Wheel amounts add up within a frame: y is 1+2 = 3 and x is 0+0.5.
  pushMouse(SDL_EVENT_MOUSE_WHEEL, window, 0, 1);
  pushMouse(SDL_EVENT_MOUSE_WHEEL, window, 0.5f, 2);
  pump();
  EXPECT_TRUE(input().wasMouseButtonPressed(SDL_BUTTON_LEFT));
  EXPECT_TRUE(input().wasMouseButtonReleased(SDL_BUTTON_LEFT));
  EXPECT_FALSE(input().isMouseButtonHeld(SDL_BUTTON_LEFT));
  EXPECT_TRUE(input().isMouseButtonHeld(SDL_BUTTON_RIGHT));
  // The button mask shows only the right button, because the left one went down and up again.
  EXPECT_EQ(cursors.getButtons(), SDL_BUTTON_RMASK);
  EXPECT_NEAR(input().getMouseX(), 120.0f, 0.01f) << "the press moved the mouse to its place";
  EXPECT_NEAR(input().getMouseY(), 30.0f, 0.01f);
  EXPECT_EQ(input().getWheelY(), 3.0f);
  EXPECT_EQ(input().getWheelX(), 0.5f);
  // newFrame clears edges and wheel totals, but held buttons stay held.
  input().newFrame();
  EXPECT_FALSE(input().wasMouseButtonPressed(SDL_BUTTON_RIGHT));
  EXPECT_TRUE(input().isMouseButtonHeld(SDL_BUTTON_RIGHT));
  EXPECT_EQ(input().getWheelY(), 0.0f);
  screen->closeWindow();
}

// A virtual gamepad: SDL announces it, and its buttons and axes as they change.
class VirtualPad {
 public:
  // SDL_INIT_INTERFACE sets the descriptor's version field. Axis and button counts equal the
  // gamepad enum counts so every standard button and axis index exists. id_ stays 0 if attaching
  // fails.
  VirtualPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Test pad";
    id_ = SDL_AttachVirtualJoystick(&desc);
  }
  ~VirtualPad() { detach(); }
  SDL_JoystickID id() const { return id_; }
  // Safe to call twice: the id is reset to 0, so the destructor does not detach a pad the test
  // already removed.
  void detach() {
    if (id_) SDL_DetachVirtualJoystick(id_);
    id_ = 0;
  }
  // Changes apply at SDL's next joystick update.
  void button(SDL_GamepadButton button, bool down) {
    // Updating the joysticks right away makes SDL queue the change now, so the next pump sees it.
    SDL_SetJoystickVirtualButton(SDL_GetJoystickFromID(id_), button, down);
    SDL_UpdateJoysticks();
  }
  void axis(SDL_GamepadAxis axis, int16_t value) {
    SDL_SetJoystickVirtualAxis(SDL_GetJoystickFromID(id_), axis, value);
    SDL_UpdateJoysticks();
  }

 private:
  SDL_JoystickID id_ = 0;
};

TEST_F(InputTest, GamepadsArriveAndLeaveWithTheirButtonsAndAxes) {
  // Gamepads are enabled before the pad attaches so its arrival event is handled.
  ASSERT_TRUE(input().enableGamepads()) << SDL_GetError();
  EXPECT_EQ(input().getGamepadCount(), 0);
  {
    VirtualPad pad;
    ASSERT_NE(pad.id(), 0u) << SDL_GetError();
    pump();
    ASSERT_EQ(input().getGamepadCount(), 1);
    EXPECT_EQ(input().getGamepadId(0), pad.id());

    input().newFrame();
    // A press and release between two frames give both edges, the same as for keys.
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
    pump();
    EXPECT_TRUE(input().wasGamepadButtonPressed(0, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_TRUE(input().wasGamepadButtonReleased(0, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_FALSE(input().isGamepadButtonHeld(0, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_TRUE(input().isGamepadButtonHeld(0, SDL_GAMEPAD_BUTTON_DPAD_LEFT));
    input().newFrame();
    EXPECT_FALSE(input().wasGamepadButtonPressed(0, SDL_GAMEPAD_BUTTON_DPAD_LEFT));

    ASSERT_TRUE(input().setDeadZone(0.2f));
    const struct {
      int16_t raw;
      float expected;
    } tilts[] = {{0, 0.0f}, {6000, 0.0f}, {-6553, 0.0f}, {32767, 1.0f}, {-32768, -1.0f}, {19660, 0.5f}};
    for (const auto& tilt : tilts) {
      pad.axis(SDL_GAMEPAD_AXIS_LEFTX, tilt.raw);
      pump();
      EXPECT_NEAR(input().getGamepadAxis(0, SDL_GAMEPAD_AXIS_LEFTX), tilt.expected, 0.001f) << tilt.raw;
    }
    // Refused values leave the earlier dead zone in place.
    EXPECT_FALSE(input().setDeadZone(1.0f));
    EXPECT_FALSE(input().setDeadZone(-0.1f));
    EXPECT_EQ(input().getDeadZone(), 0.2f);

    pad.detach();
    // The removal event drops the pad. Index 0 then reads as released and centred instead of
    // keeping the last state.
    pump();
    EXPECT_EQ(input().getGamepadCount(), 0);
    EXPECT_FALSE(input().isGamepadButtonHeld(0, SDL_GAMEPAD_BUTTON_DPAD_LEFT));
    EXPECT_EQ(input().getGamepadAxis(0, SDL_GAMEPAD_AXIS_LEFTX), 0.0f);
  }
}

// getInput creates Input on first use and returns the same object afterwards. With gamepads
// enabled, shutting down still logs only the kit's own closing line.
TEST(InputLifetime, MadeOnFirstUseAndGoneWithTheKitSilently) {
  KitSession kit;
  Input* first = kit.main()->getInput();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kit.main()->getInput(), first);
  ASSERT_TRUE(first->enableGamepads());
  // Empties the captured log so only the shut-down output is compared.
  kit.clear();
  Main::Terminate();
  EXPECT_EQ(kit.text(), "\n[Halvex] Info: GDK closed.\n") << "input adds nothing to the shut-down";
}

}  // namespace
}  // namespace Halvex
