#pragma once
// What consoles, debug windows and panels share behind their PIMPL: the widget
// that is their area, the loader version and the last event record, and the
// opening of their reports.
#include <SDL3/SDL_events.h>

#include <cstdint>

#include "core/base.h"
#include "gui/widget.h"
#include "log/log.h"

namespace Halvex::detail {

class GuiObjectPIMPL : public PIMPL_O {
 public:
  GuiObjectPIMPL(uint32_t objectId, const String& objectName) : PIMPL_O(objectId, objectName) {
    SDL_zero(eventRecord);
    eventRecord.type = GUI_NULL_EVENT;
  }

  Widget* widget = nullptr;  // owned; the object's destructor deletes it
  int version = 0;
  SDL_Event eventRecord;
};

// The report of a console, debug window or panel: an empty line and
// "- <kind> id %#6x '<name>': " on `log`, then everything printed during the
// scope indented by 2.
class GuiObjectReport {
 public:
  GuiObjectReport(Log& log, const char* kind, const PIMPL_O& object) : log_(log) {
    log.msg(LL_INFO, "\n");
    log.msg(LL_INFO, "- %s id %#6x '%s': \n", kind, object.id, object.name.c_str());
    indented_ = log.pushIndent(2);
  }
  ~GuiObjectReport() {
    if (indented_) log_.popIndent();
  }
  GuiObjectReport(const GuiObjectReport&) = delete;
  GuiObjectReport& operator=(const GuiObjectReport&) = delete;

 private:
  Log& log_;
  bool indented_ = false;
};

}  // namespace Halvex::detail
