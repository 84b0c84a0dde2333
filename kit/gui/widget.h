#pragma once
// Widget: the visual element behind every GUI object. It has a rectangle, a
// visibility status with timed fading, an interaction state driven by mouse
// events, a look per state (background colour, image or sprite, border, font),
// an optional placed text and a bounded value. It draws itself through GFX,
// images, sprites and fonts, and posts clicks, hovering and lost focus as GUI
// events on SDL's event queue. Derived widget kinds fill the reserved slots.
#include <SDL3/SDL_events.h>

#include <cstdint>

#include "core/base.h"
#include "gfx/position.h"
#include "gui/gui_codes.h"

namespace Halvex {

// Visibility status.
enum WidgetStatus : int {
  WS_DISABLED = 0,   // not drawn, not updated; setText and setValue ignored
  WS_HIDDEN = 5,     // not drawn, not updated
  WS_SHOWN = 9,      // drawn and updated
  WS_HIDING = 1024,  // fading out, then hidden
  WS_SHOWING = 2048, // fading in, then shown
};

// Interaction state; also the index of the look used for drawing.
enum WidgetState : int {
  WT_NORMAL = 0,
  WT_HOVERED = 1,
  WT_PRESSED = 2,
  WT_ACTION = 3,
  WT_DEACTIVATED = 4,
};
constexpr int kWidgetStateCount = 5;

// Feature bits.
enum WidgetFeature : uint32_t {
  WF_FADING = 0x10000,
  WF_DRAGDROP = 0x20000,            // dragged with the left mouse button
  WF_ENCLOSE = 0x40000,             // placement keeps the widget or text wholly inside
  WF_DETACH = 0x80000,              // limits and dragging use the screen, not the parent
  WF_BGFIT = 0x100000,
  WF_BGDISABLE = 0x200000,          // no background drawn
  WF_EVENTS = 0x400000,             // keeps its interaction state between updates
  WF_MOUSEOVER_EVENT = 0x800000,    // WE_MOUSEOVER at every update while hovered
  WF_LOSTFOCUS_EVENT = 0x1000000,   // WE_LOSTFOCUS when the state falls back to normal
};

// GUI events on SDL's queue: a user event of type GUI_WIDGET_EVENT whose code
// is one of WE_*, data1 the address of the widget's id (uint32_t) and data2 the
// address of its value (int32_t); both valid while the widget exists.
// GUI_NULL_EVENT, given to update, returns the state to normal.
enum GuiEventType : uint32_t { GUI_WIDGET_EVENT = 60516, GUI_NULL_EVENT = 0xCFED };
enum WidgetEvent : int { WE_ACTION = 4, WE_MOUSEOVER = 8, WE_LOSTFOCUS = 16 };

// Result bits of update.
enum WidgetUpdateBit : int {
  WU_MOUSEOVER = 0x01,
  WU_EVENTS_OFF = 0x10,
  WU_DRAGGED = 0x20,
  WU_PRESSED = 0x80,
};

// Source of the millisecond ticks that time fading; null restores SDL's clock.
// Lets recorded input be replayed (and tests run) on a clock of their own.
using WidgetClock = uint64_t (*)();
void setWidgetClock(WidgetClock clock);

class Widget : public CMemAllocator {
 public:
  // A widget of the GUI object (id, name); `parent` is the GUI object whose
  // widget this one is placed in and bounded by, or null.
  Widget(uint32_t id, const String& name, ObjectBase* parent);

  // The report: with `embedded` 0 it has its own heading and indentation,
  // otherwise only its two detail lines. True.
  virtual bool info(int embedded);
  // Each side at least 8 and at most the parent's (or the screen's) size.
  // 0, or -1 while fading on a screen-bounded widget.
  virtual int setSize(int width, int height);
  // Stores four values for derived kinds. 0.
  virtual int setQuadValues(int a, int b, int c, int d);
  // reservedNN: slot NN of the table, kept for derived kinds; -1 here.
  virtual int reserved04();
  // Stores and places the text inside the widget, measuring it with the
  // current state's font. 0 (also when disabled, and then nothing changes).
  virtual int setText(const String& text, PositionSpec x, PositionSpec y);
  // Copies the text. 0.
  virtual int getText(String& out);
  virtual int reserved07();
  virtual int reserved08();
  // Text query of derived kinds; empty here.
  virtual String queryString();
  virtual int reserved10();
  virtual int reserved11();
  virtual int reserved12();
  virtual int reserved13();
  virtual int reserved14();
  virtual int reserved15();
  virtual int reserved16();
  virtual int reserved17();
  virtual int reserved18();
  virtual int reserved19();
  virtual int reserved20();
  // The value, kept within 0..maximum; ignored while disabled. 0.
  virtual int setValue(int value);
  virtual int getValue();
  virtual int reserved23();
  // Maximum value (1 for m <= 0); the value is lowered to it. 0.
  virtual int setMaxValue(int maximum);
  virtual int getMaxValue();
  virtual int reserved26();
  virtual int reserved27();
  virtual int reserved28();
  // Font of one state, or all for -1. 0, or -1791 when the font manager has
  // no such font.
  virtual int setFont(int fontId, int state);
  virtual int reserved30();
  virtual int reserved31();
  // Closes the backgrounds the widget owns.
  virtual ~Widget();
  // Feeds one input event: fading, hovering, pressing, dragging and the GUI
  // events. Returns WU_* bits, or -1 when the widget is not shown.
  virtual int update(const SDL_Event& event, int dragAllowed);
  // Draws background, text and border onto a target (0: the default screen, a
  // screen id or an image id) with `alpha` (-1: the widget's own). 0, or -1
  // when not shown or fully transparent.
  virtual int render(int target, int alpha);

  // Sets base and current alpha.
  void setAlpha(uint8_t alpha);
  // Background colour of one state (all for -1); drops its image and sprite.
  void setBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, int state);
  // Border colour and flag (0: no border) of one state (all for -1).
  void setBorderColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag, int state);
  // Border width (nested outlines) and corner radius of one state (all for -1).
  void setBorderStyle(int width, int radius, int state);
  // Background image or sprite (with the animation shown) of one state (all for
  // -1); the widget draws them but does not own them.
  void setBackgroundImage(int imageId, int state);
  void setBackgroundSprite(int spriteId, int animation, int state);
  // Sets (on) or clears the bits. True.
  bool setFeature(uint32_t bits, bool on);
  uint32_t getFeatures();

  // Sets the status; a fade starts at the next update.
  void setStatus(int status);
  // WS_*, with the fading ones reported as WS_SHOWN.
  int getStatus();
  // The status as it is, fading included.
  int getRawStatus();
  // Sets the interaction state, or imposes one over the mouse logic (-1: none).
  void setState(int state);
  void setForcedState(int state);
  int getState();

  // Places the widget inside its parent (or screen) by the placement rules.
  void setPosition(PositionSpec x, PositionSpec y);
  int getX();
  int getY();
  int getAbsoluteX();
  int getAbsoluteY();
  int getWidth();
  int getHeight();
  int getTextX();
  int getTextY();
  // Current alpha (fading included), and the one the widget fades to and from.
  uint8_t getAlpha();
  uint8_t getBaseAlpha();
  uint32_t getID();
  const String& getName();

  class PIMPL;

 private:
  PIMPL* pimpl;
};

}  // namespace Halvex
