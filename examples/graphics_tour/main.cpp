// graphics_tour: one of each way to draw with the kit. It opens a window with
// the default screen and draws an image made in code, a sprite cut from a sheet
// made in code that spins as it walks, a line of text in the GUI font, and a few
// GFX primitives.
//
//   graphics_tour [--screenshot frame.bmp]
//
// Without arguments it runs for five seconds; Escape or closing the window ends
// sooner. With --screenshot it draws a few frames, saves the last one as a BMP
// and exits (0 when the file was written). The kit's loop runs it: the sprite
// moves at a fixed logic step and is drawn between its last two positions.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/embedded_font.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/gfx.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "input/game_loop.h"
#include "input/input.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "tour_layout.h"

using namespace Halvex;
using namespace GraphicsTour;

namespace {

constexpr unsigned kVersion = 10;  // the resource format every kit manager creates
constexpr int kSpriteSize = 48;    // one frame of the sprite sheet
constexpr int kSpriteFrames = 8;
constexpr int kScreenshotFrames = 20;

// An application image from a surface made here: a checkerboard whose dark
// squares shade from red (left) to blue (bottom). 0 when it cannot be made.
int makeCheckerboard(ImageMgr* images) {
  SDL_Surface* surface = SDL_CreateSurface(kImage.w, kImage.h, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return 0;
  for (int y = 0; y < kImage.h; ++y) {
    for (int x = 0; x < kImage.w; ++x) {
      const bool light = (x / kCheckerSquare + y / kCheckerSquare) % 2 == 0;
      const Rgb dark{60 + 180 * x / kImage.w, 40, 60 + 180 * y / kImage.h};
      const Rgb c = light ? kCheckerLight : dark;
      SDL_WriteSurfacePixel(surface, x, y, c.r, c.g, c.b, 255);
    }
  }
  const int id = images->create("checkerboard", kVersion);
  Image* image = images->get(id);
  if (!image || !image->attachSurface(surface, true)) {  // the image takes the surface
    SDL_DestroySurface(surface);
    return 0;
  }
  return id;
}

// A sprite whose sheet is drawn here with GFX, into an image: one row of
// frames, a yellow disc with a dark dot that goes round it, played in a loop
// with the hotspot in the middle of the disc. 0 when it cannot be made.
int makeSpinner(ImageMgr* images, SpriteMgr* sprites, GFX* gfx) {
  const int sheet = images->create("spinner_sheet", kVersion);
  Image* sheetImage = images->get(sheet);
  SDL_Surface* pixels =
      SDL_CreateSurface(kSpriteSize * kSpriteFrames, kSpriteSize, SDL_PIXELFORMAT_RGBA32);
  if (!sheetImage || !sheetImage->attachSurface(pixels, true)) {
    SDL_DestroySurface(pixels);
    return 0;
  }
  constexpr float kHalf = kSpriteSize / 2.0f;
  for (int k = 0; k < kSpriteFrames; ++k) {
    const float left = static_cast<float>(k * kSpriteSize);
    gfx->drawFilledRoundedRect(left, 0, left + kSpriteSize, kSpriteSize, kHalf, 250, 200, 40, 255,
                               sheet);
    const double angle = 2 * std::numbers::pi * k / kSpriteFrames;
    const float dotX = left + kHalf + 14 * static_cast<float>(std::cos(angle));
    const float dotY = kHalf + 14 * static_cast<float>(std::sin(angle));
    gfx->drawFilledRoundedRect(dotX - 5, dotY - 5, dotX + 5, dotY + 5, 5, 60, 30, 20, 255, sheet);
  }

  SpriteAnimation spin{};
  spin.state = SSC_NORMAL;
  spin.type = SAT_LOOP;
  spin.frames = kSpriteFrames;
  spin.firstFrame = 0;
  spin.lastFrame = kSpriteFrames - 1;
  spin.hotX = spin.hotY = kSpriteSize / 2;
  for (int k = 0; k < kSpriteFrames; ++k) spin.durations[k] = 80;  // milliseconds

  const int id = sprites->create("spinner", kVersion);
  Sprite* sprite = sprites->get(id);
  // The sprite takes the sheet over and closes it with itself.
  if (!sprite || sprite->setSheet(sheet, kSpriteSize, kSpriteSize, &spin, 1) != 0) {
    images->close(sheet);
    return 0;
  }
  sprite->selectAnimation(0);
  return id;
}

// The GUI font: the glyph strip compiled into the kit, loaded as an image that
// the font then takes over. 0 when it cannot be made.
int makeGuiFont(ImageMgr* images, FontMgr* fonts) {
  const EmbeddedBytes strip = embeddedGuiFontPng();
  const int image = images->loadFromMemory(strip.data, strip.size, "gui_font_strip");
  if (image <= 0) return 0;
  const int id = fonts->create("gui", kVersion);
  Font* font = fonts->get(id);
  if (!font || font->loadFromImage(image, 1) != 0) {
    images->close(image);
    return 0;
  }
  font->setPosition({kTextX, POS_ABSOLUTE}, {kTextY, POS_ABSOLUTE});
  return id;
}

struct Tour {
  Main* kit = nullptr;
  int checkerboard = 0;
  int spinner = 0;
  int font = 0;
  const char* screenshotPath = nullptr;
  bool saveThisFrame = false;
  bool saved = false;
};

// A frame: everything drawn on target 0, the default screen, back to front.
void draw(Screen& screen, Tour* tour) {
  SDL_Renderer* renderer = screen.getRenderer();
  SDL_SetRenderDrawColor(renderer, kBackground.r, kBackground.g, kBackground.b, 255);
  SDL_RenderClear(renderer);

  // An image, at its own size: a null source is the whole image.
  const SDL_FRect imageBox{kImage.x, kImage.y, kImage.w, kImage.h};
  tour->kit->getImageMgr()->get(tour->checkerboard)->render(0, nullptr, &imageBox);

  // Primitives take corners (x1, y1, x2, y2) and cover x1..x2 - 1, y1..y2 - 1.
  GFX* gfx = tour->kit->getGFX();
  const Box& box = kRoundedBox;
  gfx->drawFilledRoundedRect(box.x, box.y, box.x + box.w, box.y + box.h, kRoundedRadius,
                             kRoundedColor.r, kRoundedColor.g, kRoundedColor.b, 255);
  const Box& frame = kOutline;
  gfx->drawRect(frame.x, frame.y, frame.x + frame.w, frame.y + frame.h, kOutlineColor.r,
                kOutlineColor.g, kOutlineColor.b, 255);
  gfx->drawLine(frame.x + 8, frame.y + frame.h - 8, frame.x + frame.w - 8, frame.y + 8,
                kLineColor.r, kLineColor.g, kLineColor.b, 255);
  // Arcs run clockwise on screen from the start angle to the end one, both
  // taken modulo 360: 0 to 360 would be empty, so a whole circle goes from 1
  // round to 0. Inside it, a half-transparent arc over the lower half.
  gfx->drawArc(kCircleX, kCircleY, kCircleRadius, 1, 0, kCircleColor.r, kCircleColor.g,
               kCircleColor.b, 255);
  gfx->drawArc(kCircleX, kCircleY, kCircleRadius - 12, 0, 180, 250, 200, 40, 160);

  tour->kit->getFontMgr()->get(tour->font)->drawText(kTitle, false, 0);
  tour->kit->getSpriteMgr()->get(tour->spinner)->render(0);

  // Read back before SDL_RenderPresent, while the frame is still there.
  if (tour->saveThisFrame) {
    if (SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr)) {
      tour->saved = SDL_SaveBMP(shot, tour->screenshotPath);
      SDL_DestroySurface(shot);
    }
    if (!tour->saved) SDL_Log("graphics_tour: no screenshot: %s", SDL_GetError());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Tour tour;
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) {
    tour.screenshotPath = argv[2];
  } else if (argc != 1) {
    SDL_Log("usage: %s [--screenshot frame.bmp]", argv[0]);
    return 2;
  }

  tour.kit = Main::Instance();
  if (!tour.kit) return 1;
  tour.kit->getLogMgr()->get(0)->setup("graphics_tour", LL_INFO, LM_STDOUT, "", "", "", "");

  Screen* screen = tour.kit->getConfigMgr()->get(0);
  screen->setTitle("Halvex GDK - graphics tour");
  screen->setSize(kWidth, kHeight);
  screen->setVsync(true);
  ImageMgr* images = tour.kit->getImageMgr();
  SpriteMgr* sprites = tour.kit->getSpriteMgr();
  FontMgr* fonts = tour.kit->getFontMgr();
  bool ready = screen->open();
  if (ready) {
    tour.checkerboard = makeCheckerboard(images);
    tour.spinner = makeSpinner(images, sprites, tour.kit->getGFX());
    tour.font = makeGuiFont(images, fonts);
    ready = tour.checkerboard && tour.spinner && tour.font;
  }

  // The sprite spins by the time that passed and walks across its band, over
  // and over; each frame draws it between its last two logic positions.
  Sprite* spinner = sprites->get(tour.spinner);
  Input& input = *tour.kit->getInput();
  GameLoop loop;
  double seconds = 0.0;
  int frame = 0;
  const auto step = [&](double length) {
    spinner->update(static_cast<uint64_t>(length * SDL_NS_PER_SECOND));
    const double before = std::fmod(seconds * 120.0, kWidth - 2 * kSpriteSize);
    seconds += length;
    const double walk = std::fmod(seconds * 120.0, kWidth - 2 * kSpriteSize);
    // Back at the start of the band it jumps there rather than glide back.
    spinner->setPosition(static_cast<float>(kSpriteSize + walk), kSpriteBand.y + kSpriteBand.h / 2.0f,
                         walk >= before ? 1 : 0);
    if (input.wasKeyPressed(SDLK_ESCAPE) || (!tour.screenshotPath && seconds >= 5.0)) loop.stop();
  };
  const auto render = [&](float) {
    tour.saveThisFrame = tour.screenshotPath && ++frame == kScreenshotFrames;
    draw(*screen, &tour);
    if (tour.saveThisFrame) loop.stop();
  };
  if (ready) loop.run(step, render);

  // Everything closed in order, so the kit has no leak to warn about: the
  // sprite and the font close the images they took over.
  sprites->close(tour.spinner);
  fonts->close(tour.font);
  images->close(tour.checkerboard);
  screen->closeWindow();
  Main::Terminate();
  if (!ready) return 1;
  return tour.screenshotPath && !tour.saved ? 1 : 0;
}
