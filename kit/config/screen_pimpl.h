#pragma once
// Screen's private state: its platform handles and its stored settings.
#include <SDL3/SDL.h>

#include "config/screen.h"
#include "config/video_hold.h"

namespace Halvex {

class Screen::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t objectId, const String& objectName) : PIMPL_O(objectId, objectName) {}

  int32_t state = SS_DISABLED;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  String title = "Halvex GDK Application";
  SDL_Surface* surface = nullptr;
  int32_t renderDriver = -1;
  int32_t fullscreenMode = SF_WINDOW;
  int32_t presentation = SP_DISABLED;
  uint8_t vsync = 0;
  int32_t x = SDL_WINDOWPOS_UNDEFINED;
  int32_t y = SDL_WINDOWPOS_UNDEFINED;
  int32_t width = 800;
  int32_t height = 600;
  int32_t logicalWidth = 800;
  int32_t logicalHeight = 600;
  uint32_t renderedFrames = 0;
  RenderCallback renderCallback = nullptr;
  void* callbackData = nullptr;
  // The configuration's reference on SDL video, which outlives the window; a
  // screen made outside a configuration manager holds its own while open.
  VideoHold* video = nullptr;
  VideoHold ownVideo;
};

}  // namespace Halvex
