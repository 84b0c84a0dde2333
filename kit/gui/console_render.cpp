// Drawing a console: its widget, then the output rows that fit (long lines
// wrapped at the window's width, from the scroll position) and the prompt
// with the input line at the bottom, in the GUI font and clipped to the
// widget on screens. Runs every frame: nothing is allocated.
#include <SDL3/SDL_render.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gui/console_pimpl.h"
#include "gui/gui_mgr.h"
#include "gui/gui_objects.h"
#include "gui/widget.h"

namespace Halvex {

namespace {
constexpr int kMargin = 4;
constexpr int kLineGap = 1;

bool isScreenTarget(int target) { return target == 0 || (target & 0xFF000000) == 0x04000000; }
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Keeps drawing inside the widget's rectangle on a screen; restores the
// renderer's clip rectangle when it goes.
class ClipScope {
 public:
  ClipScope(Main& kit, int target, const SDL_Rect& area) {
    if (!isScreenTarget(target) || !kit.getConfigMgr()) return;
    Screen* screen = kit.getConfigMgr()->get(target);
    renderer_ = screen ? screen->getRenderer() : nullptr;
    if (!renderer_) return;
    hadClip_ = SDL_RenderClipEnabled(renderer_);
    if (hadClip_) SDL_GetRenderClipRect(renderer_, &previous_);
    SDL_SetRenderClipRect(renderer_, &area);
  }
  ~ClipScope() {
    if (renderer_) SDL_SetRenderClipRect(renderer_, hadClip_ ? &previous_ : nullptr);
  }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  SDL_Renderer* renderer_ = nullptr;
  bool hadClip_ = false;
  SDL_Rect previous_{};
};

// Marks the console's rows as being walked for the scope's lifetime.
class WalkScope {
 public:
  explicit WalkScope(Console::PIMPL& p) : p_(p) { p_.walking = true; }
  ~WalkScope() { p_.walking = false; }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  Console::PIMPL& p_;
};

// Where a console's text goes inside its widget.
struct Layout {
  Font* font = nullptr;
  int left = 0;
  int top = 0;
  int lineHeight = 0;
  int width = 0;       // of an output row, in pixels
  int outputRows = 0;  // rows above the input row
  int inputTop = 0;
};

// False without the GUI font or without room for the input row.
bool layoutOf(Console::PIMPL& p, Layout& out) {
  if (!p.widget) return false;
  out.font = detail::consoleFont();
  if (!out.font) return false;
  Widget& w = *p.widget;
  out.lineHeight = out.font->getHeight() + kLineGap;
  if (out.lineHeight < 1) return false;
  const int rows = (w.getHeight() - 2 * kMargin) / out.lineHeight;
  if (rows < 1) return false;
  out.outputRows = rows - 1;
  out.left = w.getAbsoluteX() + kMargin;
  out.top = w.getAbsoluteY() + kMargin;
  out.width = std::max(w.getWidth() - 2 * kMargin, 1);
  out.inputTop = out.top + out.outputRows * out.lineHeight;
  p.layoutWidth = out.width;
  p.layoutRows = out.outputRows;
  p.layoutFont = static_cast<int>(out.font->getID());
  return true;
}

// Calls row(index from the top, text) for every output row in the window,
// scrolled back by p.scrolled rows, wrapping only the lines in view. Returns
// how many rows at the top stay empty. The row index must be up to date.
template <typename RowFn>
int forEachShownRow(const Console::PIMPL& p, const Layout& layout, RowFn&& row) {
  const ConsoleRowIndex& index = p.rows;
  // Row of the buffer (from its first) shown at the window's top; negative
  // when the window reaches above the oldest row.
  const int64_t top = p.totalRows() - p.scrolled - layout.outputRows;
  auto at = std::upper_bound(index.ends.begin(), index.ends.end(), index.base + std::max<int64_t>(top, 0));
  for (auto i = static_cast<std::size_t>(at - index.ends.begin()); i < p.lines.size(); ++i) {
    const int64_t lineTop = (i == 0 ? index.base : index.ends[i - 1]) - index.base;
    if (lineTop - top >= layout.outputRows) break;
    auto window = static_cast<int>(lineTop - top);
    const std::string_view line(p.lines[i].data(), p.lines[i].size());
    detail::wrapRows(*layout.font, line, layout.width, [&](std::size_t start, std::size_t end) {
      if (window >= 0 && window < layout.outputRows) row(window, line.substr(start, end - start));
      ++window;
    });
  }
  return static_cast<int>(std::clamp<int64_t>(-top, 0, layout.outputRows));
}

// The same for a window at the bottom, without the row index: the lines are
// walked up from the newest until the window is full, each wrapped to count
// its rows (unless the index already knows them) and again to show them. So
// a window that stays at the bottom never wraps the whole buffer, not even
// after its width changed.
template <typename RowFn>
int forEachBottomRow(const Console::PIMPL& p, const Layout& layout, RowFn&& row) {
  const ConsoleRowIndex& index = p.rows;
  const bool indexed = index.width == layout.width && index.fontId == static_cast<int>(layout.font->getID());
  int bottom = layout.outputRows - 1;  // window row of the last row of the line at hand
  for (std::size_t i = p.lines.size(); i-- > 0 && bottom >= 0;) {
    const std::string_view line(p.lines[i].data(), p.lines[i].size());
    const int count = indexed && i < index.ends.size()
                          ? static_cast<int>(index.ends[i] - (i == 0 ? index.base : index.ends[i - 1]))
                          : Console::PIMPL::rowCount(*layout.font, line, layout.width);
    int window = bottom - count + 1;
    if (window < layout.outputRows) {
      detail::wrapRows(*layout.font, line, layout.width, [&](std::size_t start, std::size_t end) {
        if (window >= 0 && window < layout.outputRows) row(window, line.substr(start, end - start));
        ++window;
      });
    }
    bottom -= count;
  }
  return std::max(bottom + 1, 0);
}

// Calls row(index from the top, text) for every output row in the window;
// scrolled back, keeps the scroll position within the rows there are first.
// Returns how many rows at the top stay empty, or -1 without memory for the
// row index.
template <typename RowFn>
int walkShownRows(Console::PIMPL& p, const Layout& layout, RowFn&& row) {
  if (p.scrolled > 0) {
    if (!p.indexRows(*layout.font, layout.width)) return -1;
    p.clampScroll(layout.outputRows);
  }
  return p.scrolled > 0 ? forEachShownRow(p, layout, row) : forEachBottomRow(p, layout, row);
}

// The end of the input line that fits beside the prompt with the cursor.
std::string_view shownInput(const Console::PIMPL& p, const Layout& layout, int& inputLeft) {
  Font& font = *layout.font;
  const int promptWidth = std::max(font.getTextWidth(p.prompt), 0) + std::max(font.getTextWidth(" "), 0);
  inputLeft = layout.left + promptWidth;
  const int room = layout.width - promptWidth - std::max(font.getTextWidth("_"), 0);
  const std::string_view input(p.input.data(), p.input.size());
  std::size_t start = input.size();
  int used = 0;
  while (start > 0) {
    std::size_t previous = start - 1;
    while (previous > 0 && isContinuationByte(input[previous])) --previous;
    std::size_t length = 0;
    const int advance = font.getCharWidth(input, previous, length);
    if (used + advance > room) break;
    used += advance;
    start = previous;
  }
  return input.substr(start);
}

void drawLine(Font& font, std::string_view text, int x, int y, bool cursor, int target) {
  font.setPosition({static_cast<float>(x), POS_ABSOLUTE}, {static_cast<float>(y), POS_ABSOLUTE});
  font.drawText(text, cursor, static_cast<int>(text.size()), target);
}
}  // namespace

namespace detail {
Font* consoleFont() {
  Main* kit = Main::Current();
  GUIMgr* gui = guiManager();
  if (!kit || !gui || !kit->getFontMgr()) return nullptr;
  return kit->getFontMgr()->get(gui->getFont());
}

Font* existingFont(int id) {
  Main* kit = Main::Current();
  if (!kit || !kit->getFontMgr() || id == -1) return nullptr;
  return kit->getFontMgr()->get(id);
}
}  // namespace detail

int Console::PIMPL::rowCount(Font& font, std::string_view line, int width) {
  int count = 0;
  detail::wrapRows(font, line, width, [&](std::size_t, std::size_t) { ++count; });
  return count;
}

bool Console::PIMPL::indexRows(Font& font, int width) {
  const int fontId = static_cast<int>(font.getID());
  if (rows.width != width || rows.fontId != fontId) {
    rows.ends.clear();
    rows.base = 0;
    rows.width = width;
    rows.fontId = fontId;
  }
  try {
    while (rows.ends.size() < lines.size()) {
      const String& line = lines[rows.ends.size()];
      const int64_t before = rows.ends.empty() ? rows.base : rows.ends.back();
      rows.ends.push_back(before + rowCount(font, std::string_view(line.data(), line.size()), width));
    }
  } catch (const std::exception&) {
    rows.ends.clear();
    rows.base = 0;
    return false;
  }
  return true;
}

int64_t Console::PIMPL::totalRows() const { return rows.ends.empty() ? 0 : rows.ends.back() - rows.base; }

void Console::PIMPL::clampScroll(int windowRows) {
  if (scrolled <= 0) {
    scrolled = 0;
    return;
  }
  scrolled = static_cast<int>(std::min<int64_t>(scrolled, std::max<int64_t>(totalRows() - windowRows, 0)));
}

int Console::render(int target) {
  PIMPL& p = *impl();
  p.takeInbox();
  if (!p.widget || p.widget->render(target, -1) != 0) return CR_NOT_DRAWN;
  Main* kit = Main::Current();
  Layout layout;
  if (!kit || !kit->getImageMgr() || !layoutOf(p, layout)) return 0;
  Font& font = *layout.font;
  Widget& w = *p.widget;
  ClipScope clip(*kit, target, {w.getAbsoluteX(), w.getAbsoluteY(), w.getWidth(), w.getHeight()});
  // Text stays opaque on a translucent window, and fades in and out with it.
  const int base = w.getBaseAlpha();
  font.setAlphaMod(base > 0 ? w.getAlpha() * 255 / base : 255);

  WalkScope walk(p);
  auto drawRow = [&](int index, std::string_view text) {
    drawLine(font, text, layout.left, layout.top + index * layout.lineHeight, false, target);
  };
  // Without memory for the row index only the input row is drawn.
  walkShownRows(p, layout, drawRow);
  drawLine(font, p.prompt, layout.left, layout.inputTop, false, target);
  int inputLeft = 0;
  const std::string_view input = shownInput(p, layout, inputLeft);
  drawLine(font, input, inputLeft, layout.inputTop, true, target);
  font.setAlphaMod(255);
  return 0;
}

int Console::scroll(int rows) {
  PIMPL& p = *impl();
  p.takeInbox();
  Layout layout;
  const int64_t wanted = int64_t{p.scrolled} + rows;
  p.scrolled = static_cast<int>(std::clamp<int64_t>(wanted, 0, INT32_MAX));
  if (layoutOf(p, layout) && p.indexRows(*layout.font, layout.width)) {
    p.clampScroll(layout.outputRows);
  } else {
    p.scrolled = 0;  // nothing to scroll through without a window of text
  }
  return p.scrolled;
}

int Console::getScroll() { return impl()->scrolled; }

Vector<String> Console::getShownLines() {
  PIMPL& p = *impl();
  p.takeInbox();
  Vector<String> shown;
  Layout layout;
  if (!layoutOf(p, layout)) return shown;
  WalkScope walk(p);
  try {
    shown.resize(static_cast<std::size_t>(layout.outputRows));
    const int empty = walkShownRows(p, layout, [&](int index, std::string_view text) {
      shown[static_cast<std::size_t>(index)].assign(text);
    });
    if (empty < 0) return {};
    shown.erase(shown.begin(), shown.begin() + empty);
  } catch (const std::exception&) {
    shown.clear();
  }
  return shown;
}

String Console::getShownInput() {
  PIMPL& p = *impl();
  Layout layout;
  if (!layoutOf(p, layout)) return {};
  int inputLeft = 0;
  try {
    return String(shownInput(p, layout, inputLeft));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace Halvex
