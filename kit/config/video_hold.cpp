/*
 * Takes SDL's video subsystem reference at most once per hold and gives it back once, dropping
 * platform cursors before video stops.
 */
#include "config/video_hold.h"

#include <SDL3/SDL_init.h>

#include "gfx/screen_textures.h"

namespace Halvex {

VideoHold::~VideoHold() {
  release();
}

bool VideoHold::acquire() {
  if (held_) return true;
  held_ = SDL_InitSubSystem(SDL_INIT_VIDEO);
  return held_;
}

void VideoHold::release() {
  if (!held_) return;
  releasePlatformCursors();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  held_ = false;
}

}  // namespace Halvex
