// Widget::update: fading, hovering, pressing, dragging and the GUI events. It
// runs every frame for every visible widget, so it allocates nothing.
#include "core/main.h"
#include "gfx/cursor_mgr.h"
#include "gui/widget_pimpl.h"

namespace Halvex {

namespace {
// A fade in or out takes this long.
constexpr uint64_t kFadeMilliseconds = 1000;

bool isVisible(int status) { return status == WS_SHOWN || status == WS_HIDING || status == WS_SHOWING; }

bool isEngaged(int state) { return state == WT_HOVERED || state == WT_PRESSED || state == WT_ACTION; }

void fade(Widget::PIMPL& p) {
  if (p.status != WS_SHOWING && p.status != WS_HIDING) return;
  const uint64_t now = widgetTicks();
  if (p.fadeStart == 0) p.fadeStart = now;
  p.fadeClock = now;
  const uint64_t elapsed = now - p.fadeStart;
  if (elapsed > kFadeMilliseconds) {
    p.status = p.status == WS_SHOWING ? WS_SHOWN : WS_HIDDEN;
    p.currentAlpha = p.baseAlpha;
    p.fadeStart = 0;
    return;
  }
  const auto share = static_cast<uint8_t>(elapsed * p.baseAlpha / kFadeMilliseconds);
  p.currentAlpha = p.status == WS_SHOWING ? share : static_cast<uint8_t>(p.baseAlpha - share);
}

// One drag step: the widget follows the mouse by its movement since the last
// step, placed inside its parent (or screen).
void dragTo(Widget::PIMPL& p, float mouseX, float mouseY) {
  p.positionX = {mouseX - p.dragAnchorX + static_cast<float>(p.x), POS_ABSOLUTE};
  p.positionY = {mouseY - p.dragAnchorY + static_cast<float>(p.y), POS_ABSOLUTE};
  detail::PlacementSize area;
  if (p.boundingArea(area)) {
    detail::place(p.positionX, p.positionY, {p.width, p.height}, area, (p.features & WF_ENCLOSE) != 0,
                  p.x, p.y);
  } else {
    p.x = static_cast<int>(p.positionX.value);
    p.y = static_cast<int>(p.positionY.value);
  }
  p.updateAbsolute();
  p.dragAnchorX = mouseX;
  p.dragAnchorY = mouseY;
}
}  // namespace

int Widget::update(const SDL_Event& event, int dragAllowed) {
  PIMPL& p = *pimpl;
  if (!isVisible(p.status)) return GR_NOT_SHOWN;
  fade(p);
  p.updateAbsolute();

  CursorMgr* cursors = Main::Current() ? Main::Current()->getCursorMgr() : nullptr;
  const float mouseX = cursors ? cursors->getMouseX() : -1.0f;
  const float mouseY = cursors ? cursors->getMouseY() : -1.0f;
  const bool inside = mouseX >= 0.0f && mouseY >= 0.0f && mouseX >= static_cast<float>(p.absoluteX) &&
                      mouseX < static_cast<float>(p.absoluteX + p.width) &&
                      mouseY >= static_cast<float>(p.absoluteY) &&
                      mouseY < static_cast<float>(p.absoluteY + p.height);

  int bits = 0;
  if (p.state != WT_DEACTIVATED) {
    if (event.type == GUI_NULL_EVENT) {
      p.state = WT_NORMAL;
    } else if (inside) {
      if (p.state != WT_PRESSED) p.state = WT_HOVERED;
      bits |= WU_MOUSEOVER;
    } else if (p.forcedState != WT_PRESSED) {
      p.state = WT_NORMAL;
    }
  }

  switch (event.type) {
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      if (event.button.button != SDL_BUTTON_LEFT) break;
      if (p.state == WT_HOVERED) {
        p.state = WT_PRESSED;
        bits |= WU_PRESSED;
      }
      if ((p.features & WF_DRAGDROP) && dragAllowed && inside && !p.dragging) {
        p.dragAnchorX = event.button.x;
        p.dragAnchorY = event.button.y;
        p.dragging = 1;
        bits |= WU_DRAGGED;
      }
      break;
    case SDL_EVENT_MOUSE_MOTION:
      if (p.dragging && (p.features & WF_DRAGDROP)) {
        dragTo(p, event.motion.x, event.motion.y);
        bits |= WU_DRAGGED;
      }
      break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (p.state == WT_PRESSED && p.forcedState != WT_PRESSED) p.state = WT_ACTION;
      p.dragging = 0;
      break;
    default:
      break;
  }

  if (!(p.features & WF_EVENTS)) {
    p.state = WT_NORMAL;
    bits |= WU_EVENTS_OFF;
  }

  if (p.state == WT_ACTION) {
    p.postEvent(WE_ACTION);
    // The release comes back as a motion, so that whatever lies under the
    // mouse sees it hover. Its motion fields are made coherent: the buttons
    // still held and no movement.
    SDL_Event motion = event;
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.state = cursors ? cursors->getButtons() : 0;
    motion.motion.xrel = 0.0f;
    motion.motion.yrel = 0.0f;
    SDL_PushEvent(&motion);
  } else if (p.forcedState == WT_ACTION) {
    p.forcedState = -1;
    p.postEvent(WE_ACTION);
  }
  if ((p.features & WF_MOUSEOVER_EVENT) && isEngaged(p.state)) p.postEvent(WE_MOUSEOVER);
  if ((p.features & WF_LOSTFOCUS_EVENT) && isEngaged(p.trackedState) && p.state == WT_NORMAL) {
    p.postEvent(WE_LOSTFOCUS);
  }
  p.trackedState = p.state;
  return bits;
}

}  // namespace Halvex
