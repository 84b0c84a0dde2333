#pragma once
// GUIMgr's private state, shared by its source files.
#include <SDL3/SDL_events.h>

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
};

}  // namespace Halvex
