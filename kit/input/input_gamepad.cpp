// Input's gamepads: opened when SDL announces them, closed when they leave;
// buttons by bit and axes with a dead zone.
#include <SDL3/SDL_init.h>

#include <algorithm>
#include <cmath>

#include "input/input.h"
#include "input/input_pimpl.h"

namespace Halvex {

namespace {
// Divisor that scales SDL's signed 16-bit axis values to about -1..1; -32768 lands just below -1,
// which the clamp in getGamepadAxis corrects.
constexpr float kAxisFull = 32767.0f;

uint32_t bit(SDL_GamepadButton button) {
  // Buttons outside SDL's valid range give 0, so queries about them read false.
  return button > SDL_GAMEPAD_BUTTON_INVALID && button < SDL_GAMEPAD_BUTTON_COUNT ? 1u << button : 0u;
}
}  // namespace

// Linear search by SDL instance id; null when the gamepad is not followed.
InputGamepad* Input::PIMPL::findGamepad(SDL_JoystickID id) {
  for (InputGamepad& gamepad : gamepads) {
    if (gamepad.id == id) return &gamepad;
  }
  return nullptr;
}

InputGamepad* Input::PIMPL::gamepadAt(int index) {
  // Null for any index outside 0..size-1.
  return index >= 0 && index < static_cast<int>(gamepads.size()) ? &gamepads[static_cast<size_t>(index)] : nullptr;
}

void Input::PIMPL::addGamepad(SDL_JoystickID id) {
  // A gamepad already followed, or one beyond kMaxGamepads, is not opened.
  if (findGamepad(id) || static_cast<int>(gamepads.size()) >= kMaxGamepads) return;
  SDL_Gamepad* pad = SDL_OpenGamepad(id);
  // When opening fails, nothing is recorded.
  if (!pad) return;
  InputGamepad gamepad;
  gamepad.id = id;
  gamepad.pad = pad;
  // A gamepad may arrive with buttons held and sticks off centre.
  for (int button = 0; button < SDL_GAMEPAD_BUTTON_COUNT; ++button) {
    // Held bits are seeded without press edges, so a button held on arrival gives no press.
    if (SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(button))) gamepad.held |= 1u << button;
  }
  for (int axis = 0; axis < SDL_GAMEPAD_AXIS_COUNT; ++axis) {
    gamepad.axes[axis] = SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(axis));
  }
  gamepads.push_back(gamepad);
}

void Input::PIMPL::removeGamepad(SDL_JoystickID id) {
  // Erasing moves the later gamepads up one index, which changes their indices.
  auto it = std::find_if(gamepads.begin(), gamepads.end(), [id](const InputGamepad& g) { return g.id == id; });
  if (it == gamepads.end()) return;
  SDL_CloseGamepad(it->pad);
  gamepads.erase(it);
}

bool Input::enableGamepads() {
  PIMPL& p = *pimpl;
  // Calling it again does nothing once the subsystem is running.
  if (p.gamepadSubsystem) return true;
  // Recording the result lets the destructor quit only a subsystem that was started here.
  p.gamepadSubsystem = SDL_InitSubSystem(SDL_INIT_GAMEPAD);
  return p.gamepadSubsystem;
}

int Input::getGamepadCount() { return static_cast<int>(pimpl->gamepads.size()); }

SDL_JoystickID Input::getGamepadId(int index) {
  const InputGamepad* gamepad = pimpl->gamepadAt(index);
  return gamepad ? gamepad->id : 0;
}

bool Input::isGamepadButtonHeld(int index, SDL_GamepadButton button) {
  const InputGamepad* gamepad = pimpl->gamepadAt(index);
  return gamepad && (gamepad->held & bit(button)) != 0;
}

bool Input::wasGamepadButtonPressed(int index, SDL_GamepadButton button) {
  const InputGamepad* gamepad = pimpl->gamepadAt(index);
  return gamepad && (gamepad->pressed & bit(button)) != 0;
}

bool Input::wasGamepadButtonReleased(int index, SDL_GamepadButton button) {
  const InputGamepad* gamepad = pimpl->gamepadAt(index);
  return gamepad && (gamepad->released & bit(button)) != 0;
}

float Input::getGamepadAxis(int index, SDL_GamepadAxis axis) {
  const InputGamepad* gamepad = pimpl->gamepadAt(index);
  if (!gamepad || axis <= SDL_GAMEPAD_AXIS_INVALID || axis >= SDL_GAMEPAD_AXIS_COUNT) return 0.0f;
  // With a dead zone of 0.15, a raw 0.575 gives (0.575-0.15)/0.85 = 0.5. The zone's edge reads 0
  // and full deflection reads 1.
  const float raw = std::clamp(static_cast<float>(gamepad->axes[axis]) / kAxisFull, -1.0f, 1.0f);
  const float zone = pimpl->deadZone;
  const float size = std::fabs(raw);
  if (size <= zone) return 0.0f;
  return std::copysign((size - zone) / (1.0f - zone), raw);
}

bool Input::setDeadZone(float share) {
  // Written in negated form so that NaN is rejected too.
  if (!(share >= 0.0f && share < 1.0f)) return false;
  pimpl->deadZone = share;
  return true;
}

float Input::getDeadZone() { return pimpl->deadZone; }

}  // namespace Halvex
