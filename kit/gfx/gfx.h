#pragma once
// GFX: geometric primitives (points, lines, rectangles, rounded rectangles and
// arcs) in one colour with alpha, drawn onto a screen with its renderer or
// onto an image, into its surface and into each of its textures alike.
#include <cstdint>

#include "core/base.h"

namespace Halvex {

// Every drawing operation takes float coordinates, a colour with alpha and a
// target: 0 (the default screen), a screen id or an image id. The result is
// false, with nothing drawn, for a target of another kind, a screen or image
// that is not registered, or a screen without a renderer; for a coordinate or
// radius that is not finite; for an image whose surface packs pixels smaller
// than a byte (1-, 2- and 4-bit formats, with a warning), as drawing would
// reach its textures but not its surface. It is also false when the screen of
// one of an image's textures is gone (the later textures are then skipped).
// Alpha below 255 blends on renderers; surfaces get the colour as is.
// Arcs and rounded corners take radii up to 2^31 (after the limits below);
// whatever the radius, drawing costs what the target's visible pixels cost.
//
// Threads: every call belongs to the thread that renders (the main thread).
class GFX final : public Base {
 public:
  GFX();
  ~GFX();

  // Prints the interface's (empty) report. True.
  bool info(int id) override;

  bool drawPoint(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int target = 0);
  // Both end points included; on a surface the end points are rounded and kept
  // inside the clip rectangle.
  bool drawLine(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                int target = 0);
  bool drawHLine(float x1, float x2, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                 int target = 0);
  // Outline. A renderer draws the rectangle x1..x2 - 1, y1..y2 - 1; a surface
  // draws its four sides from corner to corner, both included. Equal corners
  // draw a point, an equal x or y a line.
  bool drawRect(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                int target = 0);
  // Fills x1..x2 - 1, y1..y2 - 1 (corners rounded on a surface).
  bool drawFilledRect(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                      uint8_t a, int target = 0);
  // Outline with corners of `radius` (limited to half the width and height),
  // covering x1..x2 - 1, y1..y2 - 1; a radius of 1 or less draws drawRect.
  bool drawRoundedRect(float x1, float y1, float x2, float y2, float radius, uint8_t r, uint8_t g,
                       uint8_t b, uint8_t a, int target = 0);
  // Filled, with corners of `radius`; a radius of 1 or less draws drawFilledRect.
  bool drawFilledRoundedRect(float x1, float y1, float x2, float y2, float radius, uint8_t r,
                             uint8_t g, uint8_t b, uint8_t a, int target = 0);
  // Arc about (x, y) from `start` to `end` degrees, clockwise on screen from the
  // positive x axis. A radius of 0 draws the point; a negative one, or one
  // above 2^31, nothing (false).
  bool drawArc(float x, float y, float radius, float start, float end, uint8_t r, uint8_t g,
               uint8_t b, uint8_t a, int target = 0);

  class PIMPL;

 private:
  PIMPL* pimpl;
};

}  // namespace Halvex
