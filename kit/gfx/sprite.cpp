/*
 * Sprite's sheet setup and animation timing. setSheet checks the image and records, copies the
 * records and adopts the image last. selectAnimation picks the current record and restarts its
 * clock; update adds scaled elapsed time to frameClock and walks frames through stepFrame, which
 * follows the animation type. Durations are stored in milliseconds and compared in nanoseconds.
 */
#include "gfx/sprite.h"

#include <cstring>
#include <new>

#include "core/memory.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite_pimpl.h"

namespace Halvex {

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

uint64_t frameLength(const SpriteAnimation& animation, int frame) {
  return animation.durations[frame] * kNanosecondsPerMillisecond;
}

// Time to run once round an animation and be back where it started, or 0
// when a frame of duration 0 holds it (or the type does not move).
uint64_t cycleLength(const SpriteAnimation& a) {
  uint64_t total = 0;
  for (int frame = a.firstFrame; frame <= a.lastFrame; ++frame) {
    if (a.durations[frame] == 0) return 0;
    total += frameLength(a, frame);
  }
  if (a.type == SAT_LOOP) return total;
  if (a.type == SAT_PINGPONG) {
    // Forth and back, the two end frames shown once each.
    if (a.firstFrame == a.lastFrame) return total;
    // Example: frames 0..2 of 100, 200 and 300 ms total 600; the walk 0,1,2,1 back to 0 takes
    // 2*600-100-300 = 800 ms.
    return 2 * total - frameLength(a, a.firstFrame) - frameLength(a, a.lastFrame);
  }
  // A one-shot does not come back, so update does not reduce the clock for it.
  return 0;
}

// Moves one frame on. False when the animation cannot move any more.
bool stepFrame(Sprite::PIMPL& p) {
  const SpriteAnimation& a = *p.current;
  switch (a.type) {
    case SAT_LOOP:
      // Wraps to the first frame at the last one, or past it.
      p.currentFrame = p.currentFrame >= a.lastFrame ? a.firstFrame : p.currentFrame + 1;
      return true;
    case SAT_PINGPONG:
      if (a.firstFrame == a.lastFrame) return true;
      // Turns when the next step would leave the range, so 0..2 plays 0,1,2,1,0,1.
      if (p.currentFrame + p.pingPongStep > a.lastFrame ||
          p.currentFrame + p.pingPongStep < a.firstFrame) {
        p.pingPongStep = -p.pingPongStep;
      }
      p.currentFrame += p.pingPongStep;
      return true;
    case SAT_ONESHOT:
      if (p.currentFrame >= a.lastFrame) {
        // Stopped at the last frame with a cleared clock; reselecting the animation restarts it.
        p.playing = 0;
        p.frameClock = 0;
        return false;
      }
      ++p.currentFrame;
      return true;
    default:
      return false;
  }
}

bool validRecord(const SpriteAnimation& a, int columns) {
  // lastFrame must fit both the durations array and the sheet's columns.
  return a.firstFrame <= a.lastFrame && a.lastFrame < kSpriteFrameLimit && a.lastFrame < columns;
}

}  // namespace

// The PIMPL may be null when memory runs out; the destructor checks for that.
Sprite::Sprite(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

Sprite::~Sprite() {
  PIMPL* p = impl();
  if (!p) return;
  releaseImage(*p, IO_SPRITE);
  // Only a sprite with state RS_STANDALONE or above owns its records; a child's point into its
  // parent's.
  if (p->state >= RS_STANDALONE) memFree(p->animations);
  p->animations = nullptr;
  p->current = nullptr;
}

Sprite::PIMPL* Sprite::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

int Sprite::setSheet(int imageId, int frameWidth, int frameHeight,
                     const SpriteAnimation* animations, int count) {
  PIMPL& p = *impl();
  if (p.image != -1) return SPR_HAS_SHEET;
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(imageId) : nullptr;
  if (!image) return SPR_IMAGE_NOT_FOUND;
  if (image->getState() == RS_UNINITIALIZED) return SPR_IMAGE_EMPTY;
  if (frameWidth < 1 || frameHeight < 1 || count < 0 || (count > 0 && !animations))
    return SPR_BAD_FRAMES;
  // Example: a 256-pixel-wide sheet of 64-pixel frames has 4 columns, frames 0 to 3; the rows,
  // height / frameHeight, must number at least count.
  const int columns = image->getWidth() / frameWidth;
  if (columns < 1 || count > image->getHeight() / frameHeight) return SPR_BAD_FRAMES;
  for (int i = 0; i < count; ++i) {
    if (!validRecord(animations[i], columns)) return SPR_BAD_FRAMES;
  }
  SpriteAnimation* copy = nullptr;
  if (count > 0) {
    // The caller's records are copied, so its array need not outlive the call; count 0 leaves
    // animations null.
    copy = static_cast<SpriteAnimation*>(
        memAlloc(sizeof(SpriteAnimation) * static_cast<uint64_t>(count), MC_OBJECT));
    if (!copy) return SPR_NO_MEMORY;
    std::memcpy(copy, animations, sizeof(SpriteAnimation) * static_cast<size_t>(count));
  }
  // Adoption comes last, so its failure only frees the copy and leaves the sprite without a sheet.
  if (int code = adoptImage(p, imageId, IO_SPRITE); code != 0) {
    memFree(copy);
    return code;
  }
  p.frameWidth = frameWidth;
  p.frameHeight = frameHeight;
  p.animations = copy;
  p.animationCount = count;
  p.state = RS_STANDALONE;
  return 0;
}

int Sprite::setSheetFromFile(const String& path, int frameWidth, int frameHeight,
                             const SpriteAnimation* animations, int count) {
  // Checked first so no file is loaded for a sprite that already has a sheet.
  if (impl()->image != -1) return SPR_HAS_SHEET;
  return takeImageFromFile(path, impl()->name, [&](int id) {
    return setSheet(id, frameWidth, frameHeight, animations, count);
  });
}

bool Sprite::setColorMod(uint8_t red, uint8_t green, uint8_t blue) {
  return setImageColorMod(*impl(), red, green, blue);
}

bool Sprite::setAlphaMod(int alpha) {
  return setImageAlphaMod(*impl(), alpha);
}

bool Sprite::setBlendMode(uint32_t mode) {
  return setImageBlendMode(*impl(), mode);
}

int Sprite::getImage() {
  return impl()->image;
}

bool Sprite::selectAnimation(int value) {
  PIMPL& p = *impl();
  const SpriteAnimation* found = nullptr;
  if (value >= 0 && value < 256) {
    if (value < p.animationCount) found = &p.animations[value];
  } else if (value >= 256) {
    for (int i = 0; i < p.animationCount && !found; ++i) {
      // The first record whose whole state word equals value wins, e.g. 0x4001 finds a record with
      // state 0x4001.
      if (p.animations[i].state == value) found = &p.animations[i];
    }
  }
  if (!found) return false;
  // Reselecting the current animation keeps its frame and clock, except a one-shot at its last
  // frame.
  if (found == p.current && !(found->type == SAT_ONESHOT && p.currentFrame == found->lastFrame))
    return true;
  p.current = found;
  if (found->type == SAT_ONESHOT || p.currentFrame < found->firstFrame ||
      p.currentFrame > found->lastFrame) {
    p.currentFrame = found->firstFrame;
  }
  p.frameClock = 0;
  p.playing = 1;
  p.pingPongStep = 1;
  return true;
}

int Sprite::getAnimation() {
  return impl()->currentIndex();
}
int Sprite::getFrame() {
  return impl()->currentFrame;
}

void Sprite::update(uint64_t elapsedNanoseconds) {
  PIMPL& p = *impl();
  if (!p.current || p.animationEnabled != 1 || p.playing != 1 || p.speed <= 0.0f) return;
  // Example: 16 ms elapsed at speed 0.5 adds 8 ms.
  p.frameClock += static_cast<uint64_t>(static_cast<double>(elapsedNanoseconds) * p.speed);
  // Whole rounds change nothing; dropping them bounds the walk below.
  if (const uint64_t cycle = cycleLength(*p.current); cycle != 0) p.frameClock %= cycle;
  while (p.playing == 1) {
    const uint64_t length = frameLength(*p.current, p.currentFrame);
    // A zero-length frame holds the animation; otherwise frames of 100 ms with 250 ms on the clock
    // step twice and keep 50 ms.
    if (length == 0 || p.frameClock < length) break;
    p.frameClock -= length;
    if (!stepFrame(p)) break;
  }
}

void Sprite::setSpeed(float speed) {
  impl()->speed = speed;
}
void Sprite::setAnimationEnabled(bool enabled) {
  impl()->animationEnabled = enabled ? 1 : 0;
}
bool Sprite::isPlaying() {
  return impl()->playing == 1;
}

}  // namespace Halvex
