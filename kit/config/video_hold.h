#pragma once
// The configuration manager's reference on SDL's video subsystem. SDL counts
// its subsystem references; the kit takes one at the first window it opens and
// keeps it while the configuration lives, so closing a window never takes
// video down (stopping video between windows made later windows fail on X11,
// and freed every platform cursor). Main thread only.
#include "core/cmem_allocator.h"

namespace Halvex {

class VideoHold : public CMemAllocator {
 public:
  VideoHold() = default;
  ~VideoHold();
  VideoHold(const VideoHold&) = delete;
  VideoHold& operator=(const VideoHold&) = delete;

  // Starts SDL's video subsystem unless this hold has it already. False when
  // SDL refuses (SDL's error text tells why).
  bool acquire();
  // Gives the reference back: cursors first drop their platform cursors,
  // which go with video. Nothing when not held.
  void release();
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace Halvex
