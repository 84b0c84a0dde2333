// Placing and drawing a sprite: the graphic position follows the logic one,
// interpolated while a move is in progress, and the current frame is cut from
// the sheet (its column the frame, its row the animation).
#include <cmath>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_pimpl.h"

namespace Halvex {

bool Sprite::setPosition(float x, float y, int interpolate) {
  PIMPL& p = *impl();
  if (interpolate < 1) {
    p.logicX = p.graphicX = x;
    p.logicY = p.graphicY = y;
    p.interpolation = 0;
  } else {
    p.previousX = p.logicX;
    p.previousY = p.logicY;
    p.logicX = x;
    p.logicY = y;
    p.interpolation = 1;
  }
  return true;
}

int Sprite::render(int target) {
  return renderEx(target, 1.0f, 1.0f, 0.0, nullptr, SDL_FLIP_NONE);
}

int Sprite::renderEx(int target, float scaleX, float scaleY, double angle, const SDL_FPoint* center,
                     int flip) {
  PIMPL& p = *impl();
  if (p.interpolation == 1) {
    Main* main = Main::Current();
    const float f = main ? main->getFrameInterpolation() : 1.0f;
    p.graphicX = (1.0f - f) * p.previousX + f * p.logicX;
    p.graphicY = (1.0f - f) * p.previousY + f * p.logicY;
  } else {
    p.graphicX = p.logicX;
    p.graphicY = p.logicY;
  }
  if (p.image == -1) return SPR_NO_SHEET;
  ImageMgr* images = imageManager();
  Image* sheet = images ? images->get(p.image) : nullptr;
  if (!sheet) return SPR_SHEET_GONE;

  // Before any animation is selected: the first frame of the first row, no hotspot.
  const int frame = p.currentFrame < 0 ? 0 : p.currentFrame;
  const int row = p.current ? p.currentIndex() : 0;
  const float hotX = p.current ? p.current->hotX : 0.0f;
  const float hotY = p.current ? p.current->hotY : 0.0f;
  const auto width = static_cast<float>(p.frameWidth);
  const auto height = static_cast<float>(p.frameHeight);
  const SDL_FRect source{width * static_cast<float>(frame), height * static_cast<float>(row), width,
                         height};
  const SDL_FRect destination{std::floor(p.graphicX) - hotX * scaleX,
                              std::floor(p.graphicY) - hotY * scaleY, width * scaleX,
                              height * scaleY};
  if (angle != 0.0 || center || flip != SDL_FLIP_NONE) {
    return sheet->renderEx(angle, center, flip, target, &source, &destination);
  }
  return sheet->render(target, &source, &destination);
}

}  // namespace Halvex
