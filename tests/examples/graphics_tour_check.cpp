// Reads the frame graphics_tour saved and probes it where the tour drew each
// thing, at the places and in the colours of tour_layout.h. Prints every probe
// that fails; exit 0 when all pass.
//
//   graphics_tour_check frame.bmp
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tour_layout.h"

using namespace GraphicsTour;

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

void expect(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what);
  ++failures;
}

// The colour at (x, y), allowing for a renderer that puts a one-pixel line or
// arc point one pixel off.
bool nearAround(int x, int y, Rgb colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (near(pixel(x + dx, y + dy), colour)) return true;
  return false;
}

int countIn(const Box& box, const std::function<bool(Rgb)>& match) {
  int count = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      if (match(pixel(x, y))) ++count;
  return count;
}

// Glyph ink: the white font, antialiased, well above the dark background.
bool ink(Rgb c) {
  return c.r + c.g + c.b > 3 * 128;
}

void checkImage() {
  const int half = kCheckerSquare / 2;
  expect(near(pixel(kImage.x + half, kImage.y + half), kCheckerLight),
         "image: the top-left square is light");
  // The dark squares shade from red on the left to blue at the bottom, which
  // also shows the image was not drawn flipped.
  const Rgb topRight = pixel(kImage.x + kImage.w - half, kImage.y + half);
  const Rgb bottomLeft = pixel(kImage.x + half, kImage.y + kImage.h - half);
  expect(topRight.r > 200 && topRight.b < 100, "image: the top-right square is dark red");
  expect(bottomLeft.r < 100 && bottomLeft.b > 200, "image: the bottom-left square is dark blue");
  expect(near(pixel(kImage.x - 1, kImage.y + half), kBackground) &&
             near(pixel(kImage.x + kImage.w, kImage.y + half), kBackground),
         "image: drawn at its own size, nothing beside it");
}

void checkText() {
  const int height = 15;  // the GUI font's glyph height
  const Box line{kTextX, kTextY, 400, height};
  const int inked = countIn(line, ink);
  expect(inked > 300 && inked < line.w * line.h / 2, "text: a line of glyphs, not a block");
  expect(countIn({kTextX, kTextY, 12, height}, ink) > 10, "text: the first glyph at the position");
  expect(
      countIn({0, 0, kWidth, kTextY}, ink) == 0 && countIn({0, kTextY, kTextX, height}, ink) == 0,
      "text: nothing above or left of the position");
}

void checkPrimitives() {
  const Box& box = kRoundedBox;
  expect(near(pixel(box.x + box.w / 2, box.y + box.h / 2), kRoundedColor),
         "rounded box: filled in the middle");
  expect(near(pixel(box.x + 2, box.y + box.h / 2), kRoundedColor) &&
             near(pixel(box.x + box.w - 1, box.y + box.h / 2), kRoundedColor),
         "rounded box: filled out to its straight sides, x2 - 1 included");
  expect(near(pixel(box.x + 1, box.y + 1), kBackground) &&
             near(pixel(box.x + box.w - 2, box.y + box.h - 2), kBackground),
         "rounded box: corners rounded off");

  const Box& frame = kOutline;
  expect(near(pixel(frame.x, frame.y + frame.h / 2), kOutlineColor) &&
             near(pixel(frame.x + frame.w / 2, frame.y), kOutlineColor),
         "rectangle: outline on the left and top sides");
  expect(near(pixel(frame.x + 4, frame.y + 4), kBackground), "rectangle: not filled");
  expect(nearAround(frame.x + frame.w / 2, frame.y + frame.h / 2, kLineColor),
         "line: across the rectangle's middle");

  expect(nearAround(kCircleX - kCircleRadius, kCircleY, kCircleColor) &&
             nearAround(kCircleX, kCircleY - kCircleRadius, kCircleColor) &&
             nearAround(kCircleX + kCircleRadius, kCircleY, kCircleColor),
         "circle: points on the left, top and right");
  expect(near(pixel(kCircleX, kCircleY), kBackground), "circle: an outline, empty inside");
}

void checkSprite() {
  // The spinner is a yellow disc of 48 pixels across with a dark dot; where
  // it is along its band depends on the time the tour ran.
  const int yellow = countIn(kSpriteBand, [](Rgb c) { return near(c, {250, 200, 40}); });
  const int dot = countIn(kSpriteBand, [](Rgb c) { return near(c, {60, 30, 20}); });
  expect(yellow > 1500 && yellow < 1900, "sprite: one whole disc in its band");
  expect(dot > 40 && dot < 120, "sprite: the dot on the disc");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s frame.bmp\n", argv[0]);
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
    std::printf("FAILED: frame is %d x %d, expected %d x %d\n", frame->w, frame->h, kWidth,
                kHeight);
    return 1;
  }
  checkImage();
  checkText();
  checkPrimitives();
  checkSprite();
  SDL_DestroySurface(frame);
  if (failures == 0) std::printf("all probes passed\n");
  return failures == 0 ? 0 : 1;
}
