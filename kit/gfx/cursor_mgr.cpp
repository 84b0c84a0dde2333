/*
 * Registers SDL's system cursors under fixed ids first, then holds application cursors after them,
 * with creation, renaming and reporting shared through ResourceMgr via the descriptors below. It
 * also tracks the mouse: updateMouse stores position and buttons from events, and select records a
 * cursor only once SDL has accepted its platform cursor. Closing cursors or stopping video
 * (releasePlatformCursors) falls the selection back to the system arrow. Only ids past the system
 * block count as left open.
 */
#include "gfx/cursor_mgr.h"

#include <new>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/manager_ops.h"
#include "gfx/cursor.h"
#include "gfx/cursor_pimpl.h"
#include "gfx/image_mgr.h"
#include "gfx/resource_ops.h"
#include "log/log.h"

namespace Halvex {

// The shared registry plus the mouse state reported by mouseLines.
class CursorMgr::PIMPL : public ResourceRegistry {
 public:
  explicit PIMPL(const ResourceKind& kind) : ResourceRegistry(kind) {}

  uint32_t selected = IO_CURSOR;  // the system arrow
  // -1.0 marks that no mouse event has been seen yet.
  float mouseX = -1.0f, mouseY = -1.0f;
  uint32_t buttons = 0;
};

namespace {

// In the order of SDL's system cursors, so that the id's low part is the index.
constexpr const char* kSystemCursorNames[] = {
    "System-Arrow",
    "System-Ibeam",
    "System-Wait",
    "System-Crosshair",
    "System-Smallwait",
    "System-Arrow-NW-SE",
    "System-Arrow-NE-SW",
    "System-Arrow-W-E",
    "System-Arrow-N-S",
    "System-Arrow-ALL",
    "System-No",
    "System-Hand",
    "System-Window-TopLeft",
    "System-Window-Top",
    "System-Window-TopRight",
    "System-Window-Right",
    "System-Window-BottomRight",
    "System-Window-Bottom",
    "System-Window-BottomLeft",
    "System-Window-Left",
};
// Keeps the names in step with SDL's count: if SDL adds a system cursor, the build fails here
// instead of shifting every id.
static_assert(sizeof kSystemCursorNames / sizeof *kSystemCursorNames == SDL_SYSTEM_CURSOR_COUNT);

// The first id past the system block, per the header 0x12000014; applicationCursorsOpen counts
// from here.
constexpr uint32_t kFirstApplicationCursor =
    uint32_t{IO_CURSOR} + uint32_t{SDL_SYSTEM_CURSOR_COUNT};

// The id of the screen whose window has the mouse: -1 when no window has it,
// -1791 when that window is no screen's.
int focusedScreenId() {
  SDL_Window* window = SDL_GetMouseFocus();
  if (!window) return -1;
  Main* main = Main::Current();
  ConfigMgr* config = main ? main->getConfigMgr() : nullptr;
  Screen* screen = config ? config->findScreen(window) : nullptr;
  // -1791 also comes back when no Main or config manager exists to look the window up in.
  return screen ? static_cast<int>(screen->getID()) : -1791;
}

void mouseLines(const PIMPL_M& registry, Log& log) {
  const auto& mgr = static_cast<const CursorMgr::PIMPL&>(registry);
  reportSharedCounters(registry, log);
  log.msg(LL_INFO, "Mouse cursor position (%.1f,%.1f) at Screen id %#6x.\n", mgr.mouseX, mgr.mouseY,
          static_cast<unsigned>(focusedScreenId()));
  log.msg(LL_INFO, "%s - Selected Cursor id %#6x - Buttons bitmask 0x%x\n",
          SDL_CursorVisible() ? "Shown" : "Hidden", mgr.selected, mgr.buttons);
}

// Gives the shared ResourceMgr code its cursor wording and the CUR_ result codes it returns.
const ManagerDescriptor kCursorManager = {
    .className = "CursorMgr",
    .kindWord = "cursor",
    .reportHeading = "Cursor Manager",
    .emptyLine = "- There is not any cursor created.\n",
    .invalidNameCode = CUR_EMPTY_NAME,
    .nameInUseCode = CUR_NAME_IN_USE,
    .duplicateIdCode = CUR_DUPLICATE_ID,
    .notFoundCode = CUR_NOT_FOUND,
    .renameInUseCode = CUR_RENAME_IN_USE,
    .extraCounterLines = mouseLines,
};

// The system cursors are the kit's own, never counted as left open.
uint32_t applicationCursorsOpen(const PIMPL_M& registry) {
  uint32_t open = 0;
  // With the twenty system cursors and three of the application's registered, this returns 3.
  for (const auto& entry : registry.elements) open += entry.first >= kFirstApplicationCursor ? 1 : 0;
  return open;
}

// Binds the descriptor, the IO_CURSOR id base, the field accessor, the factory and the open
// counter into one kind.
const ResourceKind kCursors = {kCursorManager, IO_CURSOR, resourceFields<Cursor>,
                               makeResource<Cursor>, applicationCursorsOpen};

}  // namespace

CursorMgr::CursorMgr() : ResourceMgr(new (std::nothrow) PIMPL(kCursors)) {
  if (!pimpl) return;
  // Created in array order so each system cursor's id offset equals its SDL index; nothing touches
  // SDL here.
  for (const char* name : kSystemCursorNames) create(name, kResourceVersion);
}

CursorMgr::PIMPL* CursorMgr::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

bool CursorMgr::close(int id) {
  const bool closed = ResourceMgr::close(id);
  // Checked after any close, so close(0) and closing the selected cursor both fall back to the
  // arrow's id.
  if (!pimpl->find(impl()->selected)) impl()->selected = IO_CURSOR;
  return closed;
}

Cursor* CursorMgr::get(int id) {
  return static_cast<Cursor*>(pimpl->find(static_cast<uint32_t>(id)));
}

bool CursorMgr::select(int id) {
  Cursor* cursor = get(id);
  SDL_Cursor* platform = cursor ? cursor->getPlatformCursor() : nullptr;
  // The selection changes only after SDL accepted the cursor; getPlatformCursor may build it here
  // for the first time.
  if (!platform || !SDL_SetCursor(platform)) return false;
  impl()->selected = static_cast<uint32_t>(id);
  return true;
}

uint32_t CursorMgr::getSelected() {
  return impl()->selected;
}

bool CursorMgr::show(bool visible) {
  return visible ? SDL_ShowCursor() : SDL_HideCursor();
}

void CursorMgr::updateMouse(const SDL_Event& event) {
  PIMPL& p = *impl();
  switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION:
      p.mouseX = event.motion.x;
      p.mouseY = event.motion.y;
      // Motion replaces the whole mask with SDL's button state.
      p.buttons = event.motion.state;
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      p.mouseX = event.button.x;
      p.mouseY = event.button.y;
      // A press sets only that button's bit: button 1 gives 0x1, button 3 gives 0x4.
      p.buttons |= SDL_BUTTON_MASK(event.button.button);
      break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
      p.mouseX = event.button.x;
      p.mouseY = event.button.y;
      p.buttons &= ~SDL_BUTTON_MASK(event.button.button);
      break;
    default:
      break;
  }
}

void CursorMgr::releasePlatformCursors() {
  for (auto& entry : pimpl->elements) static_cast<Cursor*>(entry.second)->releasePlatformCursor();
  // SDL falls back to its default arrow once its cursors are gone, so the recorded selection
  // follows it.
  impl()->selected = IO_CURSOR;
}

float CursorMgr::getMouseX() {
  return impl()->mouseX;
}
float CursorMgr::getMouseY() {
  return impl()->mouseY;
}
uint32_t CursorMgr::getButtons() {
  return impl()->buttons;
}

}  // namespace Halvex
