#pragma once
// Where graphics_tour draws each thing and in which colour. The Xvfb test reads
// the same numbers to know where to look in the saved frame.

namespace GraphicsTour {

struct Rgb {
  int r, g, b;
};
struct Box {
  int x, y, w, h;
};

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr Rgb kBackground{16, 24, 48};

// The title line, in the GUI font (white glyphs).
constexpr int kTextX = 16;
constexpr int kTextY = 12;
constexpr const char* kTitle = "Halvex GDK - a tour of images, sprites, text and GFX";

// The image: a checkerboard of light squares and squares shaded by position.
constexpr Box kImage{16, 48, 128, 128};
constexpr int kCheckerSquare = 16;
constexpr Rgb kCheckerLight{230, 230, 230};

// The primitives.
constexpr Box kRoundedBox{176, 48, 128, 96};  // filled, corners of kRoundedRadius
constexpr int kRoundedRadius = 20;
constexpr Rgb kRoundedColor{200, 60, 160};
constexpr Box kOutline{336, 48, 128, 96};  // rectangle outline with a diagonal line across
constexpr Rgb kOutlineColor{240, 240, 240};
constexpr Rgb kLineColor{80, 220, 100};
constexpr int kCircleX = 560, kCircleY = 96, kCircleRadius = 44;
constexpr Rgb kCircleColor{60, 200, 230};

// The band the animated sprite walks along, below everything else.
constexpr Box kSpriteBand{0, 220, kWidth, 100};

}  // namespace GraphicsTour
