#pragma once
// The composed primitives, written once for both painters: rectangles with
// their degenerate cases, rounded rectangles and arcs from the midpoint circle
// walk with octant switching.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "gfx/gfx_painters.h"

namespace Halvex::detail {

// Equal corners draw a point, an equal x or y a line along that edge; true
// when the rectangle was one of these.
template <typename Painter>
bool degenerateRect(Painter& p, float x1, float y1, float x2, float y2) {
  if (x1 == x2 && y1 == y2) {
    p.point(x1, y1);
  } else if (x1 == x2) {
    p.line(x1, y1, x1, y2);
  } else if (y1 == y2) {
    p.line(x1, y1, x2, y1);
  } else {
    return false;
  }
  return true;
}

inline void orderCorners(float& x1, float& y1, float& x2, float& y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
}

template <typename Painter>
void outlineRect(Painter& p, float x1, float y1, float x2, float y2) {
  if (degenerateRect(p, x1, y1, x2, y2)) return;
  orderCorners(x1, y1, x2, y2);
  p.rect(x1, y1, x2, y2);
}

template <typename Painter>
void filledRect(Painter& p, float x1, float y1, float x2, float y2) {
  if (degenerateRect(p, x1, y1, x2, y2)) return;
  orderCorners(x1, y1, x2, y2);
  p.fillRect(x1, y1, x2, y2);
}

// The largest radius the circle walk takes: up to it every counter and every
// error term of the walk is a whole number or an exact fraction in a long
// double, so the walk ends and a jump lands where the step-by-step walk would.
constexpr float kMaxWalkRadius = 2147483648.0f;  // 2^31
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the circle walk needs 64-bit long double mantissas");

inline bool walkableRadius(float r) {
  return r >= 0.0f && r <= kMaxWalkRadius;
}

// The midpoint circle walk shared by arcs and filled rounded rectangles: from
// cx = 0 while cx <= cy, starting at cy = r, the error starting at 1 - r with
// the increments 3 and 5 - 2r. Its state at any step is known in closed form
// (the error before step cx is (cx + 1)^2 + cy^2 - cy - r^2), so a walk can
// start at any step: drawing visits only the steps whose pixels can show,
// whatever the radius.
class CircleWalk {
 public:
  explicit CircleWalk(float r) : r_(r), rr_(r_ * r_) {
    // cx <= cyAt(cx) holds up to the last step and never after it; the last
    // step lies near r / sqrt(2).
    int64_t last = static_cast<int64_t>(r_ * 0.70710678118654752440L);
    while (last > 0 && !walks(last)) --last;
    while (walks(last + 1)) ++last;
    last_ = last;
  }

  int64_t last() const { return last_; }

  // cy at step cx: r at step 0, then the largest r - k (k whole, cy >= 1) with
  // cx^2 + cy^2 - cy < r^2; -1 past the walk's end.
  long double cyAt(int64_t cx) const {
    if (cx <= 0) return r_;
    const long double c = static_cast<long double>(cx);
    const long double room = rr_ - c * c;
    const long double maxK = std::floor(r_ - 1.0L);
    if (maxK < 0.0L || room <= 0.0L) return -1.0L;
    long double k = std::floor(r_ - (0.5L + std::sqrt(0.25L + room)));
    k = std::clamp(k, 0.0L, maxK);
    while (k > 0.0L && inside(c, r_ - (k - 1.0L))) k -= 1.0L;
    while (k <= maxK && !inside(c, r_ - k)) k += 1.0L;
    return k <= maxK ? r_ - k : -1.0L;
  }

  // The first step whose cy is at most `value`, and the last step whose cy is
  // at least `value` (cy only falls along the walk); last() + 1 and -1 when
  // there is none.
  int64_t firstAtMost(long double value) const {
    int64_t low = 0, high = last_ + 1;
    while (low < high) {
      const int64_t mid = low + (high - low) / 2;
      if (cyAt(mid) <= value) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return low;
  }
  int64_t lastAtLeast(long double value) const {
    int64_t low = -1, high = last_;
    while (low < high) {
      const int64_t mid = low + (high - low + 1) / 2;
      if (cyAt(mid) >= value) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  }

  // Calls step(cx, cy, cyChanged) for the steps from..to that the walk makes;
  // cyChanged is true at step 0 and wherever cy went down one.
  template <typename Step>
  void run(int64_t from, int64_t to, Step&& step) const {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, last_);
    if (from > to) return;
    int64_t cx = from;
    long double cy = cyAt(cx);
    bool changed = cx == 0 || cy != cyAt(cx - 1);
    const long double next = static_cast<long double>(cx) + 1.0L;
    long double error = next * next + cy * cy - cy - rr_;
    for (;;) {
      step(cx, cy, changed);
      if (cx == to) break;
      const long double along = static_cast<long double>(cx);
      if (error < 0.0L) {
        error += 2.0L * along + 3.0L;
        changed = false;
      } else {
        error += 2.0L * (along - cy) + 5.0L;
        cy -= 1.0L;
        changed = true;
      }
      ++cx;
    }
  }

 private:
  bool inside(long double c, long double v) const { return c * c + v * v - v - rr_ < 0.0L; }
  bool walks(int64_t cx) const { return static_cast<long double>(cx) <= cyAt(cx); }

  long double r_;
  long double rr_;
  int64_t last_ = 0;
};

// The steps of a walk worth visiting: the union of a few ranges, each where
// one family of pixels can show.
class WalkSteps {
 public:
  explicit WalkSteps(const CircleWalk& walk) : walk_(walk) {}

  // Steps cx with lo <= cx <= hi.
  void add(double lo, double hi) {
    const double last = static_cast<double>(walk_.last());
    if (!(lo <= hi) || hi < 0.0 || lo > last) return;
    push(static_cast<int64_t>(std::ceil(std::max(lo, 0.0))),
         static_cast<int64_t>(std::floor(std::min(hi, last))));
  }
  // Steps whose cy lies in lo..hi (nothing to search when every step is in
  // already).
  void addWhereCy(double lo, double hi) {
    if (!(lo <= hi) || coversAll()) return;
    push(walk_.firstAtMost(hi), walk_.lastAtLeast(lo));
  }

  // Calls visit(from, to) for each merged range, in ascending order.
  template <typename Visit>
  void forEach(Visit&& visit) {
    for (int i = 1; i < count_; ++i) {  // at most four: insertion sort
      for (int j = i; j > 0 && ranges_[j].from < ranges_[j - 1].from; --j) {
        std::swap(ranges_[j], ranges_[j - 1]);
      }
    }
    for (int i = 0; i < count_;) {
      Range merged = ranges_[i++];
      while (i < count_ && ranges_[i].from <= merged.to + 1) {
        merged.to = std::max(merged.to, ranges_[i++].to);
      }
      visit(merged.from, merged.to);
    }
  }

 private:
  struct Range {
    int64_t from, to;
  };
  bool coversAll() const {
    for (int i = 0; i < count_; ++i) {
      if (ranges_[i].from == 0 && ranges_[i].to == walk_.last()) return true;
    }
    return false;
  }
  void push(int64_t from, int64_t to) {
    if (from <= to && count_ < kMaxRanges) ranges_[count_++] = {from, to};
  }
  static constexpr int kMaxRanges = 4;

  const CircleWalk& walk_;
  Range ranges_[kMaxRanges]{};
  int count_ = 0;
};

// Shapes place their pixels in double, so that a large radius about a large
// centre still lands on whole pixels; the painters take the float result.
template <typename Painter>
void dot(Painter& p, double x, double y) {
  p.point(static_cast<float>(x), static_cast<float>(y));
}

// A horizontal span of a filled shape, drawn only where the painter shows it.
template <typename Painter>
void span(Painter& p, double x1, double x2, double y) {
  if (p.showsSpan(x1, x2, y)) {
    p.line(static_cast<float>(x1), static_cast<float>(y), static_cast<float>(x2),
           static_cast<float>(y));
  }
}

// Where, in cx of the circle walk, an angle inside its octant switches that
// octant on or off.
inline int64_t octantStop(int octant, float angle, float r) {
  const double radians = angle * M_PI / 180.0;
  double along = 0.0;
  if (octant == 0 || octant == 3) along = std::sin(radians);
  if (octant == 1 || octant == 6) along = std::cos(radians);
  if (octant == 2 || octant == 5) along = -std::cos(radians);
  if (octant == 4 || octant == 7) along = -std::sin(radians);
  return static_cast<int64_t>(along * r);
}

// Octant k covers the angles 45k to 45k + 45, clockwise from the positive x
// axis towards the positive y axis (downwards on screen).
template <typename Painter>
void arc(Painter& p, double x, double y, float r, float start, float end) {
  if (r == 0.0f) {
    dot(p, x, y);
    return;
  }
  start = std::fmod(start, 360.0f);
  end = std::fmod(end, 360.0f);
  if (start < 0.0f) start += 360.0f;
  if (end < 0.0f) end += 360.0f;
  const int startOctant = static_cast<int>(start / 45.0f) % 8;
  const int endOctant = static_cast<int>(end / 45.0f) % 8;

  const int64_t startStop = octantStop(startOctant, start, r);
  const int64_t endStop = octantStop(endOctant, end, r);

  // Octants between the two are drawn whole. The walk runs through even
  // octants clockwise and through odd ones against it, so the start octant is
  // drawn from the walk's beginning up to its stop when odd and from the stop
  // on when even; the end octant the other way round.
  unsigned on = 0;
  if (startOctant == endOctant) {
    // Going round past 0 draws everything but the gap; otherwise only the
    // stretch between the two stop values.
    on = start > end ? 0xffu : 0u;
  } else {
    for (int octant = (startOctant + 1) % 8; octant != endOctant; octant = (octant + 1) % 8) {
      on |= 1u << octant;
    }
    if (startOctant % 2) on |= 1u << startOctant;
    if (endOctant % 2 == 0) on |= 1u << endOctant;
  }

  // Only the steps where one of the eight points can fall inside the painter.
  const CircleWalk walk(r);
  const Bounds b = p.bounds();
  WalkSteps steps(walk);
  steps.add(b.left - x, b.right - x);
  steps.add(x - b.right, x - b.left);
  steps.add(b.top - y, b.bottom - y);
  steps.add(y - b.bottom, y - b.top);
  steps.forEach([&](int64_t from, int64_t to) {
    // Each octant toggles after the step of its stop value.
    unsigned octants = on;
    if (startStop < from) octants ^= 1u << startOctant;
    if (endStop < from) octants ^= 1u << endOctant;
    walk.run(from, to, [&](int64_t step, long double exactCy, bool) {
      const double cx = static_cast<double>(step), cy = static_cast<double>(exactCy);
      if (step == 0) {
        // On the axes each point once, when either octant beside it is on.
        if (octants & 0x60) dot(p, x, y - cy);
        if (octants & 0x06) dot(p, x, y + cy);
        if (octants & 0x18) dot(p, x - cy, y);
        if (octants & 0x81) dot(p, x + cy, y);
      } else if (static_cast<long double>(step) == exactCy) {
        // On the diagonals two octants meet: each point once, when either is on.
        if (octants & 0x03) dot(p, x + cx, y + cy);
        if (octants & 0x0c) dot(p, x - cx, y + cy);
        if (octants & 0x30) dot(p, x - cx, y - cy);
        if (octants & 0xc0) dot(p, x + cx, y - cy);
      } else {
        if (octants & 0x04) dot(p, x - cx, y + cy);
        if (octants & 0x02) dot(p, x + cx, y + cy);
        if (octants & 0x20) dot(p, x - cx, y - cy);
        if (octants & 0x40) dot(p, x + cx, y - cy);
        if (octants & 0x08) dot(p, x - cy, y + cx);
        if (octants & 0x01) dot(p, x + cy, y + cx);
        if (octants & 0x10) dot(p, x - cy, y - cx);
        if (octants & 0x80) dot(p, x + cy, y - cx);
      }
      if (step == startStop) octants ^= 1u << startOctant;
      if (step == endStop) octants ^= 1u << endOctant;
    });
  });
}

// The corner radius of a rounded outline: limited to half the width and
// height. A radius of 1 or less, or a degenerate rectangle, draws no arc.
inline float roundedRadius(float x1, float y1, float x2, float y2, float r) {
  r = std::fmin(r, std::fabs(x2 - x1) / 2.0f);
  return std::fmin(r, std::fabs(y2 - y1) / 2.0f);
}

// The corner radius of a filled rounded rectangle: halved to fit the width,
// then the height, counting both edges (the halves are not rounded).
inline float filledRoundedRadius(float x1, float y1, float x2, float y2, float r) {
  const float width = std::fabs(x2 - x1) + 1.0f, height = std::fabs(y2 - y1) + 1.0f;
  if (2.0f * r > width) r = width / 2.0f;
  if (2.0f * r > height) r = height / 2.0f;
  return r;
}

template <typename Painter>
void roundedRect(Painter& p, float x1, float y1, float x2, float y2, float r) {
  if (r <= 1.0f) {
    outlineRect(p, x1, y1, x2, y2);
    return;
  }
  if (degenerateRect(p, x1, y1, x2, y2)) return;
  orderCorners(x1, y1, x2, y2);
  r = roundedRadius(x1, y1, x2, y2, r);
  const double left = double{x1} + r, right = double{x2} - r - 1.0;
  const double top = double{y1} + r, bottom = double{y2} - r - 1.0;
  arc(p, left, top, r, 180.0f, 270.0f);
  arc(p, right, top, r, 270.0f, 360.0f);
  arc(p, left, bottom, r, 90.0f, 180.0f);
  arc(p, right, bottom, r, 0.0f, 90.0f);
  const auto edge = [&p](double ax, double ay, double bx, double by) {
    p.line(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx),
           static_cast<float>(by));
  };
  if (left <= right) {
    edge(left, y1, right, y1);
    edge(left, y2 - 1.0, right, y2 - 1.0);
  }
  if (top <= bottom) {
    edge(x1, top, x1, bottom);
    edge(x2 - 1.0, top, x2 - 1.0, bottom);
  }
}

// Up to this radius a filled rounded rectangle walks its corners step by step.
constexpr float kStepByStepRadius = 1024.0f;

template <typename Painter>
void filledRoundedRect(Painter& p, float x1, float y1, float x2, float y2, float r,
                       float stepByStepRadius = kStepByStepRadius) {
  if (r <= 1.0f) {
    filledRect(p, x1, y1, x2, y2);
    return;
  }
  if (degenerateRect(p, x1, y1, x2, y2)) return;
  orderCorners(x1, y1, x2, y2);
  r = filledRoundedRadius(x1, y1, x2, y2, r);
  const double cx0 = double{x1} + r, cy0 = double{y1} + r;
  const double dx = double{x2} - x1 - 2.0 * r - 1.0;
  const double dy = double{y2} - y1 - 2.0 * r - 1.0;

  const Bounds b = p.bounds();
  // Rows beyond the target are passed over.
  const auto row = [&](double left, double right, double y) {
    if (y >= b.top && y <= b.bottom) span(p, left, right, y);
  };
  // The spans of one step of the walk; cy is exact at every step.
  const auto stepSpans = [&](double cx, double cy, bool cyChanged) {
    if (cyChanged) {
      if (cy > 0.0) {
        row(cx0 - cx, cx0 + cx + dx, cy0 + cy + dy);
        row(cx0 - cx, cx0 + cx + dx, cy0 - cy);
      } else {
        row(cx0 - cx, cx0 + cx + dx, cy0);
      }
    }
    if (cx != cy) {
      if (cx > 0.0) {
        row(cx0 - cy, cx0 + cy + dx, cy0 - cx);
        row(cx0 - cy, cx0 + cy + dx, cy0 + cx + dy);
      } else {
        row(cx0 - cy, cx0 + cy + dx, cy0);
      }
    }
  };
  const auto middle = [&] {
    if (dx > 0.0 && dy > 0.0) {
      filledRect(p, x1, static_cast<float>(double{y1} + r + 1.0), x2, static_cast<float>(double{y2} - r));
    }
  };

  if (r <= stepByStepRadius) {
    // A small corner: the whole walk costs less than finding where to start, and
    // its counters stay exact in double.
    double cx = 0.0, cy = r, error = 1.0 - r;
    bool cyChanged = true;
    while (cx <= cy) {
      stepSpans(cx, cy, cyChanged);
      if (error < 0.0) {
        error += 2.0 * cx + 3.0;
        cyChanged = false;
      } else {
        error += 2.0 * (cx - cy) + 5.0;
        cy -= 1.0;
        cyChanged = true;
      }
      cx += 1.0;
    }
    middle();
    return;
  }

  // Spans at the rows cy0 - cx and cy0 + cx + dy come at every step, those at
  // cy0 - cy and cy0 + cy + dy where cy changes: only rows inside are visited.
  const CircleWalk walk(r);
  WalkSteps steps(walk);
  steps.add(cy0 - b.bottom, cy0 - b.top);
  steps.add(b.top - cy0 - dy, b.bottom - cy0 - dy);
  steps.addWhereCy(cy0 - b.bottom, cy0 - b.top);
  steps.addWhereCy(b.top - cy0 - dy, b.bottom - cy0 - dy);
  steps.forEach([&](int64_t from, int64_t to) {
    walk.run(from, to, [&](int64_t step, long double exactCy, bool cyChanged) {
      stepSpans(static_cast<double>(step), static_cast<double>(exactCy), cyChanged);
    });
  });
  middle();
}

}  // namespace Halvex::detail
