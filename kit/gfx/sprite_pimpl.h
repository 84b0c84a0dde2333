#pragma once
// Sprite's private state.
#include <cstdint>

#include "gfx/resource_ops.h"
#include "gfx/sprite.h"

namespace Halvex {

class Sprite::PIMPL : public ResourcePIMPL {
 public:
  using ResourcePIMPL::ResourcePIMPL;

  // Position of the current animation in the list, or -1.
  int currentIndex() const { return current ? static_cast<int>(current - animations) : -1; }

  int frameWidth = 0, frameHeight = 0;
  int interpolation = 0;
  uint64_t frameClock = 0;  // nanoseconds spent in the current frame
  float graphicX = 0.0f, graphicY = 0.0f;
  float logicX = 0.0f, logicY = 0.0f;
  float previousX = 0.0f, previousY = 0.0f;
  float speed = 1.0f;
  int animationEnabled = 1;
  int playing = 1;
  int animationCount = 0;
  // A sprite with state 1 or more owns its records; a child uses its parent's.
  SpriteAnimation* animations = nullptr;
  const SpriteAnimation* current = nullptr;
  int currentFrame = -1;
  int pingPongStep = 1;  // +1 forth, -1 back
};

}  // namespace Halvex
