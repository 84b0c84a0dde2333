#pragma once
// GUIMgr: the manager of every GUI object: consoles, debug windows and panels,
// told apart by the type code in the top byte of their ids. It builds the kit
// console "Halvex GDK Console" (id 0x44000000) that the log's console mode
// writes into, and owns the GUI default font that widgets fall back on.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

class Console;
class DebugWindow;
class Panel;

// Type codes of GUI objects: the top byte of their ids and of create's
// typeAndVersion.
enum GuiObjectType : uint32_t {
  GUI_PANEL = 0x42000000,
  GUI_CONSOLE = 0x44000000,
  GUI_DEBUGWINDOW = 0x48000000,
};

// The kit console's id: the first object the manager makes.
constexpr uint32_t kKitConsoleId = GUI_CONSOLE;

class GUIMgr final : public ManagerBase {
 public:
  // Builds the kit console (disabled) and routes the log's console mode to it.
  GUIMgr();
  // Warns about objects left open (the kit console not counted), closes the
  // fonts and images it owns, then destroys every object.
  ~GUIMgr() override;

  // The report: counters, then no object (-1), every object (0) or one. True.
  bool info(int which) override;
  // A new GUI object: the top byte of typeAndVersion is its GUI_* type, the low
  // 24 bits the loader version (0 means 10, the only one). The id, or -511
  // (empty name), -255 (name in use), -248 (unknown type); for a panel -254
  // (version), -1535 (no memory), -253 (id taken); for a console -252
  // (version), -1534, -251; for a debug window -250 (version), -1533, -249.
  int create(const String& name, unsigned typeAndVersion) override;
  // Closes one object (false when it is not registered), or every object but
  // the kit console for 0. The kit console is never closed (true).
  bool close(int id) override;
  // 0, or -511 (empty name), -255 (name in use, also the object's own), -3
  // (no object with that id).
  int setName(uint32_t id, const String& name) override;

  // The object with that id when it is of that kind and registered, else null.
  Console* getConsole(uint32_t id);
  Panel* getPanel(uint32_t id);
  DebugWindow* getDebugWindow(uint32_t id);
  // Ids of the registered objects of one GUI_* type, in ascending order.
  Vector<uint32_t> getIds(uint32_t type);
  // Ids of the open panels, in creation order.
  const Vector<int32_t>& getPanels();

  // The GUI default font, made from the embedded glyph strip on first use (and
  // again if it was closed). Its id, or -1 when it cannot be made.
  int getFont();

  class PIMPL;

 private:
  PIMPL* impl() const;
};

}  // namespace Halvex
