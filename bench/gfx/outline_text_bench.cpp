// What does drawing outline-font text through the kit cost against FreeType
// and SDL3 used directly, per frame on the software renderer? 1,000
// characters a frame (25 lines of 40) in DejaVu Sans at 16 pixels:
// - the same text every frame: the kit's Font::drawText per line against
//   glyphs FreeType rasterised once into an atlas of the same shelf layout,
//   placed once with HarfBuzz and drawn with SDL_RenderTexture;
// - new text every frame (64 variants, more than the kit keeps shaped): the
//   kit against the same direct code shaping every line with HarfBuzz each
//   frame.
// Times are this thread's processor time, best of several interleaved windows.
// Run: bench_outline_text [frames per window, default 20] [rounds, default 5]
#include <SDL3/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "thread_clock.h"

namespace {

using namespace Halvex;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kLines = 25, kLineCharacters = 40, kVariants = 64, kPixels = 16;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType, HarfBuzz and one SDL texture, as a program without the kit has them.
struct Direct {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;
  SDL_Texture* atlas = nullptr;
  int ascent = 0;
  struct Glyph {
    SDL_FRect source;
    int left, top;
  };
  std::map<unsigned, Glyph> glyphs;
  std::vector<std::pair<SDL_FRect, SDL_FRect>> placed;  // the same text's draws
};

struct Scene {
  SDL_Renderer* renderer = nullptr;
  Font* font = nullptr;
  Direct direct;
  std::vector<std::string> lines[kVariants];
  int frame = 0;
};

std::string lineText(int variant, int line) {
  // Latin with accents and kerning pairs, varied by the variant and line.
  static const char* const words[] = {"AVATAR", "Wo", "caf\xC3\xA9", "gr\xC3\xBC\xC3\x9F" "e",
                                      "Halvex", "text", "office", "\xC3\xA9t\xC3\xA9", "Tokyo",
                                      "yes"};
  std::string text;
  int k = variant * 7 + line * 3;
  while (true) {
    const std::string word = words[k++ % 10];
    std::string next = text.empty() ? word : text + " " + word;
    // Characters, not bytes: an accented letter counts once.
    int characters = 0;
    for (unsigned char c : next) characters += (c & 0xC0) != 0x80;
    if (characters > kLineCharacters) break;
    text = next;
  }
  int characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  while (characters++ < kLineCharacters) text += static_cast<char>('a' + (variant + characters) % 26);
  return text;
}

// ---- the direct side -------------------------------------------------------

// Rasterises a glyph into the direct atlas on first use: the same shelves,
// padding and pixel format as the kit's.
const Direct::Glyph& directGlyph(Direct& d, SDL_Surface* pixels, unsigned id, int& shelfX,
                                 int& shelfY, int& shelfHeight) {
  auto found = d.glyphs.find(id);
  if (found != d.glyphs.end()) return found->second;
  FT_Load_Glyph(d.face, id, FT_LOAD_DEFAULT);
  FT_Render_Glyph(d.face->glyph, FT_RENDER_MODE_NORMAL);
  const FT_Bitmap& b = d.face->glyph->bitmap;
  Direct::Glyph g{{0, 0, static_cast<float>(b.width), static_cast<float>(b.rows)},
                  d.face->glyph->bitmap_left, d.face->glyph->bitmap_top};
  if (b.width > 0 && b.rows > 0) {
    if (shelfX + static_cast<int>(b.width) + 1 > pixels->w) {
      shelfY += shelfHeight;
      shelfX = shelfHeight = 0;
    }
    for (unsigned y = 0; y < b.rows; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels->pixels) +
                                            (shelfY + y) * pixels->pitch) + shelfX;
      for (unsigned x = 0; x < b.width; ++x) row[x] = Uint32{b.buffer[y * b.pitch + x]} << 24 | 0xFFFFFF;
    }
    g.source.x = static_cast<float>(shelfX);
    g.source.y = static_cast<float>(shelfY);
    shelfX += static_cast<int>(b.width) + 1;
    if (static_cast<int>(b.rows) + 1 > shelfHeight) shelfHeight = static_cast<int>(b.rows) + 1;
  }
  return d.glyphs.emplace(id, g).first->second;
}

// Shapes a text with HarfBuzz: its glyphs' count, with the glyphs and their
// positions left in the buffer.
unsigned shapeDirect(Direct& d, const std::string& text) {
  hb_buffer_clear_contents(d.buffer);
  hb_buffer_add_utf8(d.buffer, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(d.buffer);
  hb_shape(d.font, d.buffer, nullptr, 0);
  return hb_buffer_get_length(d.buffer);
}

// Shapes one line and appends its draws.
void shapeLine(Scene& s, const std::string& text, int line) {
  Direct& d = s.direct;
  const unsigned count = shapeDirect(d, text);
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(d.buffer, nullptr);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(d.buffer, nullptr);
  int pen = 0;
  const float top = static_cast<float>(line * 19);
  for (unsigned i = 0; i < count; ++i) {
    const Direct::Glyph& g = d.glyphs.at(info[i].codepoint);
    if (g.source.w > 0) {
      const SDL_FRect to{static_cast<float>(((pen + pos[i].x_offset + 32) >> 6) + g.left),
                         top + static_cast<float>(d.ascent - g.top), g.source.w, g.source.h};
      d.placed.emplace_back(g.source, to);
    }
    pen += pos[i].x_advance;
  }
}

void drawPlaced(Scene& s) {
  for (const auto& [from, to] : s.direct.placed) {
    SDL_RenderTexture(s.renderer, s.direct.atlas, &from, &to);
  }
}

void directSameText(Scene& s) { drawPlaced(s); }

void directNewText(Scene& s) {
  const int variant = s.frame++ % kVariants;
  s.direct.placed.clear();
  for (int line = 0; line < kLines; ++line) shapeLine(s, s.lines[variant][line], line);
  drawPlaced(s);
}

// ---- the kit side -----------------------------------------------------------

void kitLines(Scene& s, int variant) {
  for (int line = 0; line < kLines; ++line) {
    s.font->setPosition({0.0f, POS_ABSOLUTE}, {static_cast<float>(line * 19), POS_ABSOLUTE});
    s.font->drawText(s.lines[variant][line], false, 0);
  }
}
void kitSameText(Scene& s) { kitLines(s, 0); }
void kitNewText(Scene& s) { kitLines(s, s.frame++ % kVariants); }

// ---- measuring -------------------------------------------------------------

template <typename Frame>
double secondsPerFrame(Scene& s, Frame frame, int frames) {
  const double start = threadSeconds();
  for (int f = 0; f < frames; ++f) {
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    frame(s);
    SDL_RenderPresent(s.renderer);
  }
  return (threadSeconds() - start) / frames;
}

template <typename Kit, typename Baseline>
void compare(const char* what, Scene& s, Kit kit, Baseline baseline, int frames, int rounds) {
  double bestKit = 1e9, bestDirect = 1e9;
  for (int round = 0; round < rounds; ++round) {
    s.frame = 0;
    const double k = secondsPerFrame(s, kit, frames);
    s.frame = 0;
    const double d = secondsPerFrame(s, baseline, frames);
    if (k < bestKit) bestKit = k;
    if (d < bestDirect) bestDirect = d;
  }
  std::printf("%-44s kit %8.3f ms   direct %8.3f ms   ratio %.3f\n", what, bestKit * 1e3,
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
  for (int v = 0; v < kVariants; ++v) {
    for (int line = 0; line < kLines; ++line) s.lines[v].push_back(lineText(v, line));
  }
  FontMgr* fonts = main->getFontMgr();
  const int id = fonts->loadFromFile(kFontPath, kPixels);
  if (id < 0) return false;
  s.font = fonts->get(id);

  Direct& d = s.direct;
  if (FT_Init_FreeType(&d.library) != 0 || FT_New_Face(d.library, kFontPath, 0, &d.face) != 0) {
    return false;
  }
  FT_Set_Pixel_Sizes(d.face, 0, kPixels);
  d.ascent = static_cast<int>((d.face->size->metrics.ascender + 63) >> 6);
  d.font = hb_ft_font_create_referenced(d.face);
  hb_ft_font_set_load_flags(d.font, FT_LOAD_DEFAULT);
  d.buffer = hb_buffer_create();
  // Every glyph any variant needs, rasterised once into the atlas.
  SDL_Surface* pixels = SDL_CreateSurface(256, 256, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillSurfaceRect(pixels, nullptr, 0x00FFFFFF);
  int shelfX = 0, shelfY = 0, shelfHeight = 0;
  for (int v = 0; v < kVariants; ++v) {
    for (const std::string& text : s.lines[v]) {
      const unsigned count = shapeDirect(d, text);
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(d.buffer, nullptr);
      for (unsigned i = 0; i < count; ++i) directGlyph(d, pixels, info[i].codepoint, shelfX, shelfY, shelfHeight);
    }
  }
  d.atlas = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 256, 256);
  SDL_UpdateTexture(d.atlas, nullptr, pixels->pixels, pixels->pitch);
  SDL_SetTextureBlendMode(d.atlas, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(d.atlas, SDL_SCALEMODE_NEAREST);
  SDL_DestroySurface(pixels);
  for (int line = 0; line < kLines; ++line) shapeLine(s, s.lines[0][line], line);
  // Both sides drawn once, so the kit's glyphs are in its atlas too.
  kitSameText(s);
  return true;
}

// The largest difference between the two sides' frames of the same text, so
// that a side drawing less (or nothing) shows rather than looking fast.
int frameDifference(Scene& s) {
  SDL_Surface* shots[2] = {};
  for (int side = 0; side < 2; ++side) {
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (side == 0) kitSameText(s); else directSameText(s);
    SDL_Surface* shot = SDL_RenderReadPixels(s.renderer, nullptr);
    shots[side] = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ARGB8888) : nullptr;
    SDL_DestroySurface(shot);
  }
  int largest = shots[0] && shots[1] ? 0 : 256;
  for (int y = 0; largest < 256 && y < kHeight; ++y) {
    const auto* a = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(shots[0]->pixels) + y * shots[0]->pitch);
    const auto* b = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(shots[1]->pixels) + y * shots[1]->pitch);
    for (int x = 0; x < kWidth; ++x) largest = std::max(largest, std::abs(int(a[x] & 0xFF) - int(b[x] & 0xFF)));
  }
  SDL_DestroySurface(shots[0]);
  SDL_DestroySurface(shots[1]);
  return largest;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  Scene scene;
  if (!setUp(scene)) {
    std::fprintf(stderr, "bench_outline_text: no software screen or no font (%s)\n", SDL_GetError());
    return 1;
  }
  std::printf("Per frame on the software renderer, %dx%d, 1,000 characters, best of %d windows of %d frames:\n",
              kWidth, kHeight, rounds, frames);
  std::printf("largest pixel difference between the two sides' frames: %d\n", frameDifference(scene));
  compare("same text each frame", scene, kitSameText, directSameText, frames, rounds);
  compare("new text each frame (shaped every frame)", scene, kitNewText, directNewText, frames, rounds);
  SDL_DestroyTexture(scene.direct.atlas);
  hb_buffer_destroy(scene.direct.buffer);
  hb_font_destroy(scene.direct.font);
  FT_Done_Face(scene.direct.face);
  FT_Done_FreeType(scene.direct.library);
  Main::Instance()->getFontMgr()->close(0);
  Main::Terminate();
  return 0;
}
