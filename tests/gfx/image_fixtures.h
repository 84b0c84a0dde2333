#pragma once
// Test fixtures for the graphics resources: image bytes written in memory (PNG
// through libpng's writer, BMP through SDL's), a kit with an open software
// screen, and pixel read-back from screens and surfaces.
#include <SDL3/SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/log_capture.h"

namespace Halvex {
class Screen;
}

namespace Halvex::testing {

using Bytes = std::vector<unsigned char>;

struct PngRgb {
  uint8_t r, g, b;
};

// What to write: rows of packed samples in libpng's layout.
struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  Bytes pixels;  // height rows of the packed row size
  std::vector<PngRgb> palette;
  Bytes transparency;                 // tRNS alphas of a paletted image
  std::optional<PngRgb> transparent;  // tRNS colour of an RGB image
  std::optional<uint16_t> transparentGrey;
};

Bytes writePng(const PngSpec& spec);

// The PNG with its IHDR size set to `width` x `height` and the chunk's CRC
// fixed: a few bytes that claim a picture of any size.
Bytes withSize(Bytes png, uint32_t width, uint32_t height);

// The surface saved as a BMP by SDL.
Bytes writeBmp(SDL_Surface* surface);

// A small RGBA surface filled from a list of 0xRRGGBBAA values, row by row.
SDL_Surface* makeRgbaSurface(int width, int height, const std::vector<uint32_t>& pixels);

// A surface pixel as 0xRRGGBBAA.
uint32_t surfacePixel(SDL_Surface* surface, int x, int y);

// A screen pixel as 0xRRGGBBAA, read back from the renderer.
uint32_t screenPixel(SDL_Renderer* renderer, int x, int y);

// A kit whose default screen is open at `width` x `height` on the software
// renderer, cleared to opaque black.
class ScreenSession : public KitSession {
 public:
  explicit ScreenSession(int width = 16, int height = 16);
  Screen* screen() const { return screen_; }
  SDL_Renderer* renderer() const;
  // Opens another software screen of the same size; its id.
  int openScreen(const char* name);
  void clearScreen(SDL_Renderer* target = nullptr);

 private:
  Screen* screen_ = nullptr;
  int width_;
  int height_;
};

}  // namespace Halvex::testing
