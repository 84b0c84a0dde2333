// Reads the frame quillmoor saved with --screenshot and probes it where the
// game draws each thing, at the places and in the colours of game_layout.h:
// the level (its brick walls and grass), the players' sprites, the HUD and the
// console. Prints every probe that fails; exit 0 when all pass.
//
//   quillmoor_check frame.bmp players
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "game_layout.h"

using namespace Quillmoor::Layout;

namespace {

SDL_Surface* frame = nullptr;
int failures = 0;

Rgb pixel(int x, int y) {
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_ReadSurfacePixel(frame, x, y, &r, &g, &b, &a);
  return {r, g, b};
}

bool near(Rgb a, Rgb b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

void expect(bool ok, const char* what, long value) {
  if (ok) return;
  std::printf("FAILED: %s (measured %ld)\n", what, value);
  ++failures;
}

long countIn(const Box& box, const std::function<bool(Rgb)>& match) {
  long count = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      if (match(pixel(x, y))) ++count;
  return count;
}

long area(const Box& box) {
  return static_cast<long>(box.w) * box.h;
}

// Glyph ink: the GUI font's white on a dark background.
bool ink(Rgb c) {
  return c.r + c.g + c.b > 3 * 150;
}

void checkLevel() {
  expect(near(pixel(kBrickX, kBrickY), kBrickColor), "level: the top-left cell is a brick wall",
         pixel(kBrickX, kBrickY).r);
  // The border alone is 136 brick cells, each mostly brick.
  const long bricks = countIn(kLevel, [](Rgb c) { return near(c, kBrickColor); });
  expect(bricks > 20000 && bricks < area(kLevel) / 4, "level: walls of bricks round the moor", bricks);
  const long grass = countIn(kLevel, [](Rgb c) { return c.g > c.r + 30 && c.g > c.b + 30; });
  expect(grass > area(kLevel) / 2, "level: most of the floor is grass", grass);
  expect(near(pixel(kLevel.w + 4, kHud.y + kHud.h + 40), kBackground),
         "level: nothing drawn right of the viewport", 0);
}

void checkSprites(int players) {
  // Every player's tunic, unless two players stand on each other.
  const long tunic = countIn(kLevel, [](Rgb c) { return near(c, kTunicColor); });
  expect(tunic >= kTunicPixels && tunic <= players * kTunicPixels,
         "sprites: the players' tunics on the level", tunic);
  expect(countIn({0, kLevel.h, kWidth, kHeight - kLevel.h}, [](Rgb c) { return near(c, kTunicColor); }) == 0,
         "sprites: none below the level", 0);
}

void checkHud() {
  const long body = countIn(kHud, [](Rgb c) { return near(c, kHudColor); });
  expect(body > area(kHud) / 2, "HUD: its panel right of the level", body);
  const long text = countIn(kHud, ink);
  expect(text > 150 && text < area(kHud) / 4, "HUD: lines of text in it", text);
}

void checkConsole() {
  const Box inside{kConsole.x + 4, kConsole.y + 4, kConsole.w - 8, kConsole.h - 8};
  const long body = countIn(inside, [](Rgb c) { return near(c, kConsoleColor); });
  expect(body > area(inside) / 2, "console: its window below the level", body);
  const long text = countIn(inside, ink);
  expect(text > 400 && text < area(inside) / 4, "console: lines of output in it", text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: %s frame.bmp players\n", argv[0]);
    return 2;
  }
  SDL_Surface* loaded = SDL_LoadBMP(argv[1]);
  if (!loaded) {
    std::printf("FAILED: cannot read %s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  frame = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
  SDL_DestroySurface(loaded);
  if (!frame) return 1;
  if (frame->w != kWidth || frame->h != kHeight) {
    std::printf("FAILED: frame is %d x %d, expected %d x %d\n", frame->w, frame->h, kWidth, kHeight);
    return 1;
  }
  checkLevel();
  checkSprites(std::atoi(argv[2]));
  checkHud();
  checkConsole();
  SDL_DestroySurface(frame);
  if (failures == 0) std::printf("all probes passed\n");
  return failures == 0 ? 0 : 1;
}
