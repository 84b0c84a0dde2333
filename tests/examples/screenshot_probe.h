#pragma once
// What the example screenshot checks share: the saved frame, read back as
// RGBA, probed pixel by pixel in the colour and box types of the example's own
// layout header, with a failure count that becomes the exit code.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

template <typename Rgb, typename Box>
class ScreenshotProbe {
 public:
  // Reads the BMP at `path`; false with a FAILED line when it cannot be read
  // or is not width x height.
  bool load(const char* path, int width, int height) {
    SDL_Surface* loaded = SDL_LoadBMP(path);
    if (!loaded) {
      std::printf("FAILED: cannot read %s: %s\n", path, SDL_GetError());
      return false;
    }
    frame_ = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(loaded);
    if (!frame_) return false;
    if (frame_->w != width || frame_->h != height) {
      std::printf("FAILED: frame is %d x %d, expected %d x %d\n", frame_->w, frame_->h, width,
                  height);
      return false;
    }
    return true;
  }

  Rgb pixel(int x, int y) const {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_ReadSurfacePixel(frame_, x, y, &r, &g, &b, &a);
    return {r, g, b};
  }

  static bool near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
  }

  // How many pixels of `box` match.
  template <typename Match>
  long countIn(const Box& box, Match match) const {
    long count = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
      for (int x = box.x; x < box.x + box.w; ++x)
        if (match(pixel(x, y))) ++count;
    return count;
  }

  void expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what);
    ++failures_;
  }

  void expect(bool ok, const char* what, long measured) {
    if (ok) return;
    std::printf("FAILED: %s (measured %ld)\n", what, measured);
    ++failures_;
  }

  // Frees the frame and gives the exit code: 0 when every probe passed.
  int finish() {
    SDL_DestroySurface(frame_);
    frame_ = nullptr;
    if (failures_ == 0) std::printf("all probes passed\n");
    return failures_ == 0 ? 0 : 1;
  }

 private:
  SDL_Surface* frame_ = nullptr;
  int failures_ = 0;
};
