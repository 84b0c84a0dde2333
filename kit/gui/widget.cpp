/*
 * Holds the widget's setters and getters over its PIMPL state, the helpers they share, and the
 * clock that times fading. Size, position and text specs are placed with detail::place inside the
 * parent widget's size, or the screen's area when there is no parent or WF_DETACH is set. Each
 * change that moves the widget or its text ends in updateAbsolute, which adds the parent's
 * position to give the drawn coordinates. Looks are kept per interaction state and changed through
 * forLooks, so a state of -1 touches all five. Backgrounds marked as owned are closed through the
 * image or sprite manager when dropped or when the widget is destroyed.
 */
#include "gui/widget.h"

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/report.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite_mgr.h"
#include "gui/gui_mgr.h"
#include "gui/gui_objects.h"
#include "gui/panel.h"
#include "gui/widget_pimpl.h"
#include "log/log.h"

namespace Halvex {

namespace {
// Null until setWidgetClock installs a clock; while null, widgetTicks reads SDL_GetTicks.
WidgetClock gWidgetClock = nullptr;

// Floor for each side in setSize, applied before clamping to the bounding area.
constexpr int kMinimumSide = 8;

// Text for the Status field of info; values outside WS_* give "unknown".
const char* statusWord(int status) {
  switch (status) {
    case WS_DISABLED: return "disabled";
    case WS_HIDDEN: return "hidden";
    case WS_SHOWN: return "shown";
    case WS_HIDING: return "hidding";
    case WS_SHOWING: return "showing";
    default: return "unknown";
  }
}

// Indexed by WT_* value, so the word order must match WidgetState; values outside 0..4 give
// "unknown".
const char* stateWord(int state) {
  static const char* const kWords[kWidgetStateCount] = {"normal", "hovered", "pressed", "action",
                                                        "deactivated"};
  return state >= 0 && state < kWidgetStateCount ? kWords[state] : "unknown";
}

struct FeatureWord {
  uint32_t bit;
  const char* word;
};
// Each word ends in a space so info can append the matching ones in table order, e.g.
// WF_FADING|WF_DETACH gives "fading detach ".
constexpr FeatureWord kFeatureWords[] = {
    {WF_FADING, "fading "},   {WF_DRAGDROP, "drag&drop "},   {WF_ENCLOSE, "enclose "},
    {WF_DETACH, "detach "},   {WF_BGFIT, "bgfit "},          {WF_BGDISABLE, "bgdisable "},
    {WF_EVENTS, "events "},   {WF_MOUSEOVER_EVENT, "mouseover_event "},
    {WF_LOSTFOCUS_EVENT, "lostfocus_event "},
};

// Callers test the result for null, and each manager they use, before calling through it.
Main* kit() { return Main::Current(); }
}  // namespace

void setWidgetClock(WidgetClock clock) { gWidgetClock = clock; }

uint64_t widgetTicks() { return gWidgetClock ? gWidgetClock() : SDL_GetTicks(); }

// ---- private helpers ----

Widget* Widget::PIMPL::parentWidget() const { return parent ? detail::widgetOf(parent) : nullptr; }

// Only panels have a screen of their own: for any other GUI type, or when the GUI manager or panel
// is not found, screen 0 is asked for. Fails, leaving area untouched, when there is no Main,
// config manager or screen with that id.
bool Widget::PIMPL::screenArea(detail::PlacementSize& area) const {
  Main* main = kit();
  if (!main || !main->getConfigMgr()) return false;
  uint32_t screenId = 0;
  if (detail::guiType(id) == GUI_PANEL) {
    if (GUIMgr* gui = detail::guiManager()) {
      if (Panel* panel = gui->getPanel(id)) screenId = panel->getScreen();
    }
  }
  Screen* screen = main->getConfigMgr()->get(static_cast<int>(screenId));
  if (!screen) return false;
  area = detail::screenPlacementArea(*screen);
  return true;
}

// Detached widgets skip the parent and go straight to the screen, as do widgets whose parent has
// no widget.
bool Widget::PIMPL::boundingArea(detail::PlacementSize& area) const {
  if (!(features & WF_DETACH)) {
    if (Widget* widget = parentWidget()) {
      area = {widget->getWidth(), widget->getHeight()};
      return true;
    }
  }
  return screenArea(area);
}

// Offsets by the parent's getX/getY, which are the parent's own stored x and y: with x=10 and a
// parent at x=100, absoluteX is 110, and textX=5 makes absoluteTextX 115.
void Widget::PIMPL::updateAbsolute() {
  absoluteX = x;
  absoluteY = y;
  if (Widget* widget = parentWidget()) {
    absoluteX += widget->getX();
    absoluteY += widget->getY();
  }
  absoluteTextX = absoluteX + textX;
  absoluteTextY = absoluteY + textY;
}

// Closing happens only when the look owns its background and the manager exists, but all three ids
// are reset to -1 in every case, so render falls back to the colour fill.
void Widget::PIMPL::dropBackground(WidgetLook& look) {
  if (look.owned > 0 && kit()) {
    if (look.backgroundImage > 0 && kit()->getImageMgr()) {
      kit()->getImageMgr()->closeByOwner(look.backgroundImage, IO_GUI);
    }
    if (look.backgroundSprite > 0 && kit()->getSpriteMgr()) {
      kit()->getSpriteMgr()->close(look.backgroundSprite);
    }
  }
  look.owned = -1;
  look.backgroundImage = -1;
  look.backgroundSprite = -1;
}

// An out-of-range state reads the normal look; a look font of -1 defers to the GUI manager's font,
// and -1 comes back when there is no GUI manager.
int Widget::PIMPL::currentFont() const {
  const int font = looks[state >= 0 && state < kWidgetStateCount ? state : WT_NORMAL].font;
  if (font != -1) return font;
  GUIMgr* gui = detail::guiManager();
  return gui ? gui->getFont() : -1;
}

// data1 and data2 point into this PIMPL rather than at copies, so receivers must read them while
// the widget exists; the result of the push is not checked.
void Widget::PIMPL::postEvent(int code) {
  SDL_Event event;
  SDL_zero(event);
  event.type = GUI_WIDGET_EVENT;
  event.user.code = code;
  event.user.data1 = &id;
  event.user.data2 = &value;
  SDL_PushEvent(&event);
}

// ---- construction and report ----

Widget::Widget(uint32_t id, const String& name, ObjectBase* parent)
    : pimpl(new (std::nothrow) PIMPL(id, name, parent)) {
  // The nothrow allocation can leave pimpl null, hence the check before computing the absolute
  // position.
  if (pimpl) pimpl->updateAbsolute();
}

Widget::~Widget() {
  if (pimpl) {
    // Each of the five looks is dropped so owned backgrounds are closed before the state is
    // deleted.
    for (WidgetLook& look : pimpl->looks) pimpl->dropBackground(look);
  }
  delete pimpl;
}

// Returns true even when there is no log and nothing is written.
bool Widget::info(int embedded) {
  Log* log = kitLog();
  if (!log) return true;
  PIMPL& p = *pimpl;
  // Only the standalone report adds a heading and indentation; an embedded one writes its two
  // detail lines inside the caller's indentation.
  if (embedded == 0) {
    log->msg(LL_INFO, "\n");
    log->msg(LL_INFO, "- Widget id %#6x '%s':\n", p.id, p.name.c_str());
    log->pushIndent(2);
  }
  String features;
  for (const FeatureWord& feature : kFeatureWords) {
    if (p.features & feature.bit) features += feature.word;
  }
  if (features.empty()) features = "none";
  log->msg(LL_INFO, "Status: %s - State: %s - Features: %s\n", statusWord(p.status), stateWord(p.state),
           features.c_str());
  // The text part goes through a fixed 128-byte buffer, so snprintf truncates a long text.
  char suffix[128] = "";
  if (!p.text.empty()) {
    std::snprintf(suffix, sizeof suffix, " - Text '%s' at (%d,%d) with %dx%d", p.text.c_str(), p.textX,
                  p.textY, p.textWidth, p.textHeight);
  }
  log->msg(LL_INFO, "Located at (%d,%d) with %dx%d%s\n", p.x, p.y, p.width, p.height, suffix);
  if (embedded == 0) log->popIndent();
  return true;
}

// ---- size, text, values, font ----

int Widget::setSize(int width, int height) {
  PIMPL& p = *pimpl;
  // Example: a request of 4x300 becomes 8x300, then a parent of 100x50 cuts it to 8x50.
  width = std::max(width, kMinimumSide);
  height = std::max(height, kMinimumSide);
  detail::PlacementSize limit{width, height};
  Widget* parent = (p.features & WF_DETACH) ? nullptr : p.parentWidget();
  if (parent) {
    limit = {parent->getWidth(), parent->getHeight()};
  } else {
    // Only screen-bounded widgets refuse resizing mid-fade, and they return before changing
    // anything.
    if (p.status == WS_HIDING || p.status == WS_SHOWING) return GR_FADING;
    // Without any screen there is nothing to bound the widget by.
    p.screenArea(limit);
  }
  // If screenArea failed, limit still holds the requested size, so the request passes unchanged.
  // Position and text placement are not recomputed here; they change only on the next setPosition
  // or setText.
  p.width = std::min(width, limit.width);
  p.height = std::min(height, limit.height);
  return 0;
}

int Widget::setQuadValues(int a, int b, int c, int d) {
  int* values = pimpl->quadValues;
  values[0] = a;
  values[1] = b;
  values[2] = c;
  values[3] = d;
  return 0;
}

int Widget::setText(const String& text, PositionSpec x, PositionSpec y) {
  PIMPL& p = *pimpl;
  // A disabled widget returns success without storing the text or the specs.
  if (p.status == WS_DISABLED) return 0;
  p.textSpecX = x;
  p.textSpecY = y;
  // Measuring happens only when the text differs, with the current state's font, so changing state
  // or font and then setting the same text keeps the old size.
  if (text != p.text && kit() && kit()->getFontMgr()) {
    // A missing font keeps the previous measurements.
    if (Font* font = kit()->getFontMgr()->get(p.currentFont())) {
      const int width = font->getTextWidth(text);
      // A negative width marks a failed measurement and leaves both stored dimensions as they
      // were.
      if (width >= 0) {
        p.textWidth = width;
        p.textHeight = font->getHeight();
      }
    }
  }
  // The text is placed within the widget's own rectangle from the stored specs, so it is re-placed
  // even when the text is unchanged.
  detail::place(p.textSpecX, p.textSpecY, {p.textWidth, p.textHeight}, {p.width, p.height},
                (p.features & WF_ENCLOSE) != 0, p.textX, p.textY);
  // Stored only now because the comparison above needs the old text.
  p.text = text;
  p.updateAbsolute();
  return 0;
}

int Widget::getText(String& out) {
  out = pimpl->text;
  return 0;
}

String Widget::queryString() { return String(); }

int Widget::setValue(int value) {
  PIMPL& p = *pimpl;
  if (p.status == WS_DISABLED) return 0;
  // The upper bound is at least 0, so with the initial maxValue of 0 every value becomes 0; with
  // maxValue 10, 15 gives 10 and -3 gives 0.
  p.value = std::clamp(value, 0, std::max(p.maxValue, 0));
  return 0;
}

int Widget::getValue() { return pimpl->value; }

int Widget::setMaxValue(int maximum) {
  PIMPL& p = *pimpl;
  // Example: -5 or 0 gives 1; lowering the maximum from 10 to 4 cuts a value of 7 to 4.
  p.maxValue = maximum <= 0 ? 1 : maximum;
  if (p.value > p.maxValue) p.value = p.maxValue;
  return 0;
}

int Widget::getMaxValue() { return pimpl->maxValue; }

int Widget::setFont(int fontId, int state) {
  FontMgr* fonts = kit() ? kit()->getFontMgr() : nullptr;
  // The font is checked before the state, so a state outside -1..4 still returns 0 and changes no
  // look.
  if (!fonts || !fonts->get(fontId)) return GR_NO_SUCH_FONT;
  forLooks(*pimpl, state, [fontId](WidgetLook& look) { look.font = fontId; });
  return 0;
}

// Slots kept for derived widget kinds.
int Widget::reserved04() { return -1; }
int Widget::reserved07() { return -1; }
int Widget::reserved08() { return -1; }
int Widget::reserved10() { return -1; }
int Widget::reserved11() { return -1; }
int Widget::reserved12() { return -1; }
int Widget::reserved13() { return -1; }
int Widget::reserved14() { return -1; }
int Widget::reserved15() { return -1; }
int Widget::reserved16() { return -1; }
int Widget::reserved17() { return -1; }
int Widget::reserved18() { return -1; }
int Widget::reserved19() { return -1; }
int Widget::reserved20() { return -1; }
int Widget::reserved23() { return -1; }
int Widget::reserved26() { return -1; }
int Widget::reserved27() { return -1; }
int Widget::reserved28() { return -1; }
int Widget::reserved30() { return -1; }
int Widget::reserved31() { return -1; }

// ---- look ----

void Widget::setAlpha(uint8_t alpha) {
  // During a fade the next update recomputes currentAlpha from this new base.
  pimpl->baseAlpha = alpha;
  pimpl->currentAlpha = alpha;
}

void Widget::setBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, int state) {
  PIMPL& p = *pimpl;
  forLooks(p, state, [&p, red, green, blue](WidgetLook& look) {
    look.backgroundRed = red;
    look.backgroundGreen = green;
    look.backgroundBlue = blue;
    // Clearing image and sprite leaves the colour fill as what drawBackground uses.
    p.dropBackground(look);
  });
}

void Widget::setBorderColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t flag, int state) {
  forLooks(*pimpl, state, [=](WidgetLook& look) {
    look.borderRed = red;
    look.borderGreen = green;
    look.borderBlue = blue;
    look.borderFlag = flag;
  });
}

void Widget::setBorderStyle(int width, int radius, int state) {
  forLooks(*pimpl, state, [=](WidgetLook& look) {
    look.borderWidth = width;
    look.cornerRadius = radius;
  });
}

void Widget::setBackgroundImage(int imageId, int state) {
  PIMPL& p = *pimpl;
  forLooks(p, state, [&p, imageId](WidgetLook& look) {
    // Only an owned background is dropped first; otherwise a sprite set earlier stays and, since
    // drawBackground checks the sprite before the image, is drawn instead.
    if (look.owned > 0) p.dropBackground(look);
    look.backgroundImage = imageId;
  });
}

void Widget::setBackgroundSprite(int spriteId, int animation, int state) {
  PIMPL& p = *pimpl;
  forLooks(p, state, [&p, spriteId, animation](WidgetLook& look) {
    if (look.owned > 0) p.dropBackground(look);
    look.backgroundSprite = spriteId;
    look.spriteAnimation = animation;
  });
}

bool Widget::setFeature(uint32_t bits, bool on) {
  if (on) {
    pimpl->features |= bits;
  } else {
    pimpl->features &= ~bits;
  }
  return true;
}

uint32_t Widget::getFeatures() { return pimpl->features; }

// ---- status, state, position ----

void Widget::setStatus(int status) {
  // Zeroing fadeStart makes fade take its start time at the next update, so no earlier fade's
  // start is reused.
  pimpl->status = status;
  pimpl->fadeStart = 0;
}

int Widget::getStatus() {
  const int status = pimpl->status;
  // Callers that only need drawn-or-not see WS_SHOWN throughout a fade in either direction.
  return status == WS_HIDING || status == WS_SHOWING ? WS_SHOWN : status;
}

int Widget::getRawStatus() { return pimpl->status; }

void Widget::setState(int state) { pimpl->state = state; }
void Widget::setForcedState(int state) { pimpl->forcedState = state; }
int Widget::getState() { return pimpl->state; }

void Widget::setPosition(PositionSpec x, PositionSpec y) {
  PIMPL& p = *pimpl;
  p.positionX = x;
  p.positionY = y;
  detail::PlacementSize area;
  // Example with POS_CENTER and offset 0: a 50-pixel-wide widget in a 200-pixel parent gets x=75.
  // Without any bounding area the offsets are used as absolute values, truncated.
  if (p.boundingArea(area)) {
    detail::place(x, y, {p.width, p.height}, area, (p.features & WF_ENCLOSE) != 0, p.x, p.y);
  } else {
    p.x = static_cast<int>(x.value);
    p.y = static_cast<int>(y.value);
  }
  p.updateAbsolute();
}

int Widget::getX() { return pimpl->x; }
int Widget::getY() { return pimpl->y; }
int Widget::getAbsoluteX() { return pimpl->absoluteX; }
int Widget::getAbsoluteY() { return pimpl->absoluteY; }
int Widget::getWidth() { return pimpl->width; }
int Widget::getHeight() { return pimpl->height; }
int Widget::getTextX() { return pimpl->textX; }
int Widget::getTextY() { return pimpl->textY; }
uint8_t Widget::getAlpha() { return pimpl->currentAlpha; }
uint8_t Widget::getBaseAlpha() { return pimpl->baseAlpha; }
uint32_t Widget::getID() { return pimpl->id; }
const String& Widget::getName() { return pimpl->name; }

}  // namespace Halvex
