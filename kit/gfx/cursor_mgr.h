#pragma once
// CursorMgr: the manager of mouse cursors. It holds the platform's twenty
// system cursors from the start (ids 0x12000000 to 0x12000013, "System-Arrow"
// first) and the application's cursors after them, and keeps the mouse state:
// the last known position, the selected cursor and the buttons held.
#include <SDL3/SDL_events.h>

#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Cursor;

class CursorMgr final : public ManagerBase {
 public:
  // Registers the twenty system cursors; no platform call.
  CursorMgr();
  // Warns about application cursors left open, then destroys every cursor.
  ~CursorMgr() override;

  // The report: counters, the mouse state, then no cursor (-1), every cursor
  // (0) or one. True.
  bool info(int id) override;
  // A new uninitialised cursor. The id, or -511 (empty name), -255 (name in
  // use), -240 (version other than 10), -1535 (no memory), -253 (id already
  // registered).
  int create(const String& name, unsigned version) override;
  // Closes one cursor, or every cursor (system ones too, and every image
  // cursors own) for 0. A parent with children stays open: false for its id,
  // true otherwise. Closing the selected cursor selects the system arrow.
  bool close(int id) override;
  // Renames a cursor and its image. 0, or -511 (empty name), -1791 (no such
  // cursor), -255 (a child or a parent), -254 (name in use), or the image
  // manager's code (-1782 for a cursor without an image: every system cursor).
  int setName(uint32_t id, const String& name) override;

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

  class PIMPL;

 private:
  PIMPL* impl() const;
};

}  // namespace Halvex
