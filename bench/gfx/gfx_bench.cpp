// What does drawing through the kit cost against SDL3 called directly, per
// frame on the software renderer? Three cases: one image drawn 10,000 times to
// the same screen (the draw cache), 1,000 characters of text, and 1,000 filled
// rounded rectangles. Times are this thread's processor time (the software
// renderer rasterises on the calling thread at present), best of several
// interleaved windows.
// Run: bench_gfx [frames per window, default 20] [rounds, default 5]
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/embedded_font.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/gfx.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "thread_clock.h"

namespace {

using namespace Halvex;

// The screen is 640 x 480; imageSpot and rectSpot keep every shape fully on it by taking positions
// modulo the screen size less the shape's size.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kImageDraws = 10000, kCharacters = 1000, kRoundedRects = 1000;

// One scene holds the resources for both sides of all three comparisons. setUp builds it once.
// glyphSource and glyphAdvance are indexed by character code, and only codes 33 to 126 and the
// space are filled in.
struct Scene {
  SDL_Renderer* renderer = nullptr;
  Image* image = nullptr;
  SDL_Texture* directImage = nullptr;  // the same pixels, made with SDL alone
  Font* font = nullptr;
  SDL_Texture* directStrip = nullptr;
  SDL_FRect glyphSource[128] = {};
  float glyphAdvance[128] = {};
  std::string text;
  GFX* gfx = nullptr;
};

// ---- the three frames, through the kit and directly ------------------------

SDL_FRect imageSpot(int i) {
  // Spread the draws over the screen: for i 20 this gives x 740 % 608 = 132 and y 1060 % 448 =
  // 164.
  return SDL_FRect{static_cast<float>((i * 37) % (kWidth - 32)),
                   static_cast<float>((i * 53) % (kHeight - 32)), 32.0f, 32.0f};
}

void kitImages(Scene& s) {
  for (int i = 0; i < kImageDraws; ++i) {
    const SDL_FRect to = imageSpot(i);
    s.image->render(0, nullptr, &to);
  }
}
void directImages(Scene& s) {
  for (int i = 0; i < kImageDraws; ++i) {
    const SDL_FRect to = imageSpot(i);
    // This is the SDL-only counterpart: a texture made in setUp from the same 32 x 32 pixels and
    // set to blend, drawn to the same spots.
    SDL_RenderTexture(s.renderer, s.directImage, nullptr, &to);
  }
}

void kitText(Scene& s) {
  // The kit lays out the whole string in one call; directText repeats that layout by hand from the
  // strip's measured cells.
  s.font->drawText(s.text, false, 0);
}
void directText(Scene& s) {
  float x = 0.0f;
  for (unsigned char c : s.text) {
    // Codes outside 33..126 have no cell in the strip, so they only move the pen by the space's
    // advance. The benchmark text holds no such characters.
    if (c < 33 || c > 126) {
      x += s.glyphAdvance[' '];
      continue;
    }
    const SDL_FRect& from = s.glyphSource[c];
    // Each glyph is drawn at its cell's own size along the top row.
    const SDL_FRect to{x, 0.0f, from.w, from.h};
    SDL_RenderTexture(s.renderer, s.directStrip, &from, &to);
    x += s.glyphAdvance[c];
  }
}

SDL_FRect rectSpot(int i) {
  // These are 40 x 30 rectangles, placed with x modulo 600 and y modulo 450.
  return SDL_FRect{static_cast<float>((i * 29) % (kWidth - 40)),
                   static_cast<float>((i * 31) % (kHeight - 30)), 40.0f, 30.0f};
}

void kitRoundedRects(Scene& s) {
  for (int i = 0; i < kRoundedRects; ++i) {
    const SDL_FRect r = rectSpot(i);
    s.gfx->drawFilledRoundedRect(r.x, r.y, r.x + r.w, r.y + r.h, 6.0f, 40, 90, 200, 255);
  }
}
// The same spans, written against SDL alone: midpoint circle corners joined
// by horizontal lines, and the middle as one rectangle.
void directRoundedRects(Scene& s) {
  // The blend mode and colour are set once for all 1,000 rectangles, because this loop draws only
  // lines and one fill.
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(s.renderer, 40, 90, 200, 255);
  for (int i = 0; i < kRoundedRects; ++i) {
    const SDL_FRect r = rectSpot(i);
    const int x1 = static_cast<int>(r.x), y1 = static_cast<int>(r.y);
    const int x2 = x1 + static_cast<int>(r.w), y2 = y1 + static_cast<int>(r.h);
    const int rad = 6, cx0 = x1 + rad, cy0 = y1 + rad;
    // cx0 and cy0 are the top-left corner's centre, and dx and dy are the distances to the other
    // corners' centres. For 40 x 30 with radius 6, dx is 27 and dy is 17, so the right edge lands
    // at x1 + 6 + 27 + 6 = x2 - 1.
    const int dx = x2 - x1 - 2 * rad - 1, dy = y2 - y1 - 2 * rad - 1;
    // This is the midpoint circle state. error is the decision value, east and southEast are its
    // increments for a step right or diagonally, and lastX and lastY stop a row being drawn twice.
    int cx = 0, cy = rad, error = 1 - rad, east = 3, southEast = 5 - 2 * rad, lastX = -1,
        lastY = -1;
    do {
      // Each new cy gives one span across the top corners and one across the bottom corners, each
      // widened by dx.
      if (cy != lastY) {
        SDL_RenderLine(s.renderer, cx0 - cx, cy0 + cy + dy, cx0 + cx + dx, cy0 + cy + dy);
        SDL_RenderLine(s.renderer, cx0 - cx, cy0 - cy, cx0 + cx + dx, cy0 - cy);
        lastY = cy;
      }
      // This is the other octant, with rows at offset cx and half-width cy. It is skipped when cx
      // equals cy, since the first octant already drew that row. At cx 0 only the row through the
      // top centres is drawn, because row cy0 + dy lies inside the middle rectangle.
      if (cx != lastX && cx != cy) {
        if (cx > 0) {
          SDL_RenderLine(s.renderer, cx0 - cy, cy0 - cx, cx0 + cy + dx, cy0 - cx);
          SDL_RenderLine(s.renderer, cx0 - cy, cy0 + cx + dy, cx0 + cy + dx, cy0 + cx + dy);
        } else {
          SDL_RenderLine(s.renderer, cx0 - cy, cy0, cx0 + cy + dx, cy0);
        }
        lastX = cx;
      }
      // For radius 6 the points run (0,6), (1,6), (2,6), (3,5), (4,4), and the loop ends once cx
      // passes cy.
      if (error < 0) {
        error += east;
        east += 2;
        southEast += 2;
      } else {
        error += southEast;
        east += 2;
        southEast += 4;
        --cy;
      }
      ++cx;
    } while (cx <= cy);
    // The middle rectangle fills the rows strictly between the corner centres: for a 30-high
    // rectangle, rows y1 + 7 through y1 + 23, which is 17 rows.
    const SDL_FRect middle{static_cast<float>(x1), static_cast<float>(y1 + rad + 1),
                           static_cast<float>(x2 - x1),
                           static_cast<float>(y2 - rad - (y1 + rad + 1))};
    SDL_RenderFillRect(s.renderer, &middle);
  }
}

// ---- measuring -------------------------------------------------------------

// Seconds of processor time per frame over a window of frames, each cleared,
// drawn and presented.
template <typename Frame>
double secondsPerFrame(Scene& s, Frame frame, int frames) {
  const double start = threadSeconds();
  for (int f = 0; f < frames; ++f) {
    // Clearing every frame keeps each frame's work the same, so dividing by the frame count gives
    // a fair per-frame time.
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    frame(s);
    SDL_RenderPresent(s.renderer);
  }
  return (threadSeconds() - start) / frames;
}

template <typename Kit, typename Direct>
void compare(const char* what, Scene& s, Kit kit, Direct direct, int frames, int rounds) {
  double bestKit = 1e9, bestDirect = 1e9;
  // The kit and SDL windows alternate within each round, so a slow spell is likely to fall on
  // both. Only the fastest window of each is kept.
  for (int round = 0; round < rounds; ++round) {
    const double k = secondsPerFrame(s, kit, frames);
    const double d = secondsPerFrame(s, direct, frames);
    if (k < bestKit) bestKit = k;
    if (d < bestDirect) bestDirect = d;
  }
  // A ratio above 1 means the kit's frame took longer than the SDL-only frame.
  std::printf("%-34s kit %8.3f ms   SDL %8.3f ms   ratio %.3f\n", what, bestKit * 1e3,
              bestDirect * 1e3, bestKit / bestDirect);
}

bool setUp(Scene& s) {
  Main* main = Main::Instance();
  Screen* screen = main->getConfigMgr()->get(0);
  screen->setSize(kWidth, kHeight);
  screen->setPresentation(SP_DISABLED, kWidth, kHeight);
  screen->setRenderDriver(1);
  if (!screen->open()) return false;
  s.renderer = screen->getRenderer();
  s.gfx = main->getGFX();

  ImageMgr* images = main->getImageMgr();
  SDL_Surface* pixels = SDL_CreateSurface(32, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillSurfaceRect(pixels, nullptr, SDL_MapSurfaceRGBA(pixels, 200, 120, 40, 255));
  const int imageId = images->create("sprite", 10);
  s.image = images->get(imageId);
  s.image->attachSurface(pixels, false);
  s.directImage = SDL_CreateTextureFromSurface(s.renderer, pixels);
  SDL_SetTextureBlendMode(s.directImage, SDL_BLENDMODE_BLEND);
  SDL_DestroySurface(pixels);

  const EmbeddedBytes png = embeddedGuiFontPng();
  const int stripId = images->loadFromMemory(png.data, png.size, "strip");
  FontMgr* fonts = main->getFontMgr();
  s.font = fonts->get(fonts->create("gui", 10));
  if (stripId < 0 || s.font->loadFromImage(stripId, 0) != 0) return false;
  // The direct side measures the same strip by its transparent columns and
  // draws the same cells: from the middle of the gap before a glyph to the
  // middle of the gap after it.
  SDL_Surface* strip =
      SDL_ConvertSurface(images->get(stripId)->getSurface(), SDL_PIXELFORMAT_ARGB8888);
  s.directStrip = SDL_CreateTextureFromSurface(s.renderer, strip);
  // A column counts as transparent only if every row has alpha zero there. This relies on the
  // ARGB8888 conversion above, which puts alpha in the top byte.
  auto transparent = [&](int column) {
    for (int y = 0; y < strip->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(strip->pixels) +
                                                        y * strip->pitch);
      if (row[column] >> 24) return false;
    }
    return true;
  };
  // The scan finds 95 gaps, from gap 0 before '!' up to gap 94 after '~'. gapStart is a gap's
  // first transparent column and gapEnd its first opaque column after it. A gap that runs past the
  // right edge records strip->w.
  int gapStart[96] = {}, gapEnd[96] = {};
  int x = 0;
  for (int gap = 0; gap <= 94; ++gap) {
    while (x < strip->w && !transparent(x)) ++x;
    gapStart[gap] = x;
    while (x < strip->w && transparent(x)) ++x;
    gapEnd[gap] = x;
  }
  for (int k = 0; k < 94; ++k) {
    // If gap k covers columns 10..13 (start 10, end 14) and gap k+1 starts at 20 and ends at 22,
    // the cell spans columns 12 to 21. The advance is 20 - 14 + 1 = 7: the glyph's opaque width
    // plus one.
    const int left = (gapStart[k] + gapEnd[k]) / 2, right = (gapStart[k + 1] + gapEnd[k + 1]) / 2;
    s.glyphSource[33 + k] =
        SDL_FRect{static_cast<float>(left), 0.0f, static_cast<float>(right - left),
                  static_cast<float>(strip->h)};
    s.glyphAdvance[33 + k] = static_cast<float>(gapStart[k + 1] - gapEnd[k] + 1);
  }
  // The space has no cell of its own, so it advances by the width of 'R'.
  s.glyphAdvance[' '] = s.glyphAdvance['R'];
  SDL_DestroySurface(strip);
  // Stepping by 7 modulo 94, which share no factor, cycles through all 94 printable characters
  // every 94 positions.
  for (int i = 0; i < kCharacters; ++i) s.text += static_cast<char>(33 + (i * 7) % 94);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // With the last argument 0, settings already in the environment are kept.
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  Scene scene;
  if (!setUp(scene)) {
    std::fprintf(stderr, "bench_gfx: no software screen (%s)\n", SDL_GetError());
    return 1;
  }
  std::printf("Per frame on the software renderer, %dx%d, best of %d windows of %d frames:\n",
              kWidth, kHeight, rounds, frames);
  // All three comparisons share the one scene, and each prints one line.
  compare("image drawn 10,000 times", scene, kitImages, directImages, frames, rounds);
  compare("1,000 characters of text", scene, kitText, directText, frames, rounds);
  compare("1,000 filled rounded rectangles", scene, kitRoundedRects, directRoundedRects, frames,
          rounds);
  // These two textures were made with SDL alone, outside the kit's image manager, so they are
  // destroyed here by hand.
  SDL_DestroyTexture(scene.directImage);
  SDL_DestroyTexture(scene.directStrip);
  Main::Instance()->getFontMgr()->close(0);
  Main::Instance()->getImageMgr()->close(0);
  Main::Terminate();
  return 0;
}
