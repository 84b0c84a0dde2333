#pragma once
// Input: the state of the keyboard, the mouse and the gamepads, as a game reads
// it once per frame. It is fed with SDL's events (handleEvent) and keeps what
// is held now and what was pressed and released since newFrame began the
// frame, so a press and a release between two frames are both seen.
//
// Mouse coordinates are those of the screen's logical view when its renderer
// has a logical presentation (toLogical converts an event), window coordinates
// otherwise. The mouse position and the buttons held are the cursor manager's
// mouse state, which this feeds: widgets and games read the same data.
//
// Reached through Main::getInput, made on first use and destroyed first when
// the kit terminates; it prints nothing. The loop runner (game_loop.h) feeds
// it; a game with its own loop calls newFrame once per frame and handleEvent
// for every event.
//
// Threads: every call belongs to the main thread.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_scancode.h>

#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Input final : public Base {
 public:
  // Most gamepads followed at once; further ones are left closed.
  static constexpr int kMaxGamepads = 8;

  Input();
  // Closes the gamepads it opened and stops SDL's gamepad subsystem when it
  // started it.
  ~Input();

  // Prints the input report on the default log (the argument is ignored):
  // keys held, mouse position and buttons, gamepads. True.
  bool info(int id) override;

  // ---- Feeding ----
  // Begins a new input frame: the pressed and released edges, the wheel and
  // the typed text go back to none. What is held stays.
  void newFrame();
  // Puts the mouse coordinates of a mouse event (motion, buttons, wheel) into
  // the logical coordinates of its window's renderer when that renderer has a
  // logical presentation. Other events, and windows without one, stay as they
  // are. Coordinates outside the logical view stay outside it.
  static void toLogical(SDL_Event& event);
  // Records one event, already in the coordinates wanted (toLogical): keys,
  // typed text, the mouse (into the cursor manager), the wheel and the
  // gamepads. True when it was an input event.
  bool handleEvent(const SDL_Event& event);
  // Records only what holds whoever takes the event (the GUI, say): the mouse
  // position and the buttons held, releases of keys and buttons, gamepads
  // arriving and leaving, and the keyboard focus leaving a window (every key
  // counts as released). handleEvent does this too.
  void trackEvent(const SDL_Event& event);

  // ---- Keyboard ----
  // By key code (the key's meaning in the keyboard layout, SDLK_*).
  bool isKeyHeld(SDL_Keycode key);
  bool wasKeyPressed(SDL_Keycode key);
  bool wasKeyReleased(SDL_Keycode key);
  // By scan code (the key's place on the keyboard, SDL_SCANCODE_*).
  bool isScancodeHeld(SDL_Scancode code);
  bool wasScancodePressed(SDL_Scancode code);
  bool wasScancodeReleased(SDL_Scancode code);
  // The text typed since newFrame, in UTF-8. SDL delivers text only while
  // text input is on.
  const String& getText();
  // Turns SDL's text input on or off for the window with the keyboard focus
  // (or the default screen's window). False without a window.
  bool startTextInput();
  bool stopTextInput();

  // ---- Mouse ----
  // The cursor manager's mouse position: -1 until the mouse was first seen.
  float getMouseX();
  float getMouseY();
  // SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1, SDL_BUTTON_X2.
  bool isMouseButtonHeld(int button);
  bool wasMouseButtonPressed(int button);
  bool wasMouseButtonReleased(int button);
  // Wheel movement since newFrame; y is positive away from the user.
  float getWheelX();
  float getWheelY();

  // ---- Gamepads ----
  // Starts SDL's gamepad subsystem, so that gamepads present and connected
  // later are announced (and opened by handleEvent). True when it runs.
  bool enableGamepads();
  // Gamepads connected, by index in the order they arrived; a removed one
  // leaves and the later ones move up.
  int getGamepadCount();
  // SDL's instance id of the gamepad at `index`, or 0.
  SDL_JoystickID getGamepadId(int index);
  bool isGamepadButtonHeld(int index, SDL_GamepadButton button);
  bool wasGamepadButtonPressed(int index, SDL_GamepadButton button);
  bool wasGamepadButtonReleased(int index, SDL_GamepadButton button);
  // A stick axis in -1..1 or a trigger in 0..1, 0 inside the dead zone and
  // rescaled beyond it so that the edge of the zone reads 0; 0 for a missing
  // gamepad.
  float getGamepadAxis(int index, SDL_GamepadAxis axis);
  // The dead zone, as a share of full deflection: 0 to below 1 (default 0.15).
  // False, unchanged, outside that range.
  bool setDeadZone(float share);
  float getDeadZone();

  class PIMPL;

 private:
  PIMPL* pimpl;
};

}  // namespace Halvex
