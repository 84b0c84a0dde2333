#pragma once
// CursorMgr: the manager of mouse cursors. It holds the platform's twenty
// system cursors from the start (ids 0x12000000 to 0x12000013, "System-Arrow"
// first) and the application's cursors after them, and keeps the mouse state:
// the last known position, the selected cursor and the buttons held.
// Report, create and rename are ResourceMgr's: the report adds the mouse state,
// create gives -253 for an id already registered, and a system cursor has no
// image to rename (-1782). Only application cursors count as left open at
// destruction.
//
// Threads: every call belongs to the main thread.
#include <SDL3/SDL_events.h>

#include <cstdint>

#include "gfx/resource_mgr.h"

namespace Halvex {

class Cursor;

class CursorMgr final : public ResourceMgr {
 public:
  // Registers the twenty system cursors; no platform call.
  CursorMgr();
  // Closes one cursor, or every cursor (system ones too, and every image
  // cursors own) for 0. A parent with children stays open: false for its id,
  // true otherwise. Closing the selected cursor selects the system arrow.
  bool close(int id) override;

  // The cursor with that id, or null.
  Cursor* get(int id);

  // Makes a cursor the mouse's cursor. False, with the selection unchanged,
  // for an unknown cursor or one without a platform cursor.
  bool select(int id);
  // The selected cursor's id.
  uint32_t getSelected();
  // Shows or hides the mouse cursor. True when the platform did it.
  bool show(bool visible);

  // Follows the mouse from an input event: motion stores the position and the
  // buttons held, a button press or release sets or clears its bit. Other
  // events are ignored.
  void updateMouse(const SDL_Event& event);
  // The last known mouse position; -1.0 until the first update.
  float getMouseX();
  float getMouseY();
  // Bit mask of the buttons held (SDL_BUTTON_MASK of each).
  uint32_t getButtons();

  // Destroys every cursor's platform cursor, before SDL's video subsystem
  // stops (the configuration manager calls it). SDL then shows its default
  // arrow, so the system arrow becomes the selected cursor; every cursor
  // makes its platform cursor again on its next use.
  void releasePlatformCursors();

  class PIMPL;

 private:
  PIMPL* impl() const;
};

}  // namespace Halvex
