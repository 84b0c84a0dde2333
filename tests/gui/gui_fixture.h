#pragma once
// A fresh kit per test, with helpers to feed mouse input to widgets and read
// back what they posted on SDL's event queue.
#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>

#include <memory>
#include <vector>

#include "core/main.h"
#include "gfx/cursor_mgr.h"
#include "gui/console.h"
#include "gui/gui_mgr.h"
#include "gui/panel.h"
#include "gui/widget.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace Halvex::testing {

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<KitSession>(LL_INFO);
    drainEvents();
  }
  void TearDown() override {
    setWidgetClock(nullptr);
    session_.reset();
  }

  KitSession& session() { return *session_; }
  GUIMgr* gui() { return session_->main()->getGUIMgr(); }
  Console* kitConsole() { return gui()->getConsole(kKitConsoleId); }

  // A new panel of the GUI manager.
  Panel* newPanel(const char* name) {
    const int id = gui()->create(name, GUI_PANEL);
    return id > 0 ? gui()->getPanel(static_cast<uint32_t>(id)) : nullptr;
  }

  // A mouse event at (x, y), already seen by the cursor manager as the
  // application's event loop would show it.
  SDL_Event mouse(SDL_EventType type, float x, float y) {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    if (type == SDL_EVENT_MOUSE_MOTION) {
      event.motion.x = x;
      event.motion.y = y;
    } else {
      event.button.button = SDL_BUTTON_LEFT;
      event.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
      event.button.x = x;
      event.button.y = y;
    }
    session_->main()->getCursorMgr()->updateMouse(event);
    return event;
  }

  // Everything on SDL's queue, oldest first; the queue is left empty.
  static std::vector<SDL_Event> drainEvents() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 1) events.push_back(event);
    return events;
  }

  // The codes of the GUI events among `events`, in order.
  static std::vector<int> guiCodes(const std::vector<SDL_Event>& events) {
    std::vector<int> codes;
    for (const SDL_Event& e : events) {
      if (e.type == GUI_WIDGET_EVENT) codes.push_back(e.user.code);
    }
    return codes;
  }

 private:
  std::unique_ptr<KitSession> session_;
};

}  // namespace Halvex::testing
