#pragma once
// Where quillmoor's window draws each thing and in which colour. The Xvfb test
// reads the same numbers to know where to look in a saved frame; the colours
// of the wall tile and the players' tunics are those make_assets.py paints.

namespace Quillmoor::Layout {

struct Rgb {
  int r, g, b;
};
struct Box {
  int x, y, w, h;
};

constexpr int kWidth = 880;
constexpr int kHeight = 640;
constexpr Rgb kBackground{12, 14, 20};

// The level's viewport, at the window's top-left corner.
constexpr Box kLevel{0, 0, 640, 480};
// The HUD panel, right of the level.
constexpr Box kHud{652, 12, 216, 132};
constexpr Rgb kHudColor{44, 52, 72};
// The console, below the level, the whole width of the window.
constexpr Box kConsole{0, 488, kWidth, kHeight - 488};
constexpr Rgb kConsoleColor{18, 30, 64};

// The level's border is a wall of bricks: this pixel of the top-left cell is
// brick, not mortar.
constexpr int kBrickX = 4, kBrickY = 4;
constexpr Rgb kBrickColor{168, 72, 40};
// Every player wears a tunic of this colour, 8 x 6 pixels of its 16 x 16
// frame.
constexpr Rgb kTunicColor{236, 40, 204};
constexpr int kTunicPixels = 48;

}  // namespace Quillmoor::Layout
