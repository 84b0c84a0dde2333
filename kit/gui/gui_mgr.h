#pragma once
// GUIMgr: the manager of every GUI object: consoles, debug windows and panels,
// told apart by the type code in the top byte of their ids. It builds the kit
// console "Halvex GDK Console" (id 0x44000000) that the log's console mode
// writes into, and owns the GUI default font that widgets fall back on.
//
// In a frame it routes input to the GUI objects (handleEvent), keeps them
// going (update) and draws them (render). Objects are drawn in creation order
// (raise brings one to the front) in three layers: the others, then modal
// panels, then consoles; the mouse goes to the front-most shown object under
// it, and whatever the GUI takes is not the game's.
//
// Threads: every call belongs to the main thread.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keycode.h>

#include <cstdint>

#include "core/base.h"
#include "gui/gui_codes.h"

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
  // again if it was closed). Its id, or -1 when it cannot be made. After
  // setFont, the font given there while it is open.
  int getFont();
  // Makes the font with that id (an outline font, say, so that text beyond
  // ASCII shows as itself) the GUI's default font: the consoles, the debug
  // windows and every widget without a font of its own draw with it. The GUI
  // takes the font over and closes it at its destruction, or when another
  // one is set; -1 goes back to the embedded strip. 0, or -1791 (no such
  // font).
  int setFont(int fontId);

  // ---- The GUI in the frame ----
  // Routes one event, with its mouse coordinates in the screen's logical view
  // (Input::toLogical); it also feeds the cursor manager's mouse state. True
  // when the GUI took the event, which the game should then leave alone:
  // - the console key (setConsoleKey) opens or closes the kit console;
  // - while the kit console is open it takes every key and typed text (Escape
  //   closes it);
  // - a shown modal panel takes every mouse, keyboard and gamepad event;
  // - a mouse event goes to the object holding the mouse since a press on it
  //   (until the release), else to the front-most shown object under the
  //   mouse; the others see it as GUI_NULL_EVENT (not hovered).
  // GUI events the widgets post (GUI_WIDGET_EVENT) are left for the game.
  bool handleEvent(const SDL_Event& event);
  // Once per frame: closes ephemeral panels whose time to live is over,
  // refreshes the shown debug windows' watches and lets every shown object
  // update (fades, hovering) as if the mouse had not moved.
  void update();
  // Draws every shown object back to front on a target: a screen (0: the
  // default screen; panels only on the screen they are attached to) or an
  // image. The number of objects drawn.
  int render(int target);
  // Brings an object to the front of its layer; false for an unknown id.
  bool raise(uint32_t id);
  // Every object, in drawing order within its layer, back to front.
  const Vector<uint32_t>& getOrder();

  // The key that opens and closes the kit console; SDLK_UNKNOWN (the default)
  // for none. Setting a key enables a disabled kit console (hidden, it keeps
  // what the log prints into it).
  void setConsoleKey(SDL_Keycode key);
  SDL_Keycode getConsoleKey();
  // Opens the kit console in front (a console never placed gets the top half
  // of the screen) and starts text input, or closes it and stops text input.
  void setConsoleOpen(bool open);
  bool isConsoleOpen();

  class PIMPL;

 private:
  PIMPL* impl() const;
};

}  // namespace Halvex
