/*
 * Draws a percentage figure in place on a terminal. show writes the padded figure and backspaces
 * over it, clear blanks it, and shown_ keeps either from writing twice.
 */
#include "progress.h"

#include "platform/system_info.h"

namespace Skelvar2 {

namespace {
// Width of "[100%]"; every figure is padded to it.
constexpr int kWidth = 6;
constexpr char kBack[] = "\b\b\b\b\b\b";
constexpr char kBlank[] = "      ";
static_assert(sizeof(kBack) - 1 == kWidth && sizeof(kBlank) - 1 == kWidth);
}  // namespace

Progress Progress::forTerminal() { return Progress(Halvex::platform::standardErrorIsTerminal() ? stderr : nullptr); }

void Progress::show(uint64_t done, uint64_t total) {
  if (!out_ || total == 0) return;
  // Clamped at 100 once done reaches or passes total; otherwise integer division truncates, so 3
  // of 7 shows 42.
  const int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
  if (percent == shown_) return;
  shown_ = percent;
  std::fprintf(out_, "[%3d%%]%s", percent, kBack);
  std::fflush(out_);
}

void Progress::clear() {
  if (!out_ || shown_ < 0) return;
  shown_ = -1;
  std::fputs(kBlank, out_);
  std::fputs(kBack, out_);
  std::fflush(out_);
}

}  // namespace Skelvar2
