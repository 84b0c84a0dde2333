#pragma once
// A tint put on an image for the length of a scope: what a tile engine layer,
// a fading widget or a hit flash needs when it draws an image that others draw
// too. The tint multiplies the image's own colour and alpha modulation, an
// optional blend mode replaces the image's, and everything (blend control
// included) is put back as it was when the scope ends.
//
// Threads: the thread that renders, like the image.
#include <cstdint>

namespace Halvex {

class Image;

class ScopedImageTint {
 public:
  // Leaves the image's blend mode as it is.
  static constexpr uint32_t kKeepBlendMode = 0xFFFFFFFFu;

  // A null image makes a tint that does nothing. An alpha below 255 needs
  // blending, as setAlphaMod does; a blend mode images do not know is ignored.
  ScopedImageTint(Image* image, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255,
                  uint32_t blendMode = kKeepBlendMode);
  ~ScopedImageTint();
  ScopedImageTint(const ScopedImageTint&) = delete;
  ScopedImageTint& operator=(const ScopedImageTint&) = delete;

 private:
  Image* image_;
  uint8_t colorMod_[3] = {255, 255, 255};
  uint8_t alphaMod_ = 255;
  uint8_t blendMode_ = 0;
  uint8_t blendControl_ = 0;
};

}  // namespace Halvex
