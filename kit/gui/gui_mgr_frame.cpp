// GUIMgr in the frame: routing input to the GUI objects, the per-frame update
// (ephemeral panels, debug-window watches, fades) and drawing them in order.
#include <SDL3/SDL_events.h>

#include <algorithm>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/cursor_mgr.h"
#include "gui/console.h"
#include "gui/debug_window.h"
#include "gui/gui_mgr.h"
#include "gui/gui_mgr_pimpl.h"
#include "gui/gui_objects.h"
#include "gui/panel.h"
#include "gui/widget.h"
#include "gui/widget_pimpl.h"
#include "gui/widget_placement.h"
#include "input/input.h"

namespace Halvex {

namespace {

// Drawing layers, back to front.
constexpr int kLayerCount = 3;

bool isMouseEvent(uint32_t type) {
  return type == SDL_EVENT_MOUSE_MOTION || type == SDL_EVENT_MOUSE_BUTTON_DOWN ||
         type == SDL_EVENT_MOUSE_BUTTON_UP || type == SDL_EVENT_MOUSE_WHEEL;
}

bool isKeyboardEvent(uint32_t type) {
  return type == SDL_EVENT_KEY_DOWN || type == SDL_EVENT_KEY_UP || type == SDL_EVENT_TEXT_INPUT ||
         type == SDL_EVENT_TEXT_EDITING;
}

bool isGamepadEvent(uint32_t type) {
  return type == SDL_EVENT_GAMEPAD_AXIS_MOTION || type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
         type == SDL_EVENT_GAMEPAD_BUTTON_UP;
}

// A null widget, which is what widgetOf gives for an object of no GUI kind, counts as not shown,
// so such objects are never listed, routed or drawn.
bool shown(Widget* widget) { return widget && widget->getStatus() == WS_SHOWN; }

bool isModal(ObjectBase* object) {
  return detail::guiType(object->getID()) == GUI_PANEL && static_cast<Panel*>(object)->getKind() == PK_MODAL;
}

int layerOf(ObjectBase* object) {
  // Layer 2 is drawn last and routed first, so consoles sit over modal panels, which sit over
  // everything else; non-modal panels and debug windows fall into layer 0.
  if (detail::guiType(object->getID()) == GUI_CONSOLE) return 2;
  return isModal(object) ? 1 : 0;
}

bool under(Widget& widget, float x, float y) {
  const float left = static_cast<float>(widget.getAbsoluteX());
  const float top = static_cast<float>(widget.getAbsoluteY());
  // The zero test rejects the -1 coordinates passed when there is no cursor manager. The right and
  // bottom edges are exclusive: a widget 100 wide at x 20 covers 20 up to but not including 120.
  return x >= 0.0f && y >= 0.0f && x >= left && x < left + static_cast<float>(widget.getWidth()) && y >= top &&
         y < top + static_cast<float>(widget.getHeight());
}

// Feeds one event to an object; its widget's update bits, -1 when not shown.
int updateObject(ObjectBase* object, const SDL_Event& event) {
  switch (detail::guiType(object->getID())) {
    case GUI_PANEL: return static_cast<Panel*>(object)->update(event);
    case GUI_CONSOLE: {
      auto* console = static_cast<Console*>(object);
      // Only a shown console, one whose bits are 0 or more, also gets the wheel event passed on to
      // Console::handleEvent.
      const int bits = console->getWidget()->update(event, 0);
      if (bits >= 0 && event.type == SDL_EVENT_MOUSE_WHEEL) console->handleEvent(event);
      return bits;
    }
    default: return static_cast<DebugWindow*>(object)->getWidget()->update(event, 1);
  }
}

int renderObject(ObjectBase* object, int target) {
  switch (detail::guiType(object->getID())) {
    case GUI_PANEL: return static_cast<Panel*>(object)->render(target);
    case GUI_CONSOLE: return static_cast<Console*>(object)->render(target);
    default: return static_cast<DebugWindow*>(object)->render(target);
  }
}

// The screen a target or a panel's screen id stands for (0: the default
// screen), or 0 for an image target.
uint32_t screenIdOf(uint32_t id) {
  Main* kit = Main::Current();
  ConfigMgr* config = kit ? kit->getConfigMgr() : nullptr;
  // An id of 0 resolves to the default screen, so a target of 0 and a panel attached to 0 both
  // compare as that screen's real id; an id the config manager does not know, such as an image's,
  // gives 0.
  Screen* screen = config ? config->get(static_cast<int>(id)) : nullptr;
  return screen ? screen->getID() : 0;
}

SDL_Event nullEvent() {
  SDL_Event event;
  SDL_zero(event);
  event.type = GUI_NULL_EVENT;
  return event;
}

}  // namespace

const Vector<uint32_t>& GUIMgr::getOrder() { return impl()->order; }

bool GUIMgr::raise(uint32_t id) {
  Vector<uint32_t>& order = impl()->order;
  auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end()) return false;
  // Rotating moves the object to the end of the whole order and keeps the rest in place: [A, B, C]
  // with A raised becomes [B, C, A]. Because drawing and routing filter by layer, the end is the
  // front of each layer.
  std::rotate(it, it + 1, order.end());
  return true;
}

// ---- the kit console on a key ----

void GUIMgr::setConsoleKey(SDL_Keycode key) {
  impl()->consoleKey = key;
  Console* console = getConsole(kKitConsoleId);
  if (key != SDLK_UNKNOWN && console && console->getWidget()->getStatus() == WS_DISABLED) {
    console->getWidget()->setStatus(WS_HIDDEN);
  }
}

SDL_Keycode GUIMgr::getConsoleKey() { return impl()->consoleKey; }

bool GUIMgr::isConsoleOpen() {
  Console* console = getConsole(kKitConsoleId);
  return console && shown(console->getWidget());
}

void GUIMgr::setConsoleOpen(bool open) {
  Console* console = getConsole(kKitConsoleId);
  if (!console || open == isConsoleOpen()) return;
  Widget& window = *console->getWidget();
  Input* input = Main::Current() ? Main::Current()->getInput() : nullptr;
  if (!open) {
    window.setStatus(WS_HIDDEN);
    if (input) input->stopTextInput();
    return;
  }
  // A console nobody has placed gets the top half of the screen.
  Main* kit = Main::Current();
  Screen* screen = kit && kit->getConfigMgr() ? kit->getConfigMgr()->get(0) : nullptr;
  // Only a window still sized 15 by 15 is resized and moved; a window of any other size keeps the
  // size the game gave it.
  if (screen && window.getWidth() == 15 && window.getHeight() == 15) {
    const detail::PlacementSize area = detail::screenPlacementArea(*screen);
    window.setSize(area.width, area.height / 2);
    window.setPosition({0.0f, POS_LEFT}, {0.0f, POS_TOP});
  }
  window.setStatus(WS_SHOWN);
  raise(kKitConsoleId);
  if (input) input->startTextInput();
}

// ---- routing ----

void GUIMgr::PIMPL::collectShown() {
  shownFrontToBack.clear();
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      ObjectBase* object = find(*it);
      if (object && layerOf(object) == layer && shown(detail::widgetOf(object))) shownFrontToBack.push_back(object);
    }
  }
}

ObjectBase* GUIMgr::PIMPL::routeMouse(const SDL_Event& event, float mouseX, float mouseY) {
  collectShown();
  // Who takes it: the object pressed until the release, an open console under
  // the mouse, a shown modal panel, or the front-most object under the mouse.
  ObjectBase* target = nullptr;
  // The holder takes the event even after the mouse has left it or a modal panel has appeared. Id
  // 0 matches nothing, since every listed id carries a nonzero type code.
  for (ObjectBase* object : shownFrontToBack) {
    if (object->getID() == mouseHolder) target = object;
  }
  auto modal = std::find_if(shownFrontToBack.begin(), shownFrontToBack.end(), isModal);
  for (auto it = shownFrontToBack.begin(); !target && it != shownFrontToBack.end(); ++it) {
    // Consoles come first in the list, so they are still tested under the mouse while a modal
    // panel is shown. The first non-console reached hands the event to the modal panel. For
    // example, a console not under the mouse followed by the modal panel itself makes the modal
    // panel the target.
    if (modal != shownFrontToBack.end() && detail::guiType((*it)->getID()) != GUI_CONSOLE) {
      target = *modal;
    } else if (under(*detail::widgetOf(*it), mouseX, mouseY)) {
      target = *it;
    }
  }
  const SDL_Event none = nullEvent();
  for (ObjectBase* object : shownFrontToBack) {
    if (object != target) {
      updateObject(object, none);
      continue;
    }
    const int bits = updateObject(object, event);
    // A press starts a hold only when the target's widget reports itself pressed or dragged.
    if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN && bits >= 0 && (bits & (WU_PRESSED | WU_DRAGGED))) {
      mouseHolder = object->getID();
    }
  }
  // The holder is cleared only after the release has been routed, so the holder still receives
  // that release.
  if (event.type == SDL_EVENT_MOUSE_BUTTON_UP) mouseHolder = 0;
  return target;
}

bool GUIMgr::handleEvent(const SDL_Event& event) {
  PIMPL& p = *impl();
  Main* kit = Main::Current();
  CursorMgr* cursors = kit ? kit->getCursorMgr() : nullptr;

  if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && p.consoleKey != SDLK_UNKNOWN &&
      event.key.key == p.consoleKey && getConsole(kKitConsoleId)) {
    setConsoleOpen(!isConsoleOpen());
    // SDL follows the key-down with a text event for the same key; the next branch drops it so it
    // is not typed into the console that just opened.
    p.swallowText = true;
    return true;
  }
  if (event.type == SDL_EVENT_TEXT_INPUT && p.swallowText) {
    // The flag is cleared on the first text event whatever that event holds, so only the one
    // character right after the toggle can be swallowed.
    p.swallowText = false;
    // The text SDL makes of the console key itself.
    const char* text = event.text.text;
    // Keycodes below 0x80 equal their character, so a console key of '`' (0x60) produces the text
    // "`"; only that exact one-character text is dropped.
    if (text && p.consoleKey < 0x80 && text[0] == static_cast<char>(p.consoleKey) && text[1] == '\0') return true;
  }
  if (isConsoleOpen() && isKeyboardEvent(event.type)) {
    if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE) {
      setConsoleOpen(false);
    } else {
      getConsole(kKitConsoleId)->handleEvent(event);
    }
    return true;
  }
  if (isMouseEvent(event.type)) {
    if (cursors) cursors->updateMouse(event);
    const float x = cursors ? cursors->getMouseX() : -1.0f;
    const float y = cursors ? cursors->getMouseY() : -1.0f;
    return p.routeMouse(event, x, y) != nullptr;
  }
  if (!isKeyboardEvent(event.type) && !isGamepadEvent(event.type)) return false;
  p.collectShown();
  return std::any_of(p.shownFrontToBack.begin(), p.shownFrontToBack.end(), isModal);
}

// ---- the frame ----

void GUIMgr::update() {
  PIMPL& p = *impl();
  const uint64_t now = widgetTicks();
  // Ids are collected first and closed after the loop, because closing inside it would change
  // panels while it is being walked.
  p.expired.clear();
  for (int32_t id : p.panels) {
    Panel* panel = getPanel(static_cast<uint32_t>(id));
    if (panel && panel->hasExpired(now)) p.expired.push_back(id);
  }
  for (int32_t id : p.expired) close(id);
  for (uint32_t id : p.order) {
    DebugWindow* window = getDebugWindow(id);
    if (window && shown(window->getWidget())) window->refresh(now);
  }
  // Fades and hovering go on without input: the mouse has not moved.
  Main* kit = Main::Current();
  CursorMgr* cursors = kit ? kit->getCursorMgr() : nullptr;
  SDL_Event still;
  SDL_zero(still);
  // An event zeroed to type 0 is neither a press nor a release, so this pass never changes who
  // holds the mouse.
  p.routeMouse(still, cursors ? cursors->getMouseX() : -1.0f, cursors ? cursors->getMouseY() : -1.0f);
  // The flag is reset at the end of the frame so that a toggle whose text event never arrived
  // cannot swallow a later character.
  p.swallowText = false;
}

int GUIMgr::render(int target) {
  PIMPL& p = *impl();
  const uint32_t targetScreen = screenIdOf(static_cast<uint32_t>(target));
  int drawn = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    for (uint32_t id : p.order) {
      ObjectBase* object = p.find(id);
      if (!object || layerOf(object) != layer || !shown(detail::widgetOf(object))) continue;
      // A panel's screen goes through the same lookup, so a panel attached to 0 is drawn both on
      // the default screen's target and on a target of 0; an image target (0 here) draws every
      // panel.
      if (targetScreen != 0 && detail::guiType(id) == GUI_PANEL &&
          screenIdOf(static_cast<Panel*>(object)->getScreen()) != targetScreen) {
        continue;
      }
      if (renderObject(object, target) == 0) ++drawn;
    }
  }
  return drawn;
}

}  // namespace Halvex
