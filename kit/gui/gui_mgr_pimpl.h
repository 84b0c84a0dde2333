#pragma once
// GUIMgr's private state, shared by its source files.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keycode.h>

#include "gui/gui_mgr.h"
#include "gui/widget.h"

namespace Halvex {

class GUIMgr::PIMPL : public PIMPL_M {
 public:
  // The GUI's ids carry their kind's type code, not a manager tag.
  PIMPL() : PIMPL_M(0) {
    SDL_zero(eventRecord);
    eventRecord.type = GUI_NULL_EVENT;
  }
  ~PIMPL() override;

  int32_t fonts[2] = {-1, -1};  // the first is the GUI default font
  int32_t images[4] = {-1, -1, -1, -1};
  SDL_Event eventRecord;
  Vector<int32_t> panels;  // open panels, in creation order
  Vector<uint32_t> order;  // every object, back to front within its layer
  SDL_Keycode consoleKey = SDLK_UNKNOWN;
  uint32_t mouseHolder = 0;  // the object pressed, until the release
  bool swallowText = false;  // the console key's own character is not typed
  // Scratch lists of the frame, kept to spare an allocation per event.
  Vector<ObjectBase*> shownFrontToBack;
  Vector<int32_t> expired;

  // The shown objects, front to back (consoles, modal panels, the others; the
  // last raised first within a layer), into shownFrontToBack.
  void collectShown();
  // Gives a mouse event (or the frame's still event) to the object that takes
  // it and GUI_NULL_EVENT to every other shown object. The one that took it,
  // or null.
  ObjectBase* routeMouse(const SDL_Event& event, float mouseX, float mouseY);
};

}  // namespace Halvex
