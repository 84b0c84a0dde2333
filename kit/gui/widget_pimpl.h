#pragma once
// Widget's private state and the helpers its three source files share.
#include <SDL3/SDL_events.h>

#include <cstdint>

#include "core/base.h"
#include "gui/widget.h"
#include "gui/widget_placement.h"

namespace Halvex {

// The look of one interaction state.
struct WidgetLook {
  uint8_t backgroundRed = 170, backgroundGreen = 170, backgroundBlue = 170;
  uint8_t borderRed = 255, borderGreen = 255, borderBlue = 255;
  uint8_t borderFlag = 255;  // 0: no border
  int borderWidth = 1;       // nested outlines
  int cornerRadius = 0;
  int backgroundImage = -1;   // used when above 0
  int backgroundSprite = -1;  // used when above 0, before the image
  int spriteAnimation = -1;
  int owned = -1;  // above 0: the widget made the image or sprite and closes it
  int font = -1;   // -1: the GUI default font
};

class Widget::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t objectId, const String& objectName, ObjectBase* parentObject)
      : PIMPL_O(objectId, objectName), parent(parentObject) {}

  // The parent's widget, or null without a parent.
  Widget* parentWidget() const;
  // Size of the area the widget is bounded by when it has no parent (or is
  // detached): the screen of its panel, or the default screen. False when
  // there is no such screen.
  bool screenArea(detail::PlacementSize& area) const;
  // The parent widget's size, or the screen's as above. False without either.
  bool boundingArea(detail::PlacementSize& area) const;
  void updateAbsolute();
  // Drops a state's background image and sprite, closing the ones it owns.
  void dropBackground(WidgetLook& look);
  // The font to measure and draw with in the current state, or -1.
  int currentFont() const;
  void postEvent(int code);

  int version = 10;
  int status = WS_HIDDEN;
  int state = WT_NORMAL;
  uint32_t features = 0;
  int x = 0, y = 0;
  int width = 15, height = 15;
  int textX = 0, textY = 0;
  int textWidth = 0, textHeight = 0;
  PositionSpec positionX{0.0f, POS_CENTER}, positionY{0.0f, POS_CENTER};
  PositionSpec textSpecX{0.0f, POS_CENTER}, textSpecY{0.0f, POS_CENTER};
  int quadValues[4] = {3, 3, 3, 3};
  String text;
  uint8_t baseAlpha = 255;
  uint8_t currentAlpha = 255;
  int32_t value = 0, maxValue = 0;
  WidgetLook looks[kWidgetStateCount];
  int forcedState = -1;
  int trackedState = -1;
  ObjectBase* parent;
  uint64_t fadeStart = 0;
  uint64_t fadeClock = 0;
  int dragging = 0;
  float dragAnchorX = 0.0f, dragAnchorY = 0.0f;
  int absoluteX = 0, absoluteY = 0;
  int absoluteTextX = 0, absoluteTextY = 0;
};

// Calls `apply` on the look of `state`, or on all five for -1; other values
// touch none.
template <typename Apply>
void forLooks(Widget::PIMPL& p, int state, Apply&& apply) {
  if (state == -1) {
    for (WidgetLook& look : p.looks) apply(look);
  } else if (state >= 0 && state < kWidgetStateCount) {
    apply(p.looks[state]);
  }
}

// Milliseconds for fading: the installed clock, or SDL's.
uint64_t widgetTicks();

}  // namespace Halvex
