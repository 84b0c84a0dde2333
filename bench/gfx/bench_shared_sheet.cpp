// What does sharing one sheet save? 1,000 sprites cut from one 512 x 512 sheet,
// once as child images of the sheet and once each with its own copy of it:
// SDL memory held (surfaces and software textures), texture uploads and bytes
// in the first frame, and processor time per frame drawing all 1,000 on the
// software renderer (best of interleaved windows).
// Run: bench_shared_sheet [frames per window, default 10] [rounds, default 5]
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/memory.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "thread_clock.h"

namespace {

using namespace Halvex;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSheetSide = 512, kFrameSide = 32, kSprites = 1000;

struct Side {
  const char* what;
  std::vector<Sprite*> sprites;
  int64_t bytes = 0;        // SDL memory taken beyond the sheet: images, textures
  int uploads = 0;          // textures made by the first frame
  int64_t uploadBytes = 0;  // their pixels
  double best = 1e9;        // seconds per frame
};

int64_t sdlBytes() {
  return memGetCategoryStats(MC_SDL).netBytes;
}

// Frames are drawn with every sprite on its own animation row and place.
void drawFrame(SDL_Renderer* renderer, const Side& side) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  for (Sprite* sprite : side.sprites) sprite->render(0);
  SDL_RenderPresent(renderer);
}

double secondsPerFrame(SDL_Renderer* renderer, const Side& side, int frames) {
  const double start = threadSeconds();
  for (int f = 0; f < frames; ++f) drawFrame(renderer, side);
  return (threadSeconds() - start) / frames;
}

// Makes the side's sprites: each takes `imageFor(i)` as its sheet.
template <typename ImageFor>
bool build(Side& side, SDL_Renderer* renderer, ImageFor imageFor) {
  Main* main = Main::Instance();
  SpriteMgr* sprites = main->getSpriteMgr();
  ImageMgr* images = main->getImageMgr();
  std::vector<SpriteAnimation> rows(kSheetSide / kFrameSide);
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r] = SpriteAnimation{};
    rows[r].state = static_cast<uint16_t>(0x8000 | r);
    rows[r].type = SAT_LOOP;
    rows[r].frames = kSheetSide / kFrameSide;
    rows[r].lastFrame = static_cast<uint8_t>(rows[r].frames - 1);
    for (int f = 0; f < rows[r].frames; ++f) rows[r].durations[f] = 100;
  }
  const int64_t before = sdlBytes();
  for (int i = 0; i < kSprites; ++i) {
    const std::string name = std::string(side.what) + std::to_string(i);
    Sprite* sprite = sprites->get(sprites->create(String(name.c_str()), 10));
    const int image = imageFor(i, name);
    if (!sprite || image < 0 ||
        sprite->setSheet(image, kFrameSide, kFrameSide, rows.data(),
                         static_cast<int>(rows.size())) != 0) {
      return false;
    }
    sprite->selectAnimation(i % static_cast<int>(rows.size()));
    sprite->setPosition(static_cast<float>((i * 37) % (kWidth - kFrameSide)),
                        static_cast<float>((i * 53) % (kHeight - kFrameSide)), 0);
    side.sprites.push_back(sprite);
  }
  drawFrame(renderer, side);
  side.bytes = sdlBytes() - before;
  // Every distinct texture the sprites draw with was made in that frame.
  std::vector<SDL_Texture*> seen;
  for (Sprite* sprite : side.sprites) {
    int counter = 0, screen = 0;
    SDL_Texture* texture = nullptr;
    while (images->get(sprite->getImage())->nextTexture(counter, texture, screen) == 0) {
      bool known = false;
      for (SDL_Texture* t : seen) known = known || t == texture;
      if (known) continue;
      seen.push_back(texture);
      side.uploadBytes += int64_t{texture->w} * texture->h * 4;
    }
  }
  side.uploads = static_cast<int>(seen.size());
  return true;
}

double loadAverage() {
  double load = -1.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // Net bytes per category need the live-pointer table: frees are charged to
  // the category that allocated.
  memSetTrackingLevel(4);
  Main* main = Main::Instance();
  Screen* screen = main->getConfigMgr()->get(0);
  screen->setSize(kWidth, kHeight);
  screen->setPresentation(SP_DISABLED, kWidth, kHeight);
  screen->setRenderDriver(1);
  if (!screen->open()) {
    std::fprintf(stderr, "bench_shared_sheet: no software screen (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_Renderer* renderer = screen->getRenderer();
  ImageMgr* images = main->getImageMgr();

  SDL_Surface* pixels = SDL_CreateSurface(kSheetSide, kSheetSide, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < kSheetSide; ++y) {
    for (int x = 0; x < kSheetSide; ++x) {
      SDL_WriteSurfacePixel(pixels, x, y, static_cast<Uint8>(x), static_cast<Uint8>(y),
                            static_cast<Uint8>(x ^ y),
                            (x / kFrameSide + y / kFrameSide) % 2 ? 255 : 160);
    }
  }
  const int sheet = images->create("sheet", 10);
  images->get(sheet)->attachSurface(pixels, true);

  Side children{"child"};
  Side copies{"copy"};
  const bool built = build(children, renderer,
                           [&](int, const std::string& name) {
                             return images->createChild(sheet, String(name.c_str()));
                           }) &&
                     build(copies, renderer, [&](int, const std::string& name) {
                       return images->clone(sheet, String(name.c_str()));
                     });
  if (!built) {
    std::fprintf(stderr, "bench_shared_sheet: the sprites could not be made (%s)\n",
                 SDL_GetError());
    return 1;
  }
  for (int round = 0; round < rounds; ++round) {
    for (Side* side : {&children, &copies}) {
      const double s = secondsPerFrame(renderer, *side, frames);
      if (s < side->best) side->best = s;
    }
  }

  std::printf(
      "%d sprites of %dx%d frames from one %dx%d sheet, software renderer %dx%d, "
      "best of %d windows of %d frames, load average %.2f:\n",
      kSprites, kFrameSide, kFrameSide, kSheetSide, kSheetSide, kWidth, kHeight, rounds, frames,
      loadAverage());
  for (const Side* side : {&children, &copies}) {
    std::printf(
        "  %-9s SDL memory beyond the sheet %8.1f MiB   textures %5d (%8.1f MiB uploaded)   "
        "%7.3f ms per frame\n",
        side == &children ? "children" : "copies", side->bytes / 1048576.0, side->uploads,
        side->uploadBytes / 1048576.0, side->best * 1e3);
  }
  std::printf("  copies / children: memory %.1fx   uploads %.0fx   frame time %.3fx\n",
              static_cast<double>(copies.bytes) / static_cast<double>(children.bytes),
              static_cast<double>(copies.uploads) / children.uploads, copies.best / children.best);
  main->getSpriteMgr()->close(0);
  images->close(0);
  Main::Terminate();
  return 0;
}
