#pragma once
// Panel: a container of child widgets attached to a screen. It is modeless,
// modal or ephemeral (with a time to live), and it is the parent that places
// and bounds its widgets. Made and closed by the GUI manager only.
#include <SDL3/SDL_events.h>

#include <cstdint>

#include "core/base.h"
#include "gui/gui_codes.h"

namespace Halvex {

class Widget;

// Panel kinds.
enum PanelKind : int { PK_MODELESS = 0, PK_MODAL = 1, PK_EPHEMERAL = 2 };

class Panel final : public ObjectBase {
 public:
  // A modeless panel on the default screen, with a widget of the widget
  // defaults and no children.
  Panel(int32_t id, const String& name);
  // Destroys the panel's widget, then the children from the highest key down.
  ~Panel() override;

  // The panel's report with its widget and every child's (argument ignored).
  bool info(int id) override;

  // The screen the panel is attached to (0: the default screen).
  uint32_t getScreen();
  void setScreen(uint32_t screenId);
  // PK_* and, for an ephemeral panel, its time to live in ms. A modal panel,
  // while shown, takes all input the GUI manager routes; an ephemeral one is
  // closed by the GUI manager's update once it has been shown for its time to
  // live (at the first update that shows it for 0 or less).
  void setKind(int kind, int timeToLive);
  int getKind();
  int getTimeToLive();
  // Whether an ephemeral panel's life is over at `nowMs` (the widget clock):
  // its life starts at the first call that finds it shown. False for the
  // other kinds.
  bool hasExpired(uint64_t nowMs);
  // Extra holders of the panel; the GUI manager's close lowers it instead of
  // destroying the panel while it is above 1.
  int getReferenceCount();
  void setReferenceCount(int count);

  // The panel's own widget: its area, and the parent of its children.
  Widget* getWidget();
  // A new child widget under `key`, placed in the panel; null when the key is
  // taken.
  Widget* addChild(uint32_t key);
  // The child under `key`, or null.
  Widget* getChild(uint32_t key);
  // Destroys the child under `key`; false when there is none. GUI events the
  // child posted and not yet read point into it: read them before.
  bool removeChild(uint32_t key);

  // Updates the panel's widget (which may be dragged) and then its children;
  // the bits of the panel's own widget, or -1 when it is not shown.
  int update(const SDL_Event& event);
  // Draws the panel's widget and its children in ascending key order. 0, or -1
  // when the panel's widget is not drawn.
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
