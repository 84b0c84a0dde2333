#pragma once
// DebugWindow: a small draggable green window that shows a list of watches,
// refreshed at a fixed interval. Made and closed by the GUI manager only.
#include <cstdint>

#include "core/base.h"
#include "gui/gui_codes.h"

namespace Halvex {

class Widget;

// A watch's value computed on demand: `data` is what was given with it.
using WatchCallback = String (*)(void* data);

class DebugWindow final : public ObjectBase {
 public:
  // A window of 132 x 160 titled with its name, without watches, refreshed
  // every 500 ms.
  DebugWindow(int32_t id, const String& name);
  // Destroys the widget, then the watch and line lists.
  ~DebugWindow() override;

  // The window's report with its widget's (argument ignored). True.
  bool info(int id) override;

  Widget* getWidget();
  // Number of watches shown.
  int getWatchCount();
  // Refresh interval in ms.
  int64_t getRefreshInterval();
  // False, unchanged, below 0; 0 refreshes at every call of refresh.
  bool setRefreshInterval(int64_t milliseconds);

  // Watches: a label and where its value comes from, shown as a line
  // "label: value" (ints as %d, floats as %.3f, strings as they are). The
  // pointed-to value or the callback's data must outlive the watch. 0, or
  // -511 (empty label), -510 (no source), -255 (label already watched).
  int addWatch(const String& label, WatchCallback callback, void* data);
  int addWatch(const String& label, const int* value);
  int addWatch(const String& label, const float* value);
  int addWatch(const String& label, const String* value);
  // False when no watch has that label.
  bool removeWatch(const String& label);
  // Evaluates every watch into the lines when the refresh interval has passed
  // since the last evaluation (the first call always does). `nowMs` is the
  // widget clock, which the GUI manager's update passes. True when it did.
  bool refresh(uint64_t nowMs);
  // The lines of the last evaluation, one per watch in the order added.
  const Vector<String>& getLines();
  // Draws the widget, then the lines below the title in the GUI font, as
  // many as fit. 0, or -1 when the widget is not drawn.
  int render(int target);

  // Loader version: 0 until the GUI manager records 10.
  int getVersion();

  class PIMPL;

 private:
  PIMPL* impl() const;
  void setVersion(int version);
  friend class GUIMgr;
};

}  // namespace Halvex
