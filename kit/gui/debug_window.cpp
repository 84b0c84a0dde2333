#include "gui/debug_window.h"

#include <new>

#include "core/report.h"
#include "gui/gui_object_pimpl.h"
#include "gui/widget.h"
#include "log/log.h"

namespace Halvex {

namespace {
// What a watch shows: its label, then data whose form belongs to the watch.
struct Watch {
  String label;
  uint8_t data[16] = {};
};

constexpr int64_t kDefaultRefreshMs = 500;
}  // namespace

class DebugWindow::PIMPL : public detail::GuiObjectPIMPL {
 public:
  using GuiObjectPIMPL::GuiObjectPIMPL;

  Vector<Watch> watches;
  Vector<String> lines;
  int64_t refreshInterval = kDefaultRefreshMs;
};

DebugWindow::DebugWindow(int32_t id, const String& name)
    : ObjectBase(new (std::nothrow) PIMPL(static_cast<uint32_t>(id), name)) {
  if (!pimpl) return;
  Widget* widget = new (std::nothrow) Widget(static_cast<uint32_t>(id), name, nullptr);
  impl()->widget = widget;
  if (!widget) return;
  widget->setFeature(WF_DRAGDROP | WF_BGFIT, true);
  widget->setSize(132, 160);
  widget->setAlpha(128);
  widget->setText(name, {0.0f, POS_CENTER}, {2.0f, POS_TOP});
  widget->setBackgroundColor(0, 200, 0, -1);
  widget->setBorderColor(0, 255, 0, 255, -1);
}

DebugWindow::~DebugWindow() {
  if (!pimpl) return;
  PIMPL& p = *impl();
  delete p.widget;
  p.widget = nullptr;
  p.watches.clear();
  p.watches.shrink_to_fit();
  p.lines.clear();
  p.lines.shrink_to_fit();
}

DebugWindow::PIMPL* DebugWindow::impl() const { return static_cast<PIMPL*>(pimpl); }

bool DebugWindow::info(int) {
  Log* log = kitLog();
  if (!log) return true;
  PIMPL& p = *impl();
  detail::GuiObjectReport report(*log, "DebugWindow", p);
  log->msg(LL_INFO, "Number of watches: %d - Refresh interval: %dms\n", static_cast<int>(p.watches.size()),
           static_cast<int>(p.refreshInterval));
  if (p.widget) p.widget->info(1);
  return true;
}

Widget* DebugWindow::getWidget() { return impl()->widget; }
int DebugWindow::getWatchCount() { return static_cast<int>(impl()->watches.size()); }
int64_t DebugWindow::getRefreshInterval() { return impl()->refreshInterval; }
int DebugWindow::getVersion() { return impl()->version; }
void DebugWindow::setVersion(int version) { impl()->version = version; }

}  // namespace Halvex
