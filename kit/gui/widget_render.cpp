// Widget::render: background (sprite, image or rounded fill), text, border.
// Runs every frame for every visible widget: resources are looked up by id each
// time and nothing is allocated.
#include <algorithm>

#include "core/main.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/gfx.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "gui/gui_mgr.h"
#include "gui/gui_objects.h"
#include "gui/widget_pimpl.h"

namespace Halvex {

namespace {

// Corners of the widget in absolute coordinates; x2 and y2 are the absolute position plus the
// size.
struct Frame {
  float x1, y1, x2, y2;
};

// The sprite wins over the image and the image over the colour fill; a sprite or image id that is
// set but not found draws nothing rather than falling back. Alpha mod is reset to 255 after
// drawing so later draws of the same image are not left faded.
void drawBackground(Main& kit, const WidgetLook& look, const Frame& frame, uint8_t alpha, int target) {
  ImageMgr* images = kit.getImageMgr();
  if (look.backgroundSprite > 0) {
    Sprite* sprite = kit.getSpriteMgr() ? kit.getSpriteMgr()->get(look.backgroundSprite) : nullptr;
    if (!sprite || !images) return;
    Image* sheet = images->get(sprite->getImage());
    if (sheet) sheet->setAlphaMod(alpha);
    if (look.spriteAnimation >= 0) sprite->selectAnimation(look.spriteAnimation);
    // The sprite is drawn at the frame's corner at its own size, while the image below is
    // stretched to the whole frame.
    sprite->setPosition(frame.x1, frame.y1, 0);
    sprite->render(target);
    if (sheet) sheet->setAlphaMod(255);
    return;
  }
  if (look.backgroundImage > 0) {
    Image* image = images ? images->get(look.backgroundImage) : nullptr;
    if (!image) return;
    image->setAlphaMod(alpha);
    const SDL_FRect destination{frame.x1, frame.y1, frame.x2 - frame.x1, frame.y2 - frame.y1};
    image->render(target, nullptr, &destination);
    image->setAlphaMod(255);
    return;
  }
  if (GFX* gfx = kit.getGFX()) {
    gfx->drawFilledRoundedRect(frame.x1, frame.y1, frame.x2, frame.y2, static_cast<float>(look.cornerRadius),
                               look.backgroundRed, look.backgroundGreen, look.backgroundBlue, alpha, target);
  }
}

// Positions come from absoluteTextX/Y, so they are as fresh as the last updateAbsolute.
void drawText(Main& kit, const Widget::PIMPL& p, int fontId, uint8_t alpha, int target) {
  Font* font = kit.getFontMgr() ? kit.getFontMgr()->get(fontId) : nullptr;
  if (!font || !kit.getImageMgr()) return;
  // The strip's image or the outline font's atlas.
  font->setAlphaMod(alpha);
  font->setPosition({static_cast<float>(p.absoluteTextX), POS_ABSOLUTE},
                    {static_cast<float>(p.absoluteTextY), POS_ABSOLUTE});
  font->drawText(p.text, false, 0, target);
  font->setAlphaMod(255);
}

// Each outline is inset one pixel more: width 3 draws at insets 0, 1 and 2; width 0 or less draws
// no border even with the flag set.
void drawBorder(GFX& gfx, const WidgetLook& look, const Frame& frame, uint8_t alpha, int target) {
  for (int i = 0; i < look.borderWidth; ++i) {
    const float inset = static_cast<float>(i);
    gfx.drawRoundedRect(frame.x1 + inset, frame.y1 + inset, frame.x2 - inset, frame.y2 - inset,
                        static_cast<float>(look.cornerRadius), look.borderRed, look.borderGreen,
                        look.borderBlue, alpha, target);
  }
}

}  // namespace

int Widget::render(int target, int alpha) {
  PIMPL& p = *pimpl;
  if (p.status != WS_SHOWN && p.status != WS_HIDING && p.status != WS_SHOWING) return GR_NOT_SHOWN;
  // A given alpha keeps only its low byte and can only lower the widget's current alpha: 200 with
  // currentAlpha 128 draws at 128.
  const uint8_t drawAlpha =
      alpha == -1 ? p.currentAlpha : std::min(static_cast<uint8_t>(alpha & 0xFF), p.currentAlpha);
  if (drawAlpha == 0) return GR_NOT_SHOWN;
  Main* kit = Main::Current();
  if (!kit) return GR_NOT_SHOWN;

  // Out-of-range states draw with the normal look, as currentFont does.
  const WidgetLook& look = p.looks[p.state >= 0 && p.state < kWidgetStateCount ? p.state : WT_NORMAL];
  const Frame frame{static_cast<float>(p.absoluteX), static_cast<float>(p.absoluteY),
                    static_cast<float>(p.absoluteX + p.width), static_cast<float>(p.absoluteY + p.height)};
  if (!(p.features & WF_BGDISABLE)) drawBackground(*kit, look, frame, drawAlpha, target);
  if (!p.text.empty()) {
    // Same fallback as currentFont, but taken from the look chosen above.
    int fontId = look.font;
    if (fontId == -1) {
      GUIMgr* gui = detail::guiManager();
      fontId = gui ? gui->getFont() : -1;
    }
    drawText(*kit, p, fontId, drawAlpha, target);
  }
  // A border flag of 0 skips the border entirely.
  if (look.borderFlag != 0 && kit->getGFX()) drawBorder(*kit->getGFX(), look, frame, drawAlpha, target);
  return 0;
}

}  // namespace Halvex
