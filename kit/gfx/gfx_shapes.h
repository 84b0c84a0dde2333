#pragma once
// The composed primitives, written once for both painters: rectangles with
// their degenerate cases, rounded rectangles and arcs from the midpoint circle
// walk with octant switching.
#include <cmath>
#include <utility>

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

// The midpoint circle walk shared by arcs and filled rounded rectangles:
// calls step(cx, cy) from cx = 0 while cx <= cy, starting at cy = r.
template <typename Step>
void midpointWalk(float r, Step&& step) {
  float cx = 0.0f;
  float cy = r;
  float error = 1.0f - r;
  float east = 3.0f;
  float southEast = 5.0f - 2.0f * r;
  do {
    step(cx, cy);
    if (error < 0.0f) {
      error += east;
      east += 2.0f;
      southEast += 2.0f;
    } else {
      error += southEast;
      east += 2.0f;
      southEast += 4.0f;
      cy -= 1.0f;
    }
    cx += 1.0f;
  } while (cx <= cy);
}

// Where, in cx of the circle walk, an angle inside its octant switches that
// octant on or off.
inline int octantStop(int octant, float angle, float r) {
  const double radians = angle * M_PI / 180.0;
  double along = 0.0;
  if (octant == 0 || octant == 3) along = std::sin(radians);
  if (octant == 1 || octant == 6) along = std::cos(radians);
  if (octant == 2 || octant == 5) along = -std::cos(radians);
  if (octant == 4 || octant == 7) along = -std::sin(radians);
  return static_cast<int>(along * r);
}

// Octant k covers the angles 45k to 45k + 45, clockwise from the positive x
// axis towards the positive y axis (downwards on screen).
template <typename Painter>
void arc(Painter& p, float x, float y, float r, float start, float end) {
  if (r == 0.0f) {
    p.point(x, y);
    return;
  }
  start = std::fmod(start, 360.0f);
  end = std::fmod(end, 360.0f);
  if (start < 0.0f) start += 360.0f;
  if (end < 0.0f) end += 360.0f;
  const int startOctant = static_cast<int>(start / 45.0f) % 8;
  const int endOctant = static_cast<int>(end / 45.0f) % 8;

  const int startStop = octantStop(startOctant, start, r);
  const int endStop = octantStop(endOctant, end, r);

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

  midpointWalk(r, [&](float cx, float cy) {
    if (cx > 0.0f) {
      if (on & 0x04) p.point(x - cx, y + cy);
      if (on & 0x02) p.point(x + cx, y + cy);
      if (on & 0x20) p.point(x - cx, y - cy);
      if (on & 0x40) p.point(x + cx, y - cy);
      if (cx != cy) {
        if (on & 0x08) p.point(x - cy, y + cx);
        if (on & 0x01) p.point(x + cy, y + cx);
        if (on & 0x10) p.point(x - cy, y - cx);
        if (on & 0x80) p.point(x + cy, y - cx);
      }
    } else {
      // On the axes each point once, when either octant beside it is on.
      if (on & 0x60) p.point(x, y - cy);
      if (on & 0x06) p.point(x, y + cy);
      if (on & 0x18) p.point(x - cy, y);
      if (on & 0x81) p.point(x + cy, y);
    }
    const int step = static_cast<int>(cx);
    if (step == startStop) on ^= 1u << startOctant;
    if (step == endStop) on ^= 1u << endOctant;
  });
}

template <typename Painter>
void roundedRect(Painter& p, float x1, float y1, float x2, float y2, float r) {
  if (r <= 1.0f) {
    outlineRect(p, x1, y1, x2, y2);
    return;
  }
  if (degenerateRect(p, x1, y1, x2, y2)) return;
  orderCorners(x1, y1, x2, y2);
  r = std::fmin(r, (x2 - x1) / 2.0f);
  r = std::fmin(r, (y2 - y1) / 2.0f);
  const float left = x1 + r, right = x2 - r - 1.0f;
  const float top = y1 + r, bottom = y2 - r - 1.0f;
  arc(p, left, top, r, 180.0f, 270.0f);
  arc(p, right, top, r, 270.0f, 360.0f);
  arc(p, left, bottom, r, 90.0f, 180.0f);
  arc(p, right, bottom, r, 0.0f, 90.0f);
  if (left <= right) {
    p.line(left, y1, right, y1);
    p.line(left, y2 - 1.0f, right, y2 - 1.0f);
  }
  if (top <= bottom) {
    p.line(x1, top, x1, bottom);
    p.line(x2 - 1.0f, top, x2 - 1.0f, bottom);
  }
}

template <typename Painter>
void filledRoundedRect(Painter& p, float x1, float y1, float x2, float y2, float r) {
  if (r <= 1.0f) {
    filledRect(p, x1, y1, x2, y2);
    return;
  }
  if (degenerateRect(p, x1, y1, x2, y2)) return;
  orderCorners(x1, y1, x2, y2);
  const float width = x2 - x1 + 1.0f, height = y2 - y1 + 1.0f;
  if (2.0f * r > width) r = width / 2.0f;
  if (2.0f * r > height) r = height / 2.0f;
  const float cx0 = x1 + r, cy0 = y1 + r;
  const float dx = x2 - x1 - 2.0f * r - 1.0f;
  const float dy = y2 - y1 - 2.0f * r - 1.0f;

  bool first = true;
  float lastX = 0.0f, lastY = 0.0f;
  midpointWalk(r, [&](float cx, float cy) {
    if (first || cy != lastY) {
      if (cy > 0.0f) {
        p.line(cx0 - cx, cy0 + cy + dy, cx0 + cx + dx, cy0 + cy + dy);
        p.line(cx0 - cx, cy0 - cy, cx0 + cx + dx, cy0 - cy);
      } else {
        p.line(cx0 - cx, cy0, cx0 + cx + dx, cy0);
      }
      lastY = cy;
    }
    if (first || cx != lastX) {
      if (cx != cy) {
        if (cx > 0.0f) {
          p.line(cx0 - cy, cy0 - cx, cx0 + cy + dx, cy0 - cx);
          p.line(cx0 - cy, cy0 + cx + dy, cx0 + cy + dx, cy0 + cx + dy);
        } else {
          p.line(cx0 - cy, cy0, cx0 + cy + dx, cy0);
        }
      }
      lastX = cx;
    }
    first = false;
  });
  if (dx > 0.0f && dy > 0.0f) filledRect(p, x1, y1 + r + 1.0f, x2, y2 - r);
}

}  // namespace Halvex::detail
