#pragma once
// Sprite: an animated picture cut from a sheet image the sprite owns. Each
// animation is one row of the sheet and each frame one column; the sprite is
// drawn at a graphic position that follows its logic position, optionally
// interpolated between logic frames.
#include <SDL3/SDL_rect.h>

#include <cstdint>

#include "core/base.h"
#include "gfx/gfx_codes.h"

namespace Halvex {

class ResourcePIMPL;

// How an animation runs: round and round, forth and back, or once.
enum SpriteAnimationType : uint8_t { SAT_LOOP = 1, SAT_PINGPONG = 2, SAT_ONESHOT = 4 };

// State codes: the high byte of an animation's state word (a direction).
enum SpriteStateCode : uint16_t {
  SSC_NORMAL = 0x8000,
  SSC_UP = 0x4000,
  SSC_DOWN = 0x2000,
  SSC_LEFT = 0x1000,
  SSC_RIGHT = 0x0800,
  SSC_UP_LEFT = 0x0400,
  SSC_UP_RIGHT = 0x0200,
  SSC_DOWN_LEFT = 0x0100,
  SSC_DOWN_RIGHT = 0xC000,
};

// Frame numbers run from 0 to 122.
constexpr int kSpriteFrameLimit = 123;

// One animation record, 256 bytes as stored.
struct SpriteAnimation {
  uint16_t state;  // high byte: state code; low byte: low-state
  int16_t hotX;    // hotspot in frame pixels
  int16_t hotY;
  uint8_t type;    // SAT_*
  uint8_t frames;  // number of frames
  uint8_t firstFrame;
  uint8_t lastFrame;
  uint16_t durations[kSpriteFrameLimit];  // milliseconds, by frame number
};
static_assert(sizeof(SpriteAnimation) == 256, "animation records are 256 bytes");

class Sprite final : public ObjectBase {
 public:
  // Made by SpriteMgr: uninitialised, no sheet, no animation.
  Sprite(uint32_t id, const String& name);
  // Closes the sheet and, for a sprite that owns them, frees the animations.
  ~Sprite() override;

  // Prints the sprite's report; `flags` 1 lists every animation with its
  // frame durations. True.
  bool info(int flags) override;

  // Makes the sprite from an application image holding a sheet of frames of
  // `frameWidth` x `frameHeight`, with `count` animation records (copied),
  // one per row. The sheet is taken over (renamed with the "#S_" prefix and
  // closed with the sprite) and the sprite becomes stand-alone. 0, or -246
  // (the sprite has a sheet already), -1782 (no such image), -236 (the image
  // has no pixels yet), -502 (a frame size below 1, a negative count, more
  // animations than rows, or a record whose frames lie outside the row or
  // past frame 122), -1000 (the image belongs to another owner), -2000 (the
  // prefixed name is in use).
  int setSheet(int imageId, int frameWidth, int frameHeight, const SpriteAnimation* animations,
               int count);
  // setSheet on the BMP or PNG file at `path`, loaded as
  // ImageMgr::loadFromFile does (no image left behind by a failure). 0, or its
  // codes or setSheet's.
  int setSheetFromFile(const String& path, int frameWidth, int frameHeight,
                       const SpriteAnimation* animations, int count);
  // The sprite's colour modulation, alpha modulation and blend mode, kept by
  // its image (see Image); a sprite made on a child image tints only itself
  // while it shares the sheet. False without an image.
  bool setColorMod(uint8_t red, uint8_t green, uint8_t blue);
  bool setAlphaMod(int alpha);
  bool setBlendMode(uint32_t mode);
  // The sheet's image id, or -1 for none.
  int getImage();

  // Makes an animation current: `value` below 256 is its position in the
  // list, 256 or more its whole state word. Reselecting the current one
  // changes nothing, unless it is a one-shot animation at its last frame,
  // which restarts. False when nothing matches.
  bool selectAnimation(int value);
  // Position of the current animation in the list, or -1 for none.
  int getAnimation();
  int getFrame();

  // Advances the current animation by `elapsedNanoseconds` times the speed
  // factor, frame by frame along the durations: a loop starts over, a
  // ping-pong turns at either end, a one shot stops at its last frame and
  // clears the playing flag. Nothing moves while paused, stopped, at a frame
  // of duration 0, or with an animation type the sprite does not know.
  void update(uint64_t elapsedNanoseconds);
  // Animation speed factor; 0 or less holds the animation.
  void setSpeed(float speed);
  // Pauses (false) or resumes (true) the animation.
  void setAnimationEnabled(bool enabled);
  // False once a one-shot animation has ended; selecting an animation plays
  // again.
  bool isPlaying();

  // Moves the sprite. `interpolate` below 1 places it at once; 1 or more
  // moves it from its current logic position, and drawing places it between
  // the two by the share of the logic frame that has passed. True.
  bool setPosition(float x, float y, int interpolate);

  // renderEx with the scale 1 in both directions, no rotation and no flip.
  int render(int target);
  // Draws the current frame onto a target (0: the default screen, a screen id
  // or an image id) with its hotspot at the graphic position, scaled by
  // `scaleX` x `scaleY`; `angle`, `center` and `flip` as for images. Before
  // any animation is selected it draws frame 0 of the first row with no
  // hotspot. 0, or -254 (no sheet), -1791 (the sheet is gone), or the code
  // of the image's drawing.
  int renderEx(int target, float scaleX, float scaleY, double angle, const SDL_FPoint* center,
               int flip);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class SpriteMgr;
  template <typename Resource>
  friend ResourcePIMPL* resourceFields(ObjectBase& object);
};

}  // namespace Halvex
