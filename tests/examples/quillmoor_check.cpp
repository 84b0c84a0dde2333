// Reads the frame quillmoor saved with --screenshot and probes it where the
// game draws each thing, at the places and in the colours of game_layout.h:
// the level (its brick walls and grass), the players' sprites, the HUD and the
// console. Prints every probe that fails; exit 0 when all pass.
//
//   quillmoor_check frame.bmp players
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "game_layout.h"
#include "screenshot_probe.h"

using namespace Quillmoor::Layout;

namespace {

ScreenshotProbe<Rgb, Box> probe;

long area(const Box& box) {
  return static_cast<long>(box.w) * box.h;
}

// Glyph ink: the GUI font's white on a dark background.
bool ink(Rgb c) {
  return c.r + c.g + c.b > 3 * 150;
}

void checkLevel() {
  probe.expect(probe.near(probe.pixel(kBrickX, kBrickY), kBrickColor),
               "level: the top-left cell is a brick wall", probe.pixel(kBrickX, kBrickY).r);
  // The border alone is 136 brick cells, each mostly brick.
  const long bricks = probe.countIn(kLevel, [](Rgb c) { return probe.near(c, kBrickColor); });
  probe.expect(bricks > 20000 && bricks < area(kLevel) / 4, "level: walls of bricks round the moor",
               bricks);
  const long grass = probe.countIn(kLevel, [](Rgb c) { return c.g > c.r + 30 && c.g > c.b + 30; });
  probe.expect(grass > area(kLevel) / 2, "level: most of the floor is grass", grass);
  probe.expect(probe.near(probe.pixel(kLevel.w + 4, kHud.y + kHud.h + 40), kBackground),
               "level: nothing drawn right of the viewport", 0);
}

void checkSprites(int players) {
  // Every player's tunic, unless two players stand on each other.
  const long tunic = probe.countIn(kLevel, [](Rgb c) { return probe.near(c, kTunicColor); });
  probe.expect(tunic >= kTunicPixels && tunic <= players * kTunicPixels,
               "sprites: the players' tunics on the level", tunic);
  probe.expect(probe.countIn({0, kLevel.h, kWidth, kHeight - kLevel.h},
                             [](Rgb c) { return probe.near(c, kTunicColor); }) == 0,
               "sprites: none below the level", 0);
}

void checkHud() {
  const long body = probe.countIn(kHud, [](Rgb c) { return probe.near(c, kHudColor); });
  probe.expect(body > area(kHud) / 2, "HUD: its panel right of the level", body);
  const long text = probe.countIn(kHud, ink);
  probe.expect(text > 150 && text < area(kHud) / 4, "HUD: lines of text in it", text);
}

void checkConsole() {
  const Box inside{kConsole.x + 4, kConsole.y + 4, kConsole.w - 8, kConsole.h - 8};
  const long body = probe.countIn(inside, [](Rgb c) { return probe.near(c, kConsoleColor); });
  probe.expect(body > area(inside) / 2, "console: its window below the level", body);
  const long text = probe.countIn(inside, ink);
  probe.expect(text > 400 && text < area(inside) / 4, "console: lines of output in it", text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: %s frame.bmp players\n", argv[0]);
    return 2;
  }
  if (!probe.load(argv[1], kWidth, kHeight)) return 1;
  checkLevel();
  checkSprites(std::atoi(argv[2]));
  checkHud();
  checkConsole();
  return probe.finish();
}
