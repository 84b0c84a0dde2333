#pragma once
// Result codes (GLR_: game loop result) of the GameLoop.
namespace Halvex {

enum GameLoopCode : int {
  GLR_OK = 0,
  GLR_NOT_STARTED = -1,  // run: the loop could not start (no kit, or its screen does not open)
};

}  // namespace Halvex
