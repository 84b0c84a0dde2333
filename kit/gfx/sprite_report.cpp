// The sprite's report: positions, sheet, animation state and the animation
// records, with their frame durations on request.
#include <cstdio>

#include "core/report.h"
#include "gfx/sprite.h"
#include "gfx/sprite_pimpl.h"
#include "log/log.h"

namespace Halvex {

namespace {

const char* typeName(uint8_t type) {
  switch (type) {
    case SAT_LOOP:
      return "Loop";
    case SAT_PINGPONG:
      return "Ping-Pong";
    case SAT_ONESHOT:
      return "One Shot";
    default:
      return "Unknown";
  }
}

const char* stateName(uint16_t word) {
  // Only the high byte selects the name, so 0x4003 reads Up with low-state 3; 0xC000 is its own
  // code, not Up and Normal together.
  switch (word & 0xFF00) {
    case SSC_NORMAL:
      return "Normal";
    case SSC_UP:
      return "Up";
    case SSC_DOWN:
      return "Down";
    case SSC_LEFT:
      return "Left";
    case SSC_RIGHT:
      return "Right";
    case SSC_UP_LEFT:
      return "Up-Left";
    case SSC_UP_RIGHT:
      return "Up-Right";
    case SSC_DOWN_LEFT:
      return "Down-Left";
    case SSC_DOWN_RIGHT:
      return "Down-Right";
    default:
      return "Unknown";
  }
}

// "  F<n> <d>ms, " for every frame of the animation.
String durationsText(const SpriteAnimation& a) {
  String text = "  ";
  char item[32];
  // Covers firstFrame through lastFrame only; each item is cut to the 32-byte buffer.
  for (int frame = a.firstFrame; frame <= a.lastFrame; ++frame) {
    std::snprintf(item, sizeof item, "F%d %dms, ", frame, a.durations[frame]);
    text += item;
  }
  return text;
}

}  // namespace

bool Sprite::info(int flags) {
  PIMPL& p = *impl();
  char state[48], image[32];
  kitMsg(LL_INFO, "\n");
  // The id in hex with a 0x prefix, padded to six characters.
  kitMsg(LL_INFO, "- Sprite id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent;
  // A version of 10 prints 1.0.
  kitMsg(LL_INFO, "Version '%.1f' - %s\n", p.version / 10.0, stateText(p, state, sizeof state));
  kitMsg(LL_INFO, "Logic (%.1f,%.1f) and graphic (%.1f,%.1f) positions - Interpolation '%s'\n",
         p.logicX, p.logicY, p.graphicX, p.graphicY, p.interpolation == 1 ? "Yes" : "No");
  kitMsg(LL_INFO, "%s - Frame size %dx%d - Animation is '%s' - Speed '%.1f'\n",
         imageText(p, image, sizeof image), p.frameWidth, p.frameHeight,
         p.animationEnabled == 1 ? "enabled" : "paused", p.speed);
  kitMsg(LL_INFO, "Number of animations %d - Current animation %d - Current frame %d\n",
         p.animationCount, p.currentIndex(), p.currentFrame);
  IndentScope animations;
  // Below RS_STANDALONE the records are listed only when flags is 1; stand-alone and parent
  // sprites always list them.
  if (p.state < RS_STANDALONE && flags != 1) return true;
  // animationCount bounds the loop, so a sheet set with count 0 lists no records.
  for (int i = 0; i < p.animationCount; ++i) {
    const SpriteAnimation& a = p.animations[i];
    kitMsg(LL_INFO,
           "Animation '%d': Type '%s' - State '%s' with low-state %d - HotSpot (%d,%d) - Frames %d "
           "(%d to %d)\n",
           i, typeName(a.type), stateName(a.state), a.state & 0xFF, a.hotX, a.hotY, a.frames,
           a.firstFrame, a.lastFrame);
    // Flags 1 adds a line of frame durations under each record.
    if (flags == 1) {
      IndentScope durations;
      kitMsg(LL_INFO, "%s\n", durationsText(a).c_str());
    }
  }
  return true;
}

}  // namespace Halvex
