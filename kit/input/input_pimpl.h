#pragma once
// Input's private state, shared by its source files.
#include <SDL3/SDL_gamepad.h>

#include <bitset>
#include <cstdint>

#include "input/input.h"

namespace Halvex {

// One gamepad followed by Input: its buttons (bit per SDL_GamepadButton) and
// the raw axis values.
struct InputGamepad {
  SDL_JoystickID id = 0;
  SDL_Gamepad* pad = nullptr;  // opened by Input, closed when it leaves
  uint32_t held = 0;
  uint32_t pressed = 0;
  uint32_t released = 0;
  int16_t axes[SDL_GAMEPAD_AXIS_COUNT] = {};
};

class Input::PIMPL : public PIMPL_B {
 public:
  PIMPL();
  ~PIMPL() override;

  // Key codes kept by hand: they are sparse 32-bit values.
  static bool has(const Vector<SDL_Keycode>& keys, SDL_Keycode key);
  static void add(Vector<SDL_Keycode>& keys, SDL_Keycode key);
  static void remove(Vector<SDL_Keycode>& keys, SDL_Keycode key);
  void releaseKey(SDL_Scancode code, SDL_Keycode key);
  void releaseAllKeys();

  InputGamepad* findGamepad(SDL_JoystickID id);
  InputGamepad* gamepadAt(int index);
  void addGamepad(SDL_JoystickID id);
  void removeGamepad(SDL_JoystickID id);

  std::bitset<SDL_SCANCODE_COUNT> scancodesHeld, scancodesPressed, scancodesReleased;
  Vector<SDL_Keycode> keysHeld, keysPressed, keysReleased;
  String text;
  uint32_t buttonsPressed = 0, buttonsReleased = 0;
  float wheelX = 0.0f, wheelY = 0.0f;
  Vector<InputGamepad> gamepads;
  float deadZone = 0.15f;
  bool gamepadSubsystem = false;  // started here, stopped at destruction
};

}  // namespace Halvex
