/*
 * Keeps a list of labelled watches and turns them into text lines for a small window. Each
 * addWatch overload packs its source into a Watch and hands it to PIMPL::add, which rejects empty
 * labels, missing sources and repeated labels. refresh evaluates every watch through valueOf into
 * the lines once the interval has passed. render then draws the widget and those lines. So the
 * lines on screen are those of the last refresh, and adding or removing a watch only marks them
 * stale for the next one.
 */
#include "gui/debug_window.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/main.h"
#include "core/report.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gui/gui_mgr.h"
#include "gui/gui_object_pimpl.h"
#include "gui/widget.h"
#include "log/log.h"

namespace Halvex {

namespace {
enum class WatchKind : int { Callback, Int, Float, Text };

// What a watch shows: its label, then 16 bytes of data whose form its kind
// gives (a callback with its data, or a pointer to the value).
struct Watch {
  String label;
  WatchKind kind = WatchKind::Int;
  // Callback watches use call; every other kind uses value, which points at data the caller owns.
  union {
    struct {
      WatchCallback callback;
      void* data;
    } call;
    const void* value;
  };
};
static_assert(sizeof(Watch::call) == 16, "a watch carries 16 bytes of data");

Watch pointing(WatchKind kind, const void* value) {
  Watch watch;
  watch.kind = kind;
  watch.value = value;
  return watch;
}

constexpr int64_t kDefaultRefreshMs = 500;
constexpr int kTextMargin = 4;
constexpr int kLineGap = 2;

// Callbacks are called anew on each evaluation. Ints and floats are formatted with snprintf into a
// 48-byte buffer, and strings are copied. A kind not listed gives an empty string.
String valueOf(const Watch& watch) {
  char number[48];
  switch (watch.kind) {
    case WatchKind::Callback: return watch.call.callback(watch.call.data);
    case WatchKind::Int:
      std::snprintf(number, sizeof number, "%d", *static_cast<const int*>(watch.value));
      return number;
    case WatchKind::Float:
      // The float is widened to double, as %f expects; 1.23456f shows as 1.235.
      std::snprintf(number, sizeof number, "%.3f", static_cast<double>(*static_cast<const float*>(watch.value)));
      return number;
    case WatchKind::Text: return *static_cast<const String*>(watch.value);
  }
  return String();
}
}  // namespace

class DebugWindow::PIMPL : public detail::GuiObjectPIMPL {
 public:
  using GuiObjectPIMPL::GuiObjectPIMPL;

  int add(const String& label, Watch watch, bool hasSource);

  Vector<Watch> watches;
  Vector<String> lines;
  int64_t refreshInterval = kDefaultRefreshMs;
  bool refreshed = false;  // the watches were evaluated at least once
  uint64_t lastRefresh = 0;
};

// The checks run in this order, so an empty label with no source gives GR_EMPTY_LABEL. The
// duplicate scan is linear in the number of watches.
int DebugWindow::PIMPL::add(const String& label, Watch watch, bool hasSource) {
  if (label.empty()) return GR_EMPTY_LABEL;
  if (!hasSource) return GR_NO_SOURCE;
  for (const Watch& existing : watches) {
    if (existing.label == label) return GR_LABEL_IN_USE;
  }
  watch.label = label;
  watches.push_back(watch);
  // The new watch shows at the next refresh, whatever the interval.
  refreshed = false;
  return 0;
}

DebugWindow::DebugWindow(int32_t id, const String& name)
    : ObjectBase(new (std::nothrow) PIMPL(static_cast<uint32_t>(id), name)) {
  // Without the PIMPL there is nowhere to keep a widget. A null widget is still stored, so
  // getWidget reports it and GUIMgr's makeObject then discards the window.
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

bool DebugWindow::setRefreshInterval(int64_t milliseconds) {
  if (milliseconds < 0) return false;
  impl()->refreshInterval = milliseconds;
  return true;
}

int DebugWindow::addWatch(const String& label, WatchCallback callback, void* data) {
  Watch watch;
  watch.kind = WatchKind::Callback;
  watch.call = {callback, data};
  return impl()->add(label, watch, callback != nullptr);
}

int DebugWindow::addWatch(const String& label, const int* value) {
  return impl()->add(label, pointing(WatchKind::Int, value), value != nullptr);
}

int DebugWindow::addWatch(const String& label, const float* value) {
  return impl()->add(label, pointing(WatchKind::Float, value), value != nullptr);
}

int DebugWindow::addWatch(const String& label, const String* value) {
  return impl()->add(label, pointing(WatchKind::Text, value), value != nullptr);
}

// Only the first match is erased, and add keeps labels unique. getLines still holds the removed
// watch's line until the next refresh, which refreshed=false forces.
bool DebugWindow::removeWatch(const String& label) {
  PIMPL& p = *impl();
  auto it = std::find_if(p.watches.begin(), p.watches.end(), [&](const Watch& w) { return w.label == label; });
  if (it == p.watches.end()) return false;
  p.watches.erase(it);
  p.refreshed = false;
  return true;
}

bool DebugWindow::refresh(uint64_t nowMs) {
  PIMPL& p = *impl();
  // The subtraction is unsigned. With interval 500 and last refresh at 1000, a call at 1400 skips
  // (400 < 500) and one at 1500 refreshes. An interval of 0 never skips, and a clock value below
  // lastRefresh wraps to a huge gap and refreshes.
  if (p.refreshed && nowMs - p.lastRefresh < static_cast<uint64_t>(p.refreshInterval)) return false;
  p.refreshed = true;
  p.lastRefresh = nowMs;
  // Resizing to the watch count drops the lines of removed watches; every line is then rebuilt.
  p.lines.resize(p.watches.size());
  for (size_t i = 0; i < p.watches.size(); ++i) p.lines[i] = p.watches[i].label + ": " + valueOf(p.watches[i]);
  return true;
}

const Vector<String>& DebugWindow::getLines() { return impl()->lines; }

int DebugWindow::render(int target) {
  PIMPL& p = *impl();
  // When the widget is drawn but there is no GUI font, 0 is returned with only the widget on
  // screen.
  if (!p.widget || p.widget->render(target, -1) != 0) return GR_NOT_SHOWN;
  Main* kit = Main::Current();
  GUIMgr* gui = kit ? kit->getGUIMgr() : nullptr;
  FontMgr* fonts = kit ? kit->getFontMgr() : nullptr;
  Font* font = gui && fonts ? fonts->get(gui->getFont()) : nullptr;
  if (!font) return 0;
  Widget& w = *p.widget;
  // With a font 8 pixels high, lineHeight is 10 and the first line starts 16 pixels below the
  // widget's top.
  const int lineHeight = font->getHeight() + kLineGap;
  // Below the title, which sits 2 pixels from the top.
  int y = w.getAbsoluteY() + 2 + lineHeight + kTextMargin;
  const int bottom = w.getAbsoluteY() + w.getHeight() - kTextMargin;
  const int width = w.getWidth() - 2 * kTextMargin;
  for (const String& line : p.lines) {
    // A line is drawn only if its full font height stays above the bottom margin. In a 160-pixel
    // window with that 8-pixel font, lines start at 16, 26, up to 146, so 14 lines fit.
    if (y + font->getHeight() > bottom) break;
    // As many characters as fit in the window.
    size_t count = 0;
    int used = 0;
    // The line is walked one character at a time, using the byte length getCharWidth reports. The
    // walk stops at a zero length or at the first character that would pass the text width, so
    // count ends as a byte offset on a character boundary.
    for (size_t length = 0; count < line.size(); count += length) {
      const int advance = font->getCharWidth(line, count, length);
      if (length == 0 || used + advance > width) break;
      used += advance;
    }
    font->setPosition({static_cast<float>(w.getAbsoluteX() + kTextMargin), POS_ABSOLUTE},
                      {static_cast<float>(y), POS_ABSOLUTE});
    // Only the prefix that fits is drawn, so long lines are cut rather than wrapped.
    font->drawText(std::string_view(line).substr(0, count), false, 0, target);
    y += lineHeight;
  }
  return 0;
}
int DebugWindow::getVersion() { return impl()->version; }
void DebugWindow::setVersion(int version) { impl()->version = version; }

}  // namespace Halvex
