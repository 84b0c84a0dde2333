// Reads the frame graphics_tour saved and probes it where the tour drew each
// thing, at the places and in the colours of tour_layout.h. Prints every probe
// that fails; exit 0 when all pass.
//
//   graphics_tour_check frame.bmp
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "screenshot_probe.h"
#include "tour_layout.h"

using namespace GraphicsTour;

namespace {

ScreenshotProbe<Rgb, Box> probe;

// The colour at (x, y), allowing for a renderer that puts a one-pixel line or
// arc point one pixel off.
bool nearAround(int x, int y, Rgb colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (probe.near(probe.pixel(x + dx, y + dy), colour)) return true;
  return false;
}

// Glyph ink: the white font, antialiased, well above the dark background.
bool ink(Rgb c) {
  return c.r + c.g + c.b > 3 * 128;
}

void checkImage() {
  const int half = kCheckerSquare / 2;
  probe.expect(probe.near(probe.pixel(kImage.x + half, kImage.y + half), kCheckerLight),
               "image: the top-left square is light");
  // The dark squares shade from red on the left to blue at the bottom, which
  // also shows the image was not drawn flipped.
  const Rgb topRight = probe.pixel(kImage.x + kImage.w - half, kImage.y + half);
  const Rgb bottomLeft = probe.pixel(kImage.x + half, kImage.y + kImage.h - half);
  probe.expect(topRight.r > 200 && topRight.b < 100, "image: the top-right square is dark red");
  probe.expect(bottomLeft.r < 100 && bottomLeft.b > 200,
               "image: the bottom-left square is dark blue");
  probe.expect(probe.near(probe.pixel(kImage.x - 1, kImage.y + half), kBackground) &&
                   probe.near(probe.pixel(kImage.x + kImage.w, kImage.y + half), kBackground),
               "image: drawn at its own size, nothing beside it");
}

void checkText() {
  const int height = 15;  // the GUI font's glyph height
  const Box line{kTextX, kTextY, 400, height};
  const int inked = probe.countIn(line, ink);
  probe.expect(inked > 300 && inked < line.w * line.h / 2, "text: a line of glyphs, not a block");
  probe.expect(probe.countIn({kTextX, kTextY, 12, height}, ink) > 10,
               "text: the first glyph at the position");
  probe.expect(probe.countIn({0, 0, kWidth, kTextY}, ink) == 0 &&
                   probe.countIn({0, kTextY, kTextX, height}, ink) == 0,
               "text: nothing above or left of the position");
}

void checkPrimitives() {
  const Box& box = kRoundedBox;
  probe.expect(probe.near(probe.pixel(box.x + box.w / 2, box.y + box.h / 2), kRoundedColor),
               "rounded box: filled in the middle");
  probe.expect(probe.near(probe.pixel(box.x + 2, box.y + box.h / 2), kRoundedColor) &&
                   probe.near(probe.pixel(box.x + box.w - 1, box.y + box.h / 2), kRoundedColor),
               "rounded box: filled out to its straight sides, x2 - 1 included");
  probe.expect(probe.near(probe.pixel(box.x + 1, box.y + 1), kBackground) &&
                   probe.near(probe.pixel(box.x + box.w - 2, box.y + box.h - 2), kBackground),
               "rounded box: corners rounded off");

  const Box& frame = kOutline;
  probe.expect(probe.near(probe.pixel(frame.x, frame.y + frame.h / 2), kOutlineColor) &&
                   probe.near(probe.pixel(frame.x + frame.w / 2, frame.y), kOutlineColor),
               "rectangle: outline on the left and top sides");
  probe.expect(probe.near(probe.pixel(frame.x + 4, frame.y + 4), kBackground),
               "rectangle: not filled");
  probe.expect(nearAround(frame.x + frame.w / 2, frame.y + frame.h / 2, kLineColor),
               "line: across the rectangle's middle");

  probe.expect(nearAround(kCircleX - kCircleRadius, kCircleY, kCircleColor) &&
                   nearAround(kCircleX, kCircleY - kCircleRadius, kCircleColor) &&
                   nearAround(kCircleX + kCircleRadius, kCircleY, kCircleColor),
               "circle: points on the left, top and right");
  probe.expect(probe.near(probe.pixel(kCircleX, kCircleY), kBackground),
               "circle: an outline, empty inside");
}

void checkSprite() {
  // The spinner is a yellow disc of 48 pixels across with a dark dot; where
  // it is along its band depends on the time the tour ran.
  const int yellow = probe.countIn(kSpriteBand, [](Rgb c) {
    return probe.near(c, {250, 200, 40});
  });
  const int dot = probe.countIn(kSpriteBand, [](Rgb c) { return probe.near(c, {60, 30, 20}); });
  probe.expect(yellow > 1500 && yellow < 1900, "sprite: one whole disc in its band");
  probe.expect(dot > 40 && dot < 120, "sprite: the dot on the disc");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s frame.bmp\n", argv[0]);
    return 2;
  }
  if (!probe.load(argv[1], kWidth, kHeight)) return 1;
  checkImage();
  checkText();
  checkPrimitives();
  checkSprite();
  return probe.finish();
}
