#pragma once
// DebugWindow: a small draggable green window that shows a list of watches,
// refreshed at a fixed interval. Made and closed by the GUI manager only.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Widget;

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

  // Loader version: 0 until the GUI manager records 10.
  int getVersion();

  class PIMPL;

 private:
  PIMPL* impl() const;
  void setVersion(int version);
  friend class GUIMgr;
};

}  // namespace Halvex
