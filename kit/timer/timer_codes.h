#pragma once
// Result codes (TMR_: timer result) of the Timer.
namespace Halvex {

enum TimerCode : int {
  TMR_OK = 0,
  TMR_NO_MEMORY = -255,  // benchCreate: the microbenchmark's record cannot be allocated
};

}  // namespace Halvex
