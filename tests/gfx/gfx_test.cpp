// The drawing primitives, pixel by pixel on small targets: into an image's
// surface (the kit's own algorithms) and on a screen through the renderer.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/gfx_shapes.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

constexpr int kWidth = 20, kHeight = 10;
using Mask = std::vector<std::string>;

// '#' where the pixel is opaque red, '.' elsewhere.
Mask maskOf(SDL_Surface* surface) {
  // Builds one string per row, so a mask is indexed as mask[y][x]. Only a pixel that packs to
  // exactly 0xff0000ff counts as '#': red drawn at alpha 128 over black reads as '.'.
  Mask mask;
  for (int y = 0; y < surface->h; ++y) {
    std::string row;
    for (int x = 0; x < surface->w; ++x)
      row += testing::surfacePixel(surface, x, y) == 0xff0000ffu ? '#' : '.';
    mask.push_back(row);
  }
  return mask;
}

// A mask from a list of points.
Mask pointsMask(std::initializer_list<SDL_Point> points) {
  // Starts as kHeight rows of kWidth dots and marks each point at row p.y, column p.x, so every
  // point must lie within the 20 x 10 grid. An empty list gives the all-dot mask that the tests
  // use for "nothing drawn".
  Mask mask(kHeight, std::string(kWidth, '.'));
  for (const SDL_Point& p : points) mask[p.y][p.x] = '#';
  return mask;
}

std::string show(const Mask& mask) {
  // The leading newline makes a failure message print the grid from its own first line, so its
  // columns line up.
  std::string text = "\n";
  for (const std::string& row : mask) text += row + "\n";
  return text;
}

using Draw = std::function<bool(GFX&, int target)>;

// Each case is drawn twice, once on a fresh image and once on the screen (target 0). The surface
// mask is always checked, the screen only when sameOnScreen is set.
struct PrimitiveCase {
  const char* what;
  Draw draw;
  Mask surface;
  // The renderer draws the same pixels; false where SDL's own rasteriser is
  // free to differ (diagonal lines, clipped lines, outlines).
  bool sameOnScreen;
};

std::vector<PrimitiveCase> primitiveCases() {
  // Outline of drawRoundedRect(1, 1, 11, 9, 3): the marks cover columns 1 to 10 and rows 1 to 8,
  // one short of the far corner (11, 9), with three-pixel corners cut.
  const Mask roundedOutline{"....................", "...######...........", "..#......#..........",
                            ".#........#.........", ".#........#.........", ".#........#.........",
                            ".#........#.........", "..#......#..........", "...######...........",
                            "...................."};
  // Fill of drawFilledRoundedRect(1, 1, 10, 8, 3): columns 1 to 9 and rows 1 to 7, so the far
  // column and row stay empty, as in filledRect.
  const Mask roundedFilled{"....................", "....###.............", "..#######...........",
                           ".#########..........", ".#########..........", ".#########..........",
                           "..#######...........", "....###.............", "....................",
                           "...................."};
  // With radius 2 on (0, 0, 11, 9), rows 1 to 7 run the full width 0 to 10: the straight middle
  // between the corner rows is filled as one block.
  const Mask roundedFilledWithMiddle{"..#######...........", "###########.........",
                                     "###########.........", "###########.........",
                                     "###########.........", "###########.........",
                                     "###########.........", "###########.........",
                                     "..#######...........", "...................."};
  const Mask radiusLimited{".....#########......", "..###############...", ".#################..",
                           "###################.", "###################.", "###################.",
                           ".#################..", "..###############...", ".....#########......",
                           "...................."};
  // drawRect(2, 2, 6, 5) on a surface marks both corners, columns 2 to 6 and rows 2 to 5. The same
  // mask is expected from a rounded rect of radius 1.
  const Mask rectOutline{"....................", "....................", "..#####.............",
                         "..#...#.............", "..#...#.............", "..#####.............",
                         "....................", "....................", "....................",
                         "...................."};
  // drawFilledRect(6, 5, 2, 3) with its corners given in reverse fills columns 2 to 5 and rows 3
  // to 4. The same holds for drawFilledRoundedRect(2, 3, 6, 5, 1), so corner order doesn't matter
  // and the far edge is left out.
  const Mask filledRect{"....................", "....................", "....................",
                        "..####..............", "..####..............", "....................",
                        "....................", "....................", "....................",
                        "...................."};
  // The radius-3 circle about (5, 5) without (8, 6). That point is exactly what the arc from 10 to
  // 40 degrees draws, so the arc from 40 round to 10 must give all the others.
  const Mask circle = pointsMask({{5, 2},
                                  {5, 8},
                                  {2, 5},
                                  {8, 5},
                                  {4, 8},
                                  {6, 8},
                                  {4, 2},
                                  {6, 2},
                                  {2, 6},
                                  {2, 4},
                                  {8, 4},
                                  {3, 7},
                                  {7, 7},
                                  {3, 3},
                                  {7, 3}});
  // Angles grow towards +y: 90 degrees lands on (5, 8) below the centre. An arc includes its end
  // angle but not its start; 0 to 90 omits (8, 5). Negative angles wrap: -320 is 40 and -350 is
  // 10, so that case repeats the 40-to-10 circle. The point at (3.6, 4.4) rounds to (4, 4). The
  // clamped line runs from x -4 to 26 but marks only columns 0 to 19, still stepping y from 1 to
  // 6.
  return {
      {"point", [](GFX& g, int t) { return g.drawPoint(3, 4, 255, 0, 0, 255, t); },
       pointsMask({{3, 4}}), true},
      {"point rounded", [](GFX& g, int t) { return g.drawPoint(3.6f, 4.4f, 255, 0, 0, 255, t); },
       pointsMask({{4, 4}}), false},
      {"point outside", [](GFX& g, int t) { return g.drawPoint(25, 4, 255, 0, 0, 255, t); },
       pointsMask({}), true},
      {"shallow line", [](GFX& g, int t) { return g.drawLine(1, 1, 8, 4, 255, 0, 0, 255, t); },
       pointsMask({{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}}), false},
      {"steep line upwards",
       [](GFX& g, int t) { return g.drawLine(2, 8, 4, 1, 255, 0, 0, 255, t); },
       pointsMask({{2, 8}, {2, 7}, {3, 6}, {3, 5}, {3, 4}, {3, 3}, {4, 2}, {4, 1}}), false},
      {"line clamped into the surface",
       [](GFX& g, int t) { return g.drawLine(-4, 1, 26, 6, 255, 0, 0, 255, t); },
       pointsMask({{0, 1},  {1, 1},  {2, 2},  {3, 2},  {4, 2},  {5, 2},  {6, 3},
                   {7, 3},  {8, 3},  {9, 3},  {10, 4}, {11, 4}, {12, 4}, {13, 4},
                   {14, 5}, {15, 5}, {16, 5}, {17, 5}, {18, 6}, {19, 6}}),
       false},
      {"horizontal line", [](GFX& g, int t) { return g.drawHLine(3, 7, 2, 255, 0, 0, 255, t); },
       pointsMask({{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}), true},
      {"rect outline, corners included",
       [](GFX& g, int t) { return g.drawRect(2, 2, 6, 5, 255, 0, 0, 255, t); }, rectOutline, false},
      {"rect with equal x is a line",
       [](GFX& g, int t) { return g.drawRect(5, 2, 5, 4, 255, 0, 0, 255, t); },
       pointsMask({{5, 2}, {5, 3}, {5, 4}}), true},
      {"filled rect", [](GFX& g, int t) { return g.drawFilledRect(6, 5, 2, 3, 255, 0, 0, 255, t); },
       filledRect, true},
      {"filled rect with equal corners is a point",
       [](GFX& g, int t) { return g.drawFilledRect(10, 7, 10, 7, 255, 0, 0, 255, t); },
       pointsMask({{10, 7}}), true},
      {"rounded rect with radius 1 is the outline",
       [](GFX& g, int t) { return g.drawRoundedRect(2, 2, 6, 5, 1, 255, 0, 0, 255, t); },
       rectOutline, false},
      {"rounded rect",
       [](GFX& g, int t) { return g.drawRoundedRect(1, 1, 11, 9, 3, 255, 0, 0, 255, t); },
       roundedOutline, true},
      {"filled rounded rect",
       [](GFX& g, int t) { return g.drawFilledRoundedRect(1, 1, 10, 8, 3, 255, 0, 0, 255, t); },
       roundedFilled, true},
      {"filled rounded rect with a filled middle",
       [](GFX& g, int t) { return g.drawFilledRoundedRect(0, 0, 11, 9, 2, 255, 0, 0, 255, t); },
       roundedFilledWithMiddle, true},
      {"filled rounded rect limits the radius to 10, then 5",
       [](GFX& g, int t) { return g.drawFilledRoundedRect(0, 0, 19, 9, 50, 255, 0, 0, 255, t); },
       radiusLimited, true},
      {"filled rounded rect with radius 1 is the filled rect",
       [](GFX& g, int t) { return g.drawFilledRoundedRect(2, 3, 6, 5, 1, 255, 0, 0, 255, t); },
       filledRect, true},
      {"quarter arc: 90 degrees drawn, 0 degrees not",
       [](GFX& g, int t) { return g.drawArc(5, 5, 3, 0, 90, 255, 0, 0, 255, t); },
       pointsMask({{5, 8}, {6, 8}, {7, 7}, {8, 6}}), true},
      {"arc across 0 degrees",
       [](GFX& g, int t) { return g.drawArc(5, 5, 3, 300, 30, 255, 0, 0, 255, t); },
       pointsMask({{8, 5}, {8, 4}, {8, 6}, {7, 3}}), true},
      {"arc within one octant",
       [](GFX& g, int t) { return g.drawArc(5, 5, 3, 10, 40, 255, 0, 0, 255, t); },
       pointsMask({{8, 6}}), true},
      {"arc round past 0 in one octant: all but the gap",
       [](GFX& g, int t) { return g.drawArc(5, 5, 3, 40, 10, 255, 0, 0, 255, t); }, circle, true},
      {"negative angles wrap",
       [](GFX& g, int t) { return g.drawArc(5, 5, 3, -320, -350, 255, 0, 0, 255, t); }, circle,
       true},
      {"arc of radius 0 is a point",
       [](GFX& g, int t) { return g.drawArc(5, 5, 0, 0, 90, 255, 0, 0, 255, t); },
       pointsMask({{5, 5}}), true},
  };
}

class GfxTest : public ::testing::Test {
 protected:
  // The shared drawing interface. Its last argument picks the target: 0 for the screen, or an
  // image id.
  GFX& gfx() { return *kit.main()->getGFX(); }
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  // A kWidth x kHeight image cleared to opaque black, so that maskOf starts with all dots and
  // shows only what a draw adds.
  int blankImage(const char* name) {
    const int id = images()->create(name, 10);
    images()->get(id)->attachSurface(
        testing::makeRgbaSurface(kWidth, kHeight,
                                 std::vector<uint32_t>(kWidth * kHeight, 0x000000ff)),
        true);
    return id;
  }
  // Reads back the top-left 20 x 10 of the renderer and destroys the read-back surface once it is
  // masked.
  Mask screenMask() {
    const SDL_Rect area{0, 0, kWidth, kHeight};
    SDL_Surface* read = SDL_RenderReadPixels(kit.renderer(), &area);
    Mask mask = maskOf(read);
    SDL_DestroySurface(read);
    return mask;
  }

  // The screen has the size of the blank images, so the screen mask and the surface mask compare
  // line for line against the same expected mask.
  testing::ScreenSession kit{kWidth, kHeight};
};

TEST_F(GfxTest, PrimitivesPixelByPixel) {
  int n = 0;
  for (const PrimitiveCase& c : primitiveCases()) {
    SCOPED_TRACE(c.what);
    // Every case gets its own image; close(0) at the end removes them together.
    const int image = blankImage(("target" + std::to_string(n++)).c_str());
    EXPECT_TRUE(c.draw(gfx(), image));
    const Mask onSurface = maskOf(images()->get(image)->getSurface());
    EXPECT_EQ(onSurface, c.surface) << show(onSurface);
    // The screen is cleared before each case, so marks left by the previous case can't leak into
    // this comparison.
    kit.clearScreen();
    EXPECT_TRUE(c.draw(gfx(), 0));
    if (c.sameOnScreen) {
      const Mask onScreen = screenMask();
      EXPECT_EQ(onScreen, c.surface) << show(onScreen);
    }
  }
  images()->close(0);
}

// On the renderer, the same drawRect(2, 2, 6, 5) stops one short of the far corner, covering
// columns 2 to 5 and rows 2 to 4. The surface version includes columns and rows 6 and 5, which is
// why that case has sameOnScreen false.
TEST_F(GfxTest, RendererRectIsTheOutlineUpToTheFarCorner) {
  ASSERT_TRUE(gfx().drawRect(2, 2, 6, 5, 255, 0, 0, 255, 0));
  const Mask expected{"....................", "....................", "..####..............",
                      "..#..#..............", "..####..............", "....................",
                      "....................", "....................", "....................",
                      "...................."};
  EXPECT_EQ(screenMask(), expected) << show(screenMask());
}

// On the screen, red at alpha 128 is blended over black, leaving red near 128 with green and blue
// 0 and alpha ff. On a surface, the same call stores the RGBA value unblended, as 0xff000080.
TEST_F(GfxTest, AlphaBlendsOnRenderersAndIsWrittenIntoSurfaces) {
  ASSERT_TRUE(gfx().drawPoint(1, 1, 255, 0, 0, 255, 0));
  ASSERT_TRUE(gfx().drawPoint(2, 1, 255, 0, 0, 128, 0));
  EXPECT_EQ(testing::screenPixel(kit.renderer(), 1, 1), 0xff0000ffu);
  const uint32_t blended = testing::screenPixel(kit.renderer(), 2, 1);
  EXPECT_NEAR(static_cast<int>(blended >> 24), 128, 1);
  EXPECT_EQ(blended & 0x00ffffffu, 0x000000ffu);

  const int image = blankImage("surface");
  ASSERT_TRUE(gfx().drawPoint(2, 1, 255, 0, 0, 128, image));
  EXPECT_EQ(testing::surfacePixel(images()->get(image)->getSurface(), 2, 1), 0xff000080u);
  images()->close(0);
}

// After createTexture(0), a draw on the image must update both the surface and the texture.
// Rendering the texture back must match the surface mask, and the renderer must be back on the
// screen as its target.
TEST_F(GfxTest, ImagesGetThePrimitiveInSurfaceAndTextures) {
  const int image = blankImage("canvas");
  images()->get(image)->createTexture(0);
  ASSERT_TRUE(gfx().drawFilledRoundedRect(1, 1, 10, 8, 3, 255, 0, 0, 255, image));
  // The texture now holds what the surface holds.
  kit.clearScreen();
  images()->get(image)->render(0, nullptr, nullptr);
  EXPECT_EQ(screenMask(), maskOf(images()->get(image)->getSurface())) << show(screenMask());
  EXPECT_EQ(SDL_GetRenderTarget(kit.renderer()), nullptr);
  images()->close(0);
}

TEST_F(GfxTest, UnknownTargetsDrawNothing) {
  const int image = blankImage("untouched");
  // None of these ids names an open image or the screen: every draw must return false. Below, a
  // negative radius is refused on a valid image, and the image stays all dots.
  const int targets[] = {0x20000000, 0x04000077, 0x10000999, -1};
  for (int target : targets) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(gfx().drawPoint(1, 1, 255, 0, 0, 255, target));
    EXPECT_FALSE(gfx().drawFilledRoundedRect(0, 0, 9, 9, 3, 255, 0, 0, 255, target));
  }
  EXPECT_FALSE(gfx().drawArc(5, 5, -1, 0, 90, 255, 0, 0, 255, image));
  EXPECT_EQ(maskOf(images()->get(image)->getSurface()), pointsMask({}));
  images()->close(0);
}

// An image of any size cleared to opaque black.
int canvas(ImageMgr* images, const char* name, int width, int height) {
  // Like blankImage but of any size. The pixel count is multiplied in size_t before it sizes the
  // vector.
  const int id = images->create(name, 10);
  images->get(id)->attachSurface(
      testing::makeRgbaSurface(width, height,
                               std::vector<uint32_t>(static_cast<size_t>(width) * height, 0x000000ff)),
      true);
  return id;
}

// The pixels of `big` in the window at (left, top) of `small`'s size.
Mask windowOf(const Mask& big, int left, int top, const Mask& small) {
  // Cuts out small's size from big, starting at (left, top). The window must lie wholly inside
  // big.
  Mask window;
  for (size_t y = 0; y < small.size(); ++y) {
    window.push_back(big[top + y].substr(left, small[y].size()));
  }
  return window;
}

TEST_F(GfxTest, ArcPlotsTheDiagonalPointOfAnOctantThatIsOn) {
  // At 45 degrees the walk's point belongs to octants 0 and 1 at once; an arc
  // from 0 to 45 degrees has only octant 0 on there, and still ends on it.
  const int image = canvas(images(), "diagonal", 48, 40);
  // Radius 3 about (24, 20) over 0 to 45 degrees gives (27, 21) and the diagonal point (26, 22),
  // the end where octants 0 and 1 meet.
  ASSERT_TRUE(gfx().drawArc(24, 20, 3, 0, 45, 255, 0, 0, 255, image));
  const Mask drawn = maskOf(images()->get(image)->getSurface());
  Mask expected(40, std::string(48, '.'));
  expected[21][27] = '#';
  expected[22][26] = '#';
  EXPECT_EQ(drawn, expected) << show(drawn);

  // Both octants on, or only the other one: still the one point.
  for (const auto& [start, end] : {std::pair{0.0f, 90.0f}, std::pair{45.0f, 90.0f}}) {
    SCOPED_TRACE(start);
    const int other = canvas(images(), ("diagonal" + std::to_string(int(start))).c_str(), 48, 40);
    ASSERT_TRUE(gfx().drawArc(24, 20, 3, start, end, 255, 0, 0, 255, other));
    EXPECT_EQ(maskOf(images()->get(other)->getSurface())[22][26], '#');
  }
  images()->close(0);
}

// A shape drawn whole on a large image, and drawn shifted so that only a small
// window of it falls on a small image, must give the same pixels there: the
// walk then starts in the middle and skips what cannot show. (Outlines with
// straight edges are left out, as a surface line clamps into the surface; and
// whole coordinates for the spans, as rounding halves away from 0 is not the
// same on both sides of the surface's edge.)
TEST_F(GfxTest, ShapesCutByTheTargetMatchTheWholeShape) {
  using Shape = std::function<bool(GFX&, float dx, float dy, int target)>;
  const struct {
    const char* what;
    Shape shape;
  } shapes[] = {
      {"arc with partial octants",
       [](GFX& g, float dx, float dy, int t) {
         return g.drawArc(200 + dx, 200 + dy, 150, 30, 300, 255, 0, 0, 255, t);
       }},
      {"circle of a fractional radius",
       [](GFX& g, float dx, float dy, int t) {
         return g.drawArc(200 + dx, 200 + dy, 170.5f, 1, 0, 255, 0, 0, 255, t);
       }},
      {"filled rounded rect",
       [](GFX& g, float dx, float dy, int t) {
         return g.drawFilledRoundedRect(20 + dx, 30 + dy, 390 + dx, 380 + dy, 160, 255, 0, 0, 255,
                                        t);
       }},
  };
  // The top-left corners of 20 x 10 windows into the 400 x 400 drawing, spread over edges,
  // corners, the inside and the empty middle.
  const SDL_Point windows[] = {{190, 20}, {40, 40}, {60, 300}, {300, 80}, {340, 200},
                               {250, 330}, {25, 190}, {98, 71}, {290, 290}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.what);
    const int whole = canvas(images(), "whole", 400, 400);
    ASSERT_TRUE(s.shape(gfx(), 0, 0, whole));
    const Mask wholeMask = maskOf(images()->get(whole)->getSurface());
    for (const SDL_Point& w : windows) {
      SCOPED_TRACE(std::to_string(w.x) + "," + std::to_string(w.y));
      const int part = blankImage("part");
      // Shifting the shape by minus the window's corner puts that window at (0, 0) of the small
      // image, so its pixels should equal windowOf(wholeMask, w.x, w.y).
      ASSERT_TRUE(s.shape(gfx(), -static_cast<float>(w.x), -static_cast<float>(w.y), part));
      const Mask partMask = maskOf(images()->get(part)->getSurface());
      EXPECT_EQ(partMask, windowOf(wholeMask, w.x, w.y, partMask)) << show(partMask);
      images()->close(static_cast<int>(part));
    }
    images()->close(whole);
  }
}

// Small corners are walked step by step, larger ones by the walk that starts
// where the target begins: both must give the same spans.
TEST(GfxShapes, SmallCornersGiveTheSpansOfTheGeneralWalk) {
  // A sink for detail::filledRoundedRect that records spans instead of drawing them. fillRect
  // stores y2 negated so its spans never coincide with a line's in the set. showsSpan always says
  // yes, so the walk skips nothing outside bounds(). Any point call fails the test.
  struct Recorder {
    std::set<std::tuple<float, float, float, float>> spans;
    detail::Bounds area;
    void point(float, float) { ADD_FAILURE() << "no points in a filled shape"; }
    void line(float x1, float y1, float x2, float y2) { spans.emplace(x1, y1, x2, y2); }
    void rect(float, float, float, float) {}
    void fillRect(float x1, float y1, float x2, float y2) { spans.emplace(x1, y1, x2, -y2); }
    bool showsSpan(double, double, double) const { return true; }
    detail::Bounds bounds() const { return area; }
  };
  const struct {
    float x1, y1, x2, y2, r;
    detail::Bounds area;
  } cases[] = {
      {10, 10, 50, 40, 6, {-2, -2, 642, 482}},
      {10, 10, 50, 40, 6.5f, {-2, -2, 642, 482}},
      {0, 0, 19, 9, 50, {-2, -2, 642, 482}},
      {-30, -40, 300, 200, 97.25f, {-2, -2, 102, 82}},      // cut by the target's corner
      {5, -500, 900, 700, 300, {-2, -2, 642, 482}},          // rows above the target
      {100, 100, 2100, 2100, 1000, {-2, 1500, 642, 1700}},  // only a band of rows shows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    // Two recorders get the same area. The only difference between the calls is the last argument,
    // 0.0f for the general one, and the two span sets must be equal and not empty.
    Recorder stepByStep{{}, c.area}, general{{}, c.area};
    detail::filledRoundedRect(stepByStep, c.x1, c.y1, c.x2, c.y2, c.r);
    detail::filledRoundedRect(general, c.x1, c.y1, c.x2, c.y2, c.r, 0.0f);
    EXPECT_FALSE(stepByStep.spans.empty());
    EXPECT_EQ(stepByStep.spans, general.spans);
  }
}

// The walk used to count in float and stopped moving at 2^24: these calls
// never returned. Now each costs what the target shows.
TEST_F(GfxTest, HugeRadiiReturnAndDrawWhatShows) {
  // Centre (-1e9, 5) with radius 1e9 puts the rightmost point at (0, 5). At row 0, dy is 5 and the
  // curve bends in by about 1e9 - sqrt(1e18 - 25), roughly 1.25e-8, so rows 0 to 5 all stay in
  // column 0.
  Mask column(kHeight, std::string(kWidth, '.'));
  for (int y = 0; y <= 5; ++y) column[y][0] = '#';
  // A rounded rect from y 5 to 4e9 with radius 1e9 is flat at its top across the 20 columns. Rows
  // 5 to 9 are filled, and only the top edge shows.
  Mask lowerHalf(kHeight, std::string(kWidth, '.'));
  for (int y = 5; y < kHeight; ++y) lowerHalf[y] = std::string(kWidth, '#');
  Mask topEdge(kHeight, std::string(kWidth, '.'));
  topEdge[5] = std::string(kWidth, '#');
  Mask topAndClampedBottomEdge = topEdge;
  // On the surface, the outline's bottom edge at y 4e9 is a line clamped to the last row, 9. The
  // screen, by contrast, shows only row 5.
  topAndClampedBottomEdge[9] = std::string(kWidth, '#');
  const struct {
    const char* what;
    Draw draw;
    Mask surface;
    Mask screen;
  } cases[] = {
      // The circle's rightmost point is (0, 5), and over ten rows it is a
      // column; the gap from 0 to 1 degree takes the rows below.
      {"arc", [](GFX& g, int t) { return g.drawArc(-1e9f, 5, 1e9f, 1, 0, 255, 0, 0, 255, t); },
       column, column},
      {"arc far away",
       [](GFX& g, int t) { return g.drawArc(3e9f, -2e9f, 1e9f, 1, 0, 255, 0, 0, 255, t); },
       pointsMask({}), pointsMask({})},
      {"filled rounded rect: its flat top at row 5",
       [](GFX& g, int t) {
         return g.drawFilledRoundedRect(-2e9f, 5, 2e9f, 4e9f, 1e9f, 255, 0, 0, 255, t);
       },
       lowerHalf, lowerHalf},
      // On a surface the far bottom edge, a line, is clamped into the surface.
      {"rounded outline: its top edge at row 5",
       [](GFX& g, int t) {
         return g.drawRoundedRect(-2e9f, 5, 2e9f, 4e9f, 1e9f, 255, 0, 0, 255, t);
       },
       topAndClampedBottomEdge, topEdge},
  };
  // Each case must return true on both targets, and the screen mask is always compared here,
  // against its own expectation.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int image = blankImage("huge");
    EXPECT_TRUE(c.draw(gfx(), image));
    const Mask onSurface = maskOf(images()->get(image)->getSurface());
    EXPECT_EQ(onSurface, c.surface) << show(onSurface);
    kit.clearScreen();
    EXPECT_TRUE(c.draw(gfx(), 0));
    const Mask onScreen = screenMask();
    EXPECT_EQ(onScreen, c.screen) << show(onScreen);
    images()->close(image);
  }
}

// NaN, infinity and values above 2^31 in a radius, an angle or a coordinate make every draw return
// false. Neither the image nor the screen may change.
TEST_F(GfxTest, RadiiAndCoordinatesTheWalkCannotTakeAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    Draw draw;
  } cases[] = {
      {"arc of infinite radius",
       [&](GFX& g, int t) { return g.drawArc(5, 5, inf, 0, 90, 255, 0, 0, 255, t); }},
      {"arc of NaN radius",
       [&](GFX& g, int t) { return g.drawArc(5, 5, nan, 0, 90, 255, 0, 0, 255, t); }},
      {"arc above 2^31",
       [&](GFX& g, int t) { return g.drawArc(5, 5, 3e9f, 0, 90, 255, 0, 0, 255, t); }},
      {"arc at a NaN angle",
       [&](GFX& g, int t) { return g.drawArc(5, 5, 3, nan, 90, 255, 0, 0, 255, t); }},
      {"rounded rect reaching infinity",
       [&](GFX& g, int t) { return g.drawRoundedRect(0, 0, inf, 9, 3, 255, 0, 0, 255, t); }},
      {"filled rounded rect with corners above 2^31",
       [&](GFX& g, int t) {
         return g.drawFilledRoundedRect(-1e10f, -1e10f, 1e10f, 1e10f, 5e9f, 255, 0, 0, 255, t);
       }},
      {"line to NaN", [&](GFX& g, int t) { return g.drawLine(0, 0, nan, 5, 255, 0, 0, 255, t); }},
  };
  const int image = blankImage("refusing");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.draw(gfx(), image));
    EXPECT_FALSE(c.draw(gfx(), 0));
  }
  EXPECT_EQ(maskOf(images()->get(image)->getSurface()), pointsMask({}));
  EXPECT_EQ(screenMask(), pointsMask({}));
  images()->close(0);
}

// 1-, 2- and 4-bit surfaces (as such BMPs load) are not drawn on: the surface
// would keep its pixels while the textures got the drawing.
TEST_F(GfxTest, ImagesWithPixelsSmallerThanAByteAreRefused) {
  // One pass for each packed format below a byte per pixel.
  for (SDL_PixelFormat format : {SDL_PIXELFORMAT_INDEX1MSB, SDL_PIXELFORMAT_INDEX2LSB,
                                 SDL_PIXELFORMAT_INDEX4LSB}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const int image = images()->create("packed", 10);
    SDL_Surface* surface = SDL_CreateSurface(kWidth, kHeight, format);
    ASSERT_NE(surface, nullptr);
    SDL_Palette* palette = SDL_CreateSurfacePalette(surface);
    ASSERT_NE(palette, nullptr);
    const SDL_Color black{0, 0, 0, 255};
    // Every palette entry is opaque black, so the surface reads as all dots whatever index a pixel
    // holds.
    for (int i = 0; i < palette->ncolors; ++i) SDL_SetPaletteColors(palette, &black, i, 1);
    SDL_FillSurfaceRect(surface, nullptr, 0);
    images()->get(image)->attachSurface(surface, true);
    // A texture is made first, so the check below covers the texture as well as the surface.
    ASSERT_EQ(images()->get(image)->createTexture(0), 0);

    kit.clear();
    // Both a fill and an arc are refused on the packed image, and a GFX warning naming the image
    // id is logged.
    EXPECT_FALSE(gfx().drawFilledRect(2, 2, 8, 6, 255, 0, 0, 255, image));
    EXPECT_FALSE(gfx().drawArc(5, 5, 3, 1, 0, 255, 0, 0, 255, image));
    EXPECT_TRUE(testing::contains(kit.text(), "[GFX] Warning: couldn't draw on image id"));
    // Neither the surface nor the texture changed.
    kit.clearScreen();
    // The texture is rendered to the screen: no red may show there, and the surface pixel at (3,
    // 3) must still be opaque black.
    images()->get(image)->render(0, nullptr, nullptr);
    EXPECT_EQ(screenMask(), pointsMask({})) << show(screenMask());
    EXPECT_EQ(testing::surfacePixel(images()->get(image)->getSurface(), 3, 3), 0x000000ffu);
    images()->close(image);
  }
}

TEST_F(GfxTest, Report) {
  kit.clear();
  // With nothing to report, info(0) still returns true and prints only the header and "Nothing to
  // display".
  EXPECT_TRUE(gfx().info(0));
  EXPECT_EQ(kit.text(), "\n[GFX Interface] Info:\n|  - Nothing to display\n\n");
}

}  // namespace
}  // namespace Halvex
