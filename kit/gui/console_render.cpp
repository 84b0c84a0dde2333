// Drawing a console: its widget, then the last output lines that fit and the
// prompt with the input line at the bottom, in the GUI font and clipped to the
// widget on screens. Runs every frame: nothing is allocated.
#include <SDL3/SDL_render.h>

#include <algorithm>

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

void drawLine(Font& font, std::string_view text, int x, int y, bool cursor, int target) {
  font.setPosition({static_cast<float>(x), POS_ABSOLUTE}, {static_cast<float>(y), POS_ABSOLUTE});
  font.drawText(text, cursor, static_cast<int>(text.size()), target);
}
}  // namespace

int Console::render(int target) {
  PIMPL& p = *impl();
  if (!p.widget || p.widget->render(target, -1) != 0) return -1;
  Main* kit = Main::Current();
  GUIMgr* gui = detail::guiManager();
  if (!kit || !gui || !kit->getFontMgr() || !kit->getImageMgr()) return 0;
  Font* font = kit->getFontMgr()->get(gui->getFont());
  if (!font) return 0;

  Widget& w = *p.widget;
  const int lineHeight = font->getHeight() + kLineGap;
  const int rows = (w.getHeight() - 2 * kMargin) / lineHeight;
  if (rows < 1) return 0;
  const int left = w.getAbsoluteX() + kMargin;
  const int top = w.getAbsoluteY() + kMargin;
  ClipScope clip(*kit, target, {w.getAbsoluteX(), w.getAbsoluteY(), w.getWidth(), w.getHeight()});
  // Text stays opaque on a translucent window, and fades in and out with it.
  Image* glyphs = kit->getImageMgr()->get(font->getImage());
  const int base = w.getBaseAlpha();
  if (glyphs) glyphs->setAlphaMod(base > 0 ? w.getAlpha() * 255 / base : 255);

  const int outputRows = rows - 1;
  const std::size_t shown = std::min<std::size_t>(p.lines.size(), static_cast<std::size_t>(outputRows));
  const std::size_t first = p.lines.size() - shown;
  for (std::size_t i = 0; i < shown; ++i) {
    drawLine(*font, p.lines[first + i], left, top + static_cast<int>(i) * lineHeight, false, target);
  }
  const int inputTop = top + outputRows * lineHeight;
  drawLine(*font, p.prompt, left, inputTop, false, target);
  const int promptWidth = std::max(font->getTextWidth(p.prompt), 0);
  drawLine(*font, p.input, left + promptWidth + font->getTextWidth(" "), inputTop, true, target);
  if (glyphs) glyphs->setAlphaMod(255);
  return 0;
}

}  // namespace Halvex
