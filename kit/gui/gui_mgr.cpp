/*
 * Keeps the registry of GUI objects (panels, consoles and debug windows) together with the kit's
 * own console. create checks the name and splits the requested value into a type in the top byte
 * and a version in the low 24 bits. It then builds the object with its widget and registers it
 * under an id that carries the type, recording panels and the creation order beside the registry.
 * close removes objects again but spares the kit console and panels that are still shared, and the
 * typed getters check an id's type before casting. The kit console is also published through an
 * atomic for the log's console destination; the constructor installs that destination and the
 * destructor removes it first.
 */
#include "gui/gui_mgr.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/main.h"
#include "core/manager_ops.h"
#include "core/report.h"
#include "gfx/image_mgr.h"
#include "gfx/font_mgr.h"
#include "gui/console.h"
#include "gui/debug_window.h"
#include "gui/gui_mgr_pimpl.h"
#include "gui/gui_objects.h"
#include "gui/panel.h"
#include "gui/widget.h"
#include "log/console_sink.h"
#include "log/log.h"

namespace Halvex {

// Releases the fonts and images the manager owns; the registry goes after.
GUIMgr::PIMPL::~PIMPL() {
  // Fonts are closed, and images released under the GUI owner, only when their managers still
  // exist; the slots are set to -1 either way.
  Main* kit = Main::Current();
  FontMgr* fontMgr = kit ? kit->getFontMgr() : nullptr;
  ImageMgr* imageMgr = kit ? kit->getImageMgr() : nullptr;
  for (int32_t& font : fonts) {
    if (font != -1 && fontMgr) fontMgr->close(font);
    font = -1;
  }
  for (int32_t& image : images) {
    if (image != -1 && imageMgr) imageMgr->closeByOwner(image, IO_GUI);
    image = -1;
  }
  panels.clear();
}

namespace {
constexpr const char* kKitConsoleName = "Halvex GDK Console";
constexpr unsigned kLoaderVersion = 10;
constexpr uint32_t kTypeMask = 0xFF000000u;
constexpr uint32_t kVersionMask = 0x00FFFFFFu;

// The shared helpers checkNewName, registerObject, renameObject, reportManager and warnLeaks take
// their class name, messages and result codes from this descriptor.
const ManagerDescriptor kGuiManager = {
    .className = "GUIMgr",
    .kindWord = "GUI object",
    .reportHeading = "GUI Manager",
    .emptyLine = "- There is not any GUI Object created.\n",
    .invalidNameCode = GR_EMPTY_NAME,
    .nameInUseCode = GR_NAME_IN_USE,
    .duplicateIdCode = -253,  // unused: each kind has its own code (kGuiKinds)
    .notFoundCode = GR_NOT_FOUND,
    .renameOrder = RenameOrder::NameInUseFirst,
    .currentLine = "Current elements opened : % d\n",
};

// What tells the three kinds apart in create.
struct GuiKind {
  uint32_t type;
  int versionLevel;
  const char* versionWarning;  // one %d, the version
  int versionCode;
  int noObjectCode;
  int duplicateIdCode;
};

// A bad console version is logged as critical and the other kinds as warnings. Each kind has its
// own failure codes, so the result tells which kind failed.
constexpr GuiKind kGuiKinds[] = {
    {GUI_PANEL, LL_WARNING,
     "\n[GUIMgr] Warning: requested panel version '%d' has not a valid loader.\n",
     GR_PANEL_BAD_VERSION, GR_PANEL_NO_MEMORY, GR_PANEL_DUPLICATE_ID},
    {GUI_CONSOLE, LL_CRITICAL,
     "\n[GUIMgr] Error: requested console version '%d' has not a valid loader.\n",
     GR_CONSOLE_BAD_VERSION, GR_CONSOLE_NO_MEMORY, GR_CONSOLE_DUPLICATE_ID},
    {GUI_DEBUGWINDOW, LL_WARNING,
     "\n[GUIMgr] Warning: requested debugwindow version '%d' has not a valid loader.\n",
     GR_DEBUG_WINDOW_BAD_VERSION, GR_DEBUG_WINDOW_NO_MEMORY, GR_DEBUG_WINDOW_DUPLICATE_ID},
};

const GuiKind* findKind(uint32_t type) {
  for (const GuiKind& kind : kGuiKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

// Every console carries the three built-in groups.
void registerBuiltinCommands(Console& console) {
  // The three groups are added without handlers, which addCommand allows for these names only; the
  // results are not checked.
  console.addCommand("con", "Console control commands", nullptr);
  console.addCommand("dw", "Debug Window control commands", nullptr);
  console.addCommand("cur", "Cursor control commands", nullptr);
  console.setSubcommands("con", {{"list", "usage: con list"}});
  console.setSubcommands("dw", {{"list", "usage: dw list"}});
  console.setSubcommands(
      "cur", {{"focus", "usage: cur focus"},
              {"hide", "usage: cur hide"},
              {"hotspot", "usage: cur hotspot <id> <x> <y>  Special values: -1 for PH_CENTER, -2 for PH_SIZE"},
              {"list", "usage: cur list"},
              {"mouse", "usage: cur mouse"},
              {"pos", "usage: cur pos [x y [screen]]"},
              {"select", "usage: cur select <id>"},
              {"show", "usage: cur show"},
              {"status", "usage: cur status"}});
}

// Builds the object of a kind with its widget, or null when either cannot be
// made.
ObjectBase* makeObject(uint32_t type, uint32_t id, const String& name) {
  // create calls this only after findKind has matched, so the default branch is reached only for
  // GUI_DEBUGWINDOW.
  const auto signedId = static_cast<int32_t>(id);
  switch (type) {
    case GUI_PANEL: {
      auto* panel = new (std::nothrow) Panel(signedId, name);
      // An object whose widget could not be made is deleted here, so every object returned has a
      // widget.
      if (panel && panel->getWidget()) return panel;
      delete panel;
      return nullptr;
    }
    case GUI_CONSOLE: {
      auto* console = new (std::nothrow) Console(signedId, name);
      if (console && console->getWidget()) return console;
      delete console;
      return nullptr;
    }
    default: {
      auto* window = new (std::nothrow) DebugWindow(signedId, name);
      if (window && window->getWidget()) return window;
      delete window;
      return nullptr;
    }
  }
}

// The kit console, for the log's console destination. Kept apart from the
// registry, which only the main thread may read: the kit console lives as
// long as the manager, and the sink is removed (waiting for every thread in
// it) before the console goes.
std::atomic<Console*> gKitConsole{nullptr};

// The log's console destination: the kit console, while there is one. Called
// on whatever thread logged.
void printIntoKitConsole(const char* text) {
  // The text goes in as the argument of "%s", so a % in a logged message is printed rather than
  // read as a format.
  if (Console* console = gKitConsole.load(std::memory_order_acquire)) console->print("%s", text);
}
}  // namespace

GUIMgr::GUIMgr() : ManagerBase(new (std::nothrow) PIMPL()) {
  if (!pimpl) return;
  // The kit console is made first and disabled. It is published with release before the sink is
  // installed, so a thread that logs through the sink sees a fully built console.
  create(kKitConsoleName, GUI_CONSOLE);
  Console* console = getConsole(kKitConsoleId);
  if (console) console->getWidget()->setStatus(WS_DISABLED);
  gKitConsole.store(console, std::memory_order_release);
  setLogConsoleSink(printIntoKitConsole);
}

GUIMgr::~GUIMgr() {
  // The sink is removed first so no thread can reach the console through it. The published pointer
  // is then cleared, and both happen before the objects go.
  setLogConsoleSink(nullptr);
  gKitConsole.store(nullptr, std::memory_order_release);
  if (!pimpl) return;
  // The kit console is always there and is not counted as left open.
  if (pimpl->elements.size() > 1) {
    // One is taken off currentOpened for the kit console, so the leak count covers only the other
    // objects.
    --pimpl->currentOpened;
    warnLeaks(*this, kGuiManager, pimpl->currentOpened);
  }
}

GUIMgr::PIMPL* GUIMgr::impl() const { return static_cast<PIMPL*>(pimpl); }

bool GUIMgr::info(int which) { return reportManager(*pimpl, kGuiManager, which); }

int GUIMgr::create(const String& requestedName, unsigned typeAndVersion) {
  String name = requestedName;
  if (int code = checkNewName(*pimpl, kGuiManager, name); code != 0) return code;
  // A low part of 0 asks for version 10; for example GUI_CONSOLE alone makes a version-10 console.
  // Any other non-zero version is logged and refused with that kind's code.
  const uint32_t type = typeAndVersion & kTypeMask;
  unsigned version = typeAndVersion & kVersionMask;
  if (version == 0) version = kLoaderVersion;
  const GuiKind* kind = findKind(type);
  if (!kind) {
    kitMsg(LL_WARNING, "\n[GUIMgr] Warning: requested object type '%d' has not a valid loader.\n",
           static_cast<int>(type));
    return GR_UNKNOWN_TYPE;
  }
  if (version != kLoaderVersion) {
    kitMsg(kind->versionLevel, kind->versionWarning, static_cast<int>(version));
    return kind->versionCode;
  }
  // The type sits in the top byte of the id, so getConsole and the other getters check it without
  // a lookup.
  const uint32_t id = type | pimpl->nextId();
  ObjectBase* object = makeObject(type, id, name);
  if (!object) return kind->noObjectCode;
  // Consoles get the built-in command groups before registration. Every kind records loader
  // version 10, which its getVersion then reports.
  switch (type) {
    case GUI_PANEL: static_cast<Panel*>(object)->setVersion(kLoaderVersion); break;
    case GUI_CONSOLE:
      registerBuiltinCommands(*static_cast<Console*>(object));
      static_cast<Console*>(object)->setVersion(kLoaderVersion);
      break;
    default: static_cast<DebugWindow*>(object)->setVersion(kLoaderVersion); break;
  }
  // Ids carry a type code below 0x80000000, so only a refusal is negative.
  if (registerObject(*pimpl, kGuiManager, id, object) < 0) return kind->duplicateIdCode;
  if (type == GUI_PANEL) impl()->panels.push_back(static_cast<int32_t>(id));
  impl()->order.push_back(id);
  return static_cast<int>(id);
}

bool GUIMgr::close(int id) {
  PIMPL& p = *impl();
  if (id == 0) {
    // The iterator is advanced before destroyObject removes the current entry, so the loop stays
    // valid.
    for (auto it = p.elements.begin(); it != p.elements.end();) {
      const uint32_t current = (it++)->first;
      if (current == kKitConsoleId) continue;
      p.sharedClosed = p.sharedOpened;
      destroyObject(p, current);
    }
    p.panels.clear();
    p.order.clear();
    // The order list is rebuilt holding only the kit console, when it exists.
    if (p.find(kKitConsoleId)) p.order.push_back(kKitConsoleId);
    p.mouseHolder = 0;
    return true;
  }
  const auto key = static_cast<uint32_t>(id);
  ObjectBase* object = p.find(key);
  if (!object) return false;
  if (detail::guiType(key) == GUI_PANEL) {
    auto* panel = static_cast<Panel*>(object);
    // A shared panel only loses one reference and stays registered, while the call still counts in
    // sharedClosed.
    if (panel->getReferenceCount() > 1) {
      panel->setReferenceCount(panel->getReferenceCount() - 1);
      ++p.sharedClosed;
      return true;
    }
    p.panels.erase(std::remove(p.panels.begin(), p.panels.end(), id), p.panels.end());
  }
  // Closing the kit console is accepted and leaves it in place.
  if (key == kKitConsoleId) return true;
  destroyObject(p, key);
  p.order.erase(std::remove(p.order.begin(), p.order.end(), key), p.order.end());
  if (p.mouseHolder == key) p.mouseHolder = 0;
  return true;
}

int GUIMgr::setName(uint32_t id, const String& name) { return renameObject(*pimpl, kGuiManager, id, name); }

Console* GUIMgr::getConsole(uint32_t id) {
  // An id of another type gives null rather than a cast of the wrong object.
  if (detail::guiType(id) != GUI_CONSOLE) return nullptr;
  return static_cast<Console*>(pimpl->find(id));
}

Panel* GUIMgr::getPanel(uint32_t id) {
  if (detail::guiType(id) != GUI_PANEL) return nullptr;
  return static_cast<Panel*>(pimpl->find(id));
}

DebugWindow* GUIMgr::getDebugWindow(uint32_t id) {
  if (detail::guiType(id) != GUI_DEBUGWINDOW) return nullptr;
  return static_cast<DebugWindow*>(pimpl->find(id));
}

Vector<uint32_t> GUIMgr::getIds(uint32_t type) {
  Vector<uint32_t> ids;
  for (const auto& entry : pimpl->elements) {
    if (detail::guiType(entry.first) == type) ids.push_back(entry.first);
  }
  // Sorted ascending, whatever order the registry iterates in.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Panel ids in the order they were created, with closed panels removed.
const Vector<int32_t>& GUIMgr::getPanels() { return impl()->panels; }

}  // namespace Halvex
