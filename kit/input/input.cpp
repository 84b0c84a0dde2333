/*
 * Keeps the keyboard, mouse and gamepad state that a game reads once per frame, fed by SDL events.
 * Held scan codes live in bitsets and held key codes in small vectors. Press and release edges,
 * wheel movement and typed text accumulate until newFrame clears them. trackEvent records only
 * what must hold whoever takes the event, and handleEvent calls it before adding presses, text,
 * the wheel and axes. toLogical rewrites mouse coordinates before either runs. The mouse position
 * and held buttons are read back from the cursor manager and are not stored here.
 */
#include "input/input.h"

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_render.h>

#include <algorithm>
#include <new>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/report.h"
#include "gfx/cursor_mgr.h"
#include "input/input_pimpl.h"
#include "log/log.h"

namespace Halvex {

namespace {
// Starting capacity of each key-code vector.
constexpr size_t kKeysReserved = 32;

// Null when there is no kit; every caller checks the result.
CursorMgr* cursorMgr() {
  Main* kit = Main::Current();
  return kit ? kit->getCursorMgr() : nullptr;
}

// Excludes SDL_SCANCODE_UNKNOWN and anything from SDL_SCANCODE_COUNT up, so the code can index the
// bitsets sized SDL_SCANCODE_COUNT.
bool validScancode(SDL_Scancode code) { return code > SDL_SCANCODE_UNKNOWN && code < SDL_SCANCODE_COUNT; }

// Button 3 gives SDL_BUTTON_MASK(3), which is 0x4. Buttons outside 1..32 give 0 and so match
// nothing.
uint32_t buttonBit(int button) { return button >= 1 && button <= 32 ? SDL_BUTTON_MASK(button) : 0; }

// One point from window coordinates to the logical view of a renderer whose
// presentation lands on `view` (output pixels).
void mapPoint(float& x, float& y, float density, const SDL_FRect& view, int logicalWidth, int logicalHeight) {
  // Density turns window units into output pixels, the same units as the view. With density 2,
  // view x=100 w=1600 and a logical width of 1280, window x 450 becomes (900-100)*1280/1600 = 640.
  x = (x * density - view.x) * static_cast<float>(logicalWidth) / view.w;
  y = (y * density - view.y) * static_cast<float>(logicalHeight) / view.h;
}

// The window the keyboard focus is on, else the default screen's.
SDL_Window* textWindow() {
  // The focused window comes first; without one, the default screen's window is used.
  if (SDL_Window* focus = SDL_GetKeyboardFocus()) return focus;
  Main* kit = Main::Current();
  Screen* screen = kit && kit->getConfigMgr() ? kit->getConfigMgr()->get(0) : nullptr;
  return screen ? screen->getWindow() : nullptr;
}
}  // namespace

Input::PIMPL::PIMPL() {
  keysHeld.reserve(kKeysReserved);
  keysPressed.reserve(kKeysReserved);
  keysReleased.reserve(kKeysReserved);
  gamepads.reserve(kMaxGamepads);
}

Input::PIMPL::~PIMPL() {
  // Each gamepad opened here is closed. The subsystem is quit only when this object started it,
  // which balances SDL_InitSubSystem.
  for (InputGamepad& gamepad : gamepads) SDL_CloseGamepad(gamepad.pad);
  gamepads.clear();
  if (gamepadSubsystem) SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

bool Input::PIMPL::has(const Vector<SDL_Keycode>& keys, SDL_Keycode key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void Input::PIMPL::add(Vector<SDL_Keycode>& keys, SDL_Keycode key) {
  // Keeps each vector free of duplicates, so a key appears at most once.
  if (!has(keys, key)) keys.push_back(key);
}

void Input::PIMPL::remove(Vector<SDL_Keycode>& keys, SDL_Keycode key) {
  keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
}

void Input::PIMPL::releaseKey(SDL_Scancode code, SDL_Keycode key) {
  // A release counts only for a key recorded as held, so a key-up whose key-down went to the GUI
  // gives no release edge.
  if (validScancode(code) && scancodesHeld[code]) {
    scancodesHeld[code] = false;
    scancodesReleased[code] = true;
  }
  if (key != SDLK_UNKNOWN && has(keysHeld, key)) {
    remove(keysHeld, key);
    add(keysReleased, key);
  }
}

void Input::PIMPL::releaseAllKeys() {
  // Every held scan code and key code becomes a release edge for this frame and stops being held.
  scancodesReleased |= scancodesHeld;
  scancodesHeld.reset();
  for (SDL_Keycode key : keysHeld) add(keysReleased, key);
  keysHeld.clear();
}

Input::Input() : pimpl(new (std::nothrow) PIMPL()) {}

Input::~Input() { delete pimpl; }

bool Input::info(int) {
  Log* log = kitLog();
  if (!log) return true;
  ReportScope report("Input Interface");
  log->msg(LL_INFO, "- Keys held: %d - Mouse (%.1f,%.1f) - Buttons bitmask 0x%x\n",
           static_cast<int>(pimpl->scancodesHeld.count()), static_cast<double>(getMouseX()),
           static_cast<double>(getMouseY()), cursorMgr() ? cursorMgr()->getButtons() : 0u);
  log->msg(LL_INFO, "- Gamepads: %d - Dead zone %.2f\n", getGamepadCount(), static_cast<double>(pimpl->deadZone));
  return true;
}

// Gamepad held bits and axes stay as they are, like the held keys.
void Input::newFrame() {
  PIMPL& p = *pimpl;
  p.scancodesPressed.reset();
  p.scancodesReleased.reset();
  p.keysPressed.clear();
  p.keysReleased.clear();
  p.text.clear();
  p.buttonsPressed = 0;
  p.buttonsReleased = 0;
  p.wheelX = 0.0f;
  p.wheelY = 0.0f;
  for (InputGamepad& gamepad : p.gamepads) {
    gamepad.pressed = 0;
    gamepad.released = 0;
  }
}

void Input::toLogical(SDL_Event& event) {
  SDL_WindowID windowId = 0;
  switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION: windowId = event.motion.windowID; break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: windowId = event.button.windowID; break;
    case SDL_EVENT_MOUSE_WHEEL: windowId = event.wheel.windowID; break;
    default: return;
  }
  // Only mouse events reach this point; an event without a window stays unchanged.
  SDL_Window* window = windowId ? SDL_GetWindowFromID(windowId) : nullptr;
  SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
  int width = 0, height = 0;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
  // No renderer, a failed query or a disabled presentation leaves the window coordinates
  // unchanged.
  if (!renderer || !SDL_GetRenderLogicalPresentation(renderer, &width, &height, &mode) ||
      mode == SDL_LOGICAL_PRESENTATION_DISABLED) {
    return;
  }
  SDL_FRect view;
  // A view with zero size would divide by zero, so the event is left unchanged.
  if (!SDL_GetRenderLogicalPresentationRect(renderer, &view) || view.w <= 0.0f || view.h <= 0.0f) return;
  // Falls back to 1 when the density query gives 0 or less.
  const float density = SDL_GetWindowPixelDensity(window) > 0.0f ? SDL_GetWindowPixelDensity(window) : 1.0f;
  switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION: {
      mapPoint(event.motion.x, event.motion.y, density, view, width, height);
      // Movements scale the same way, without the offset.
      event.motion.xrel *= density * static_cast<float>(width) / view.w;
      // With density 2, a logical width of 1280 and a view width of 1600, a relative move of 10
      // becomes 10*2*1280/1600 = 16.
      event.motion.yrel *= density * static_cast<float>(height) / view.h;
      break;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: mapPoint(event.button.x, event.button.y, density, view, width, height); break;
    // Only the wheel can reach this case, because the first switch returned for every other type.
    default: mapPoint(event.wheel.mouse_x, event.wheel.mouse_y, density, view, width, height); break;
  }
}

void Input::trackEvent(const SDL_Event& event) {
  PIMPL& p = *pimpl;
  switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      // The cursor manager follows motion and presses even when the GUI takes them, which keeps
      // the position and held buttons current.
      if (CursorMgr* cursors = cursorMgr()) cursors->updateMouse(event);
      break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (CursorMgr* cursors = cursorMgr()) cursors->updateMouse(event);
      // The release edge is set whether or not the press was recorded here.
      p.buttonsReleased |= buttonBit(event.button.button);
      break;
    case SDL_EVENT_KEY_UP: p.releaseKey(event.key.scancode, event.key.key); break;
    // Every held key gets a release edge this frame.
    case SDL_EVENT_WINDOW_FOCUS_LOST: p.releaseAllKeys(); break;
    case SDL_EVENT_GAMEPAD_ADDED: p.addGamepad(event.gdevice.which); break;
    case SDL_EVENT_GAMEPAD_REMOVED: p.removeGamepad(event.gdevice.which); break;
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      if (InputGamepad* gamepad = p.findGamepad(event.gbutton.which)) {
        // The mask keeps the shift within the 32-bit field.
        const uint32_t bit = 1u << (event.gbutton.button & 31);
        // A release edge is set only for a button that was held.
        if (gamepad->held & bit) gamepad->released |= bit;
        gamepad->held &= ~bit;
      }
      break;
    default: break;
  }
}

bool Input::handleEvent(const SDL_Event& event) {
  PIMPL& p = *pimpl;
  // handleEvent calls trackEvent again for events the loop already tracked. The key, button and
  // gamepad changes trackEvent makes come out the same on a second pass.
  trackEvent(event);
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
      // A key repeat is taken as an input event but gives no new press edge.
      if (event.key.repeat) return true;
      const SDL_Scancode code = event.key.scancode;
      // A press edge is set only when the key goes from released to held, and the same rule holds
      // for key codes below.
      if (validScancode(code) && !p.scancodesHeld[code]) {
        p.scancodesHeld[code] = true;
        p.scancodesPressed[code] = true;
      }
      if (event.key.key != SDLK_UNKNOWN && !PIMPL::has(p.keysHeld, event.key.key)) {
        PIMPL::add(p.keysHeld, event.key.key);
        PIMPL::add(p.keysPressed, event.key.key);
      }
      return true;
    }
    case SDL_EVENT_TEXT_INPUT:
      // Several text events in one frame are joined together.
      if (event.text.text) p.text += event.text.text;
      return true;
    // Only the edge is kept here; the held state comes from the cursor manager.
    case SDL_EVENT_MOUSE_BUTTON_DOWN: p.buttonsPressed |= buttonBit(event.button.button); return true;
    case SDL_EVENT_MOUSE_WHEEL:
      // Wheel events are summed until newFrame.
      p.wheelX += event.wheel.x;
      p.wheelY += event.wheel.y;
      return true;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      if (InputGamepad* gamepad = p.findGamepad(event.gbutton.which)) {
        const uint32_t bit = 1u << (event.gbutton.button & 31);
        if (!(gamepad->held & bit)) gamepad->pressed |= bit;
        gamepad->held |= bit;
      }
      return true;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      if (InputGamepad* gamepad = p.findGamepad(event.gaxis.which)) {
        // The index is checked against the axes array size; the value is stored raw, and the dead
        // zone applies only when it is read.
        if (event.gaxis.axis < SDL_GAMEPAD_AXIS_COUNT) gamepad->axes[event.gaxis.axis] = event.gaxis.value;
      }
      return true;
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
    // These were handled by trackEvent; returning true marks them as input events.
    case SDL_EVENT_GAMEPAD_BUTTON_UP: return true;
    default: return false;
  }
}

// Linear search, which suits the few keys held at once.
bool Input::isKeyHeld(SDL_Keycode key) { return PIMPL::has(pimpl->keysHeld, key); }
bool Input::wasKeyPressed(SDL_Keycode key) { return PIMPL::has(pimpl->keysPressed, key); }
bool Input::wasKeyReleased(SDL_Keycode key) { return PIMPL::has(pimpl->keysReleased, key); }

// Invalid scan codes read as false instead of indexing the bitset.
bool Input::isScancodeHeld(SDL_Scancode code) { return validScancode(code) && pimpl->scancodesHeld[code]; }
bool Input::wasScancodePressed(SDL_Scancode code) { return validScancode(code) && pimpl->scancodesPressed[code]; }
bool Input::wasScancodeReleased(SDL_Scancode code) { return validScancode(code) && pimpl->scancodesReleased[code]; }

const String& Input::getText() { return pimpl->text; }

bool Input::startTextInput() {
  SDL_Window* window = textWindow();
  // False when there is no window or when SDL fails.
  return window && SDL_StartTextInput(window);
}

bool Input::stopTextInput() {
  SDL_Window* window = textWindow();
  return window && SDL_StopTextInput(window);
}

// Also -1 when there is no cursor manager.
float Input::getMouseX() { return cursorMgr() ? cursorMgr()->getMouseX() : -1.0f; }
float Input::getMouseY() { return cursorMgr() ? cursorMgr()->getMouseY() : -1.0f; }

bool Input::isMouseButtonHeld(int button) {
  // The held state comes from the cursor manager, and the press and release edges below come from
  // this frame's own bits.
  return cursorMgr() && (cursorMgr()->getButtons() & buttonBit(button)) != 0;
}
bool Input::wasMouseButtonPressed(int button) { return (pimpl->buttonsPressed & buttonBit(button)) != 0; }
bool Input::wasMouseButtonReleased(int button) { return (pimpl->buttonsReleased & buttonBit(button)) != 0; }

float Input::getWheelX() { return pimpl->wheelX; }
float Input::getWheelY() { return pimpl->wheelY; }

}  // namespace Halvex
