/*
 * Holds a panel's own widget, its child widgets keyed by number, and its kind, screen and life
 * data, and passes update and render from the panel's widget down to the children. The panel's
 * widget gates the children: a panel that is not shown neither updates nor draws them. Ephemeral
 * expiry is polled by the caller with the widget clock.
 */
#include "gui/panel.h"

#include <cstdio>
#include <new>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/report.h"
#include "gfx/cursor_mgr.h"
#include "gui/gui_object_pimpl.h"
#include "gui/widget.h"
#include "log/log.h"

namespace Halvex {

class Panel::PIMPL : public detail::GuiObjectPIMPL {
 public:
  using GuiObjectPIMPL::GuiObjectPIMPL;

  int referenceCount = 0;
  uint32_t screen = 0;
  Map<uint32_t, Widget*> children;
  int kind = PK_MODELESS;
  int timeToLive = 0;
  bool living = false;  // an ephemeral panel's life has started
  uint64_t bornAt = 0;  // widget clock, ms
};

namespace {
// Whether the mouse is over one of the children, as they were last placed: a
// press there belongs to the child, not to a drag of the panel.
bool mouseOverChild(const Map<uint32_t, Widget*>& children) {
  Main* kit = Main::Current();
  CursorMgr* cursors = kit ? kit->getCursorMgr() : nullptr;
  if (!cursors) return false;
  const float x = cursors->getMouseX();
  const float y = cursors->getMouseY();
  for (const auto& [key, child] : children) {
    if (child->getStatus() != WS_SHOWN) continue;
    const float left = static_cast<float>(child->getAbsoluteX());
    const float top = static_cast<float>(child->getAbsoluteY());
    if (x >= left && x < left + static_cast<float>(child->getWidth()) && y >= top &&
        y < top + static_cast<float>(child->getHeight())) {
      return true;
    }
  }
  return false;
}
}  // namespace

Panel::Panel(int32_t id, const String& name)
    : ObjectBase(new (std::nothrow) PIMPL(static_cast<uint32_t>(id), name)) {
  // The widget is made only when the PIMPL allocation succeeded; the destructor checks pimpl for
  // that case.
  if (pimpl) impl()->widget = new (std::nothrow) Widget(static_cast<uint32_t>(id), name, nullptr);
}

Panel::~Panel() {
  if (!pimpl) return;
  PIMPL& p = *impl();
  delete p.widget;
  // Children are deleted from the highest key down, the reverse of the order they are drawn in.
  for (auto it = p.children.rbegin(); it != p.children.rend(); ++it) delete it->second;
  p.children.clear();
}

Panel::PIMPL* Panel::impl() const { return static_cast<PIMPL*>(pimpl); }

bool Panel::info(int) {
  Log* log = kitLog();
  if (!log) return true;
  PIMPL& p = *impl();
  detail::GuiObjectReport report(*log, "Panel", p);
  char kind[64];
  switch (p.kind) {
    case PK_MODELESS: std::snprintf(kind, sizeof kind, "Modeless"); break;
    case PK_MODAL: std::snprintf(kind, sizeof kind, "Modal"); break;
    case PK_EPHEMERAL: std::snprintf(kind, sizeof kind, "Ephemeral (TTL %dms)", p.timeToLive); break;
    default: std::snprintf(kind, sizeof kind, "Unknown"); break;
  }
  ConfigMgr* config = Main::Current() ? Main::Current()->getConfigMgr() : nullptr;
  Screen* screen = config ? config->get(static_cast<int>(p.screen)) : nullptr;
  log->msg(LL_INFO, "RefCount: %d - %s - Attached to screen %#6x '%s'\n", p.referenceCount + 1, kind,
           p.screen, screen ? screen->getName().c_str() : "no screen");
  if (p.widget) p.widget->info(1);
  for (auto& [key, child] : p.children) child->info(1);
  return true;
}

uint32_t Panel::getScreen() { return impl()->screen; }
void Panel::setScreen(uint32_t screenId) { impl()->screen = screenId; }

void Panel::setKind(int kind, int timeToLive) {
  impl()->kind = kind;
  impl()->timeToLive = timeToLive;
  // Resetting living makes a changed kind or time to live count from the next call that finds the
  // panel shown.
  impl()->living = false;
}

int Panel::getKind() { return impl()->kind; }
int Panel::getTimeToLive() { return impl()->timeToLive; }

bool Panel::hasExpired(uint64_t nowMs) {
  PIMPL& p = *impl();
  if (p.kind != PK_EPHEMERAL) return false;
  if (!p.living) {
    // A panel that has never been shown does not age: its clock starts only once its widget is
    // shown.
    if (!p.widget || p.widget->getStatus() != WS_SHOWN) return false;
    p.living = true;
    p.bornAt = nowMs;
  }
  // Example: a time to live of 500 first found shown at 1000 ms gives false up to 1499 and true
  // from 1500; a time to live of 0 or less expires at that first shown call.
  return p.timeToLive <= 0 || nowMs - p.bornAt >= static_cast<uint64_t>(p.timeToLive);
}
int Panel::getReferenceCount() { return impl()->referenceCount; }
void Panel::setReferenceCount(int count) { impl()->referenceCount = count; }
int Panel::getVersion() { return impl()->version; }
void Panel::setVersion(int version) { impl()->version = version; }
Widget* Panel::getWidget() { return impl()->widget; }

Widget* Panel::addChild(uint32_t key) {
  PIMPL& p = *impl();
  // A taken key gives null and leaves the existing child in place; a failed allocation also gives
  // null with nothing stored.
  if (p.children.count(key)) return nullptr;
  // Children share the panel's id and name and get the panel as their parent.
  Widget* child = new (std::nothrow) Widget(p.id, p.name, this);
  if (child) p.children.emplace(key, child);
  return child;
}

Widget* Panel::getChild(uint32_t key) {
  auto it = impl()->children.find(key);
  return it == impl()->children.end() ? nullptr : it->second;
}

bool Panel::removeChild(uint32_t key) {
  auto it = impl()->children.find(key);
  if (it == impl()->children.end()) return false;
  delete it->second;
  impl()->children.erase(it);
  return true;
}

int Panel::update(const SDL_Event& event) {
  PIMPL& p = *impl();
  if (!p.widget) return GR_NOT_SHOWN;
  // The panel's widget gets 0 while the mouse is over a shown child, so a press there goes to the
  // child rather than dragging the panel.
  const int bits = p.widget->update(event, mouseOverChild(p.children) ? 0 : 1);
  if (bits < 0) return GR_NOT_SHOWN;
  for (auto& [key, child] : p.children) child->update(event, 1);
  return bits;
}

int Panel::render(int target) {
  PIMPL& p = *impl();
  // The panel's own widget is drawn with -1; when it draws nothing the children are skipped as
  // well.
  if (!p.widget || p.widget->render(target, -1) != 0) return GR_NOT_SHOWN;
  // Children fade with the panel.
  for (auto& [key, child] : p.children) child->render(target, p.widget->getAlpha());
  return 0;
}

}  // namespace Halvex
