#pragma once
// A transient progress figure for the long steps of the benchmark. It goes to
// standard error only when that is a terminal, so standard output and the log
// never see it, and it is erased before the program's own text continues.
#include <cstdint>
#include <cstdio>

namespace Skelvar2 {

class Progress {
 public:
  // Writes to `out`; with null it shows nothing.
  explicit Progress(std::FILE* out) : out_(out) {}
  // Standard error when it is a terminal, otherwise a silent Progress.
  static Progress forTerminal();

  // Shows done / total as "[ 42%]" where the cursor stands and moves the cursor
  // back, so the next figure overwrites it. Writes only when the figure changed.
  void show(uint64_t done, uint64_t total);
  // Blanks the figure and leaves the cursor where the figure started.
  void clear();

 private:
  std::FILE* out_;
  int shown_ = -1;  // percentage on screen, -1 for none
};

}  // namespace Skelvar2
