// What do drawing and loading levels through the tile engine cost against
// the same work done directly?
//
// Drawing: a 256x256 level of 16 px cells with three tile layers (a full
// ground, a half-filled and a sparse layer of half-transparent tiles), drawn
// at 1280x720 on the software renderer while the viewport scrolls, against a
// loop of SDL_RenderTexture calls drawing the same visible cells from the
// same sheet. Each frame is cleared and drawn, and the renderer is flushed so
// that the rasterising counts; presenting is left out.
//
// Drawing isometric: the same three layers as a 256x256 isometric level of
// 16x8 px diamonds showing the sheet's 16 px tiles (taller than their cells),
// at 1280x720, against SDL_RenderTexture calls for the same visible cells,
// found with the same diamond arithmetic.
//
// Loading and rendering: a level of 20000 tile sets, loaded and rendered whole
// into an image, against the map editor's command-line renderer doing the
// same (its processor time as a child process, start-up included).
//
// Loading: the map editor's rpg/island.tmx (when installed) and a generated
// 256x256 level with three base64 + zlib layers, against reading the same
// files, parsing them with tinyxml2 and inflating the layers with zlib; and
// against the same plus decoding the tile set pictures with libpng, which the
// engine does too.
//
// Times are this thread's processor time (the software renderer rasterises on
// the calling thread). The two sides of each case run in turn within every
// iteration, which keeps their ratio steady on a busy machine; after the runs
// the kit / direct ratios are printed from the medians of the repetitions.
// Run: bench_tileengine [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <zlib.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "thread_clock.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"

namespace {

using namespace Halvex;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kCells = 256, kCell = 16, kSheetTiles = 16;  // a 16x16 sheet of 16 px tiles
constexpr int kLayers = 3;
constexpr int kTileSets = 20000;
const char* const kIsland = "/usr/share/doc/tiled/examples/rpg/island.tmx";

// ---- the scene -------------------------------------------------------------

struct Scene {
  SDL_Renderer* renderer = nullptr;
  TileEngine* engine = nullptr;
  TileEngine* isometric = nullptr;  // the same layers laid out as diamonds
  SDL_Texture* direct = nullptr;  // the sheet, made with SDL alone
  std::vector<uint32_t> cells[kLayers];
  std::string folder;     // the generated level's temporary folder
  std::string generated;  // its level file
  std::string tileSets;   // a level of kTileSets tile sets, in the same folder
};
Scene scene;

// Sheet pixels: opaque tiles in the first half, half-transparent in the second.
SDL_Surface* makeSheet() {
  const int side = kSheetTiles * kCell;
  SDL_Surface* sheet = SDL_CreateSurface(side, side, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int tile = (y / kCell) * kSheetTiles + x / kCell;
      const Uint8 alpha = tile < 128 ? 255 : static_cast<Uint8>(96 + (x % kCell) * 8);
      SDL_WriteSurfacePixel(sheet, x, y, static_cast<Uint8>(tile), static_cast<Uint8>(x * 3),
                            static_cast<Uint8>(y * 5), alpha);
    }
  }
  return sheet;
}

void makeCells() {
  std::mt19937 random(7);
  for (int layer = 0; layer < kLayers; ++layer) {
    std::vector<uint32_t>& cells = scene.cells[layer];
    cells.resize(kCells * kCells);
    for (uint32_t& cell : cells) {
      const uint32_t r = random();
      if (layer == 0)
        cell = 1 + r % 128;
      else if (layer == 1)
        cell = r % 2 ? 1 + r % 256 : 0;
      else
        cell = r % 8 == 0 ? 129 + r % 128 : 0;
    }
  }
}

void writePng(const std::string& path, SDL_Surface* surface) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface->w);
  image.height = static_cast<png_uint_32>(surface->h);
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, path.c_str(), 0, surface->pixels, surface->pitch, nullptr);
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

bool writeText(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// The same three layers as a TMX level with an embedded sheet, zlib data.
bool writeGeneratedLevel(SDL_Surface* sheet) {
  char pattern[] = "/tmp/halvex_bench_tmx_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  scene.folder = pattern;
  writePng(scene.folder + "/sheet.png", sheet);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" "
      "orientation=\"orthogonal\" renderorder=\"right-down\" width=\"256\" height=\"256\" "
      "tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n <tileset firstgid=\"1\" "
      "name=\"sheet\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"256\" columns=\"16\">\n  "
      "<image source=\"sheet.png\" width=\"256\" height=\"256\"/>\n </tileset>\n";
  for (int layer = 0; layer < kLayers; ++layer) {
    std::vector<uint8_t> raw(scene.cells[layer].size() * 4);
    std::memcpy(raw.data(), scene.cells[layer].data(), raw.size());  // little-endian
    uLongf size = compressBound(raw.size());
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), raw.size(), 6);
    packed.resize(size);
    xml += " <layer name=\"L" + std::to_string(layer) +
           "\" width=\"256\" height=\"256\">\n  <data encoding=\"base64\" "
           "compression=\"zlib\">\n   " +
           base64(packed) + "\n  </data>\n </layer>\n";
  }
  xml += "</map>\n";
  scene.generated = scene.folder + "/generated.tmx";
  return writeText(scene.generated, xml);
}

// A level of kTileSets one-tile sets, every one cut from the same picture,
// and a 100x100 layer showing tiles of all of them.
bool writeTileSetLevel(SDL_Surface* sheet) {
  SDL_Surface* tile = SDL_CreateSurface(kCell, kCell, SDL_PIXELFORMAT_RGBA32);
  const SDL_Rect first{0, 0, kCell, kCell};
  SDL_BlitSurface(sheet, &first, tile, nullptr);
  writePng(scene.folder + "/tile.png", tile);
  SDL_DestroySurface(tile);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" "
      "orientation=\"orthogonal\" renderorder=\"right-down\" width=\"100\" height=\"100\" "
      "tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n";
  for (int i = 0; i < kTileSets; ++i) {
    xml += " <tileset firstgid=\"" + std::to_string(i + 1) + "\" name=\"s" + std::to_string(i) +
           "\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"1\" columns=\"1\">\n  <image "
           "source=\"tile.png\" width=\"16\" height=\"16\"/>\n </tileset>\n";
  }
  xml += " <layer name=\"L\" width=\"100\" height=\"100\">\n  <data encoding=\"csv\">\n";
  for (int cell = 0; cell < 100 * 100; ++cell) {
    xml += std::to_string(cell * 7919 % kTileSets + 1);
    xml += cell + 1 < 100 * 100 ? "," : "\n";
  }
  xml += "  </data>\n </layer>\n</map>\n";
  scene.tileSets = scene.folder + "/tilesets.tmx";
  return writeText(scene.tileSets, xml);
}

bool setUp() {
  Main* main = Main::Instance();
  Screen* screen = main->getConfigMgr()->get(0);
  screen->setSize(kWidth, kHeight);
  screen->setPresentation(SP_DISABLED, kWidth, kHeight);
  screen->setRenderDriver(1);
  if (!screen->open()) return false;
  scene.renderer = screen->getRenderer();
  makeCells();

  SDL_Surface* sheet = makeSheet();
  scene.direct = SDL_CreateTextureFromSurface(scene.renderer, sheet);
  SDL_SetTextureBlendMode(scene.direct, SDL_BLENDMODE_BLEND);
  if (!writeGeneratedLevel(sheet) || !writeTileSetLevel(sheet)) return false;

  ImageMgr* images = main->getImageMgr();
  const int imageId = images->create("sheet", 10);
  images->get(imageId)->attachSurface(sheet, true);
  TileMgr* tiles = main->getTileMgr();
  const int tileId = tiles->create("sheet", 10);
  tiles->get(tileId)->setImage(imageId);
  TileEngineMgr* engines = main->getTileEngineMgr();
  scene.engine = engines->get(engines->create("bench", kLayers));
  scene.isometric = engines->get(engines->create("bench isometric", kLayers));
  scene.isometric->setOrientation(MO_ISOMETRIC);
  for (TileEngine* engine : {scene.engine, scene.isometric}) {
    auto* set = new TileSet;
    set->globalId = 1;
    set->tileWidth = set->tileHeight = kCell;
    set->resources[0] = tileId;
    engine->addTileSet(set);
    for (int layer = 0; layer < kLayers; ++layer) {
      auto* tilesLayer = new LayerTile;
      tilesLayer->flags = LF_RENDER | LF_UPDATE;
      tilesLayer->parallaxX = tilesLayer->parallaxY = 1.0f;
      tilesLayer->cellWidth = kCell;
      tilesLayer->cellHeight = engine == scene.isometric ? kCell / 2 : kCell;
      tilesLayer->mapWidth = tilesLayer->mapHeight = kCells;
      tilesLayer->cells.assign(scene.cells[layer].begin(), scene.cells[layer].end());
      engine->setLayer(layer + 1, tilesLayer);
    }
  }
  return true;
}

void tearDown() {
  SDL_DestroyTexture(scene.direct);
  Main::Instance()->getTileEngineMgr()->close(0);
  Main::Terminate();
  if (!scene.folder.empty()) {
    std::remove((scene.folder + "/sheet.png").c_str());
    std::remove(scene.generated.c_str());
    std::remove(scene.tileSets.c_str());
    std::remove((scene.folder + "/tile.png").c_str());
    std::remove((scene.folder + "/tilesets.png").c_str());
    rmdir(scene.folder.c_str());
  }
}

// ---- drawing ---------------------------------------------------------------

// The viewport's corner in frame n: a diagonal sweep across the level.
void viewportAt(int64_t frame, int& x, int& y) {
  x = static_cast<int>((frame * 7) % (kCells * kCell - kWidth));
  y = static_cast<int>((frame * 3) % (kCells * kCell - kHeight));
}

// One frame: cleared, drawn and flushed, so that the rasterising counts;
// presenting is left out. Its processor time.
template <typename Frame>
double timedFrame(int x, int y, Frame frame) {
  const double start = threadSeconds();
  SDL_SetRenderDrawColor(scene.renderer, 0, 0, 0, 255);
  SDL_RenderClear(scene.renderer);
  frame(x, y);
  SDL_FlushRenderer(scene.renderer);
  const double seconds = threadSeconds() - start;
  SDL_RenderPresent(scene.renderer);
  return seconds;
}

void drawKit(int x, int y) {
  scene.engine->setViewport(x, y, kWidth, kHeight);
  scene.engine->draw(0);
}

void drawDirect(int x, int y) {
  const int firstColumn = x / kCell, lastColumn = (x + kWidth - 1) / kCell;
  const int firstRow = y / kCell, lastRow = (y + kHeight - 1) / kCell;
  for (const std::vector<uint32_t>& cells : scene.cells) {
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column) {
        const uint32_t gid = cells[static_cast<size_t>(row * kCells + column)];
        if (gid == 0) continue;
        const int local = static_cast<int>(gid - 1);
        const SDL_FRect from{static_cast<float>(local % kSheetTiles * kCell),
                             static_cast<float>(local / kSheetTiles * kCell), kCell, kCell};
        const SDL_FRect to{static_cast<float>(column * kCell - x),
                           static_cast<float>(row * kCell - y), kCell, kCell};
        SDL_RenderTexture(scene.renderer, scene.direct, &from, &to);
      }
    }
  }
}

// The isometric level: cell (x, y)'s diamond has its top corner at
// ((x - y) * 8 + kIsoOrigin, (x + y) * 4); its 16 px tile stands on the
// diamond's bottom corner row, centred on it.
constexpr int kIsoWidth = kCell, kIsoHeight = kCell / 2;
constexpr int kIsoOrigin = kCells * kIsoWidth / 2;
constexpr int kIsoLevelWidth = kCells * kIsoWidth, kIsoLevelHeight = kCells * kIsoHeight;

void isoViewportAt(int64_t frame, int& x, int& y) {
  x = static_cast<int>((frame * 7) % (kIsoLevelWidth - kWidth));
  y = static_cast<int>((frame * 3) % (kIsoLevelHeight - kHeight));
}

void drawKitIsometric(int x, int y) {
  scene.isometric->setViewport(x, y, kWidth, kHeight);
  scene.isometric->draw(0);
}

int floorDiv(int a, int b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

void drawDirectIsometric(int x, int y) {
  // A tile's left edge is (d - 1) * 8 + kIsoOrigin for d = column - row, its
  // top edge k * 4 + 8 - 16 for k = column + row: those within a tile of the
  // viewport are drawn, row k by row k from the top, each from the left.
  const int dFirst = floorDiv(x - kCell - kIsoOrigin, kIsoWidth / 2) + 1;
  const int dLast = floorDiv(x + kWidth - 1 - kIsoOrigin, kIsoWidth / 2) + 1;
  const int kFirst = std::max(0, floorDiv(y - kCell + 8, kIsoHeight / 2) + 1);
  const int kLast = std::min(2 * kCells - 2, floorDiv(y + kHeight - 1 + 8, kIsoHeight / 2));
  for (const std::vector<uint32_t>& cells : scene.cells) {
    for (int k = kFirst; k <= kLast; ++k) {
      const int first = std::max({floorDiv(k + dFirst + 1, 2), 0, k - (kCells - 1)});
      const int last = std::min({floorDiv(k + dLast, 2), kCells - 1, k});
      for (int column = first; column <= last; ++column) {
        const int row = k - column;
        const uint32_t gid = cells[static_cast<size_t>(row * kCells + column)];
        if (gid == 0) continue;
        const int local = static_cast<int>(gid - 1);
        const SDL_FRect from{static_cast<float>(local % kSheetTiles * kCell),
                             static_cast<float>(local / kSheetTiles * kCell), kCell, kCell};
        const SDL_FRect to{static_cast<float>((column - row - 1) * (kIsoWidth / 2) + kIsoOrigin - x),
                           static_cast<float>(k * (kIsoHeight / 2) + kIsoHeight - kCell - y), kCell,
                           kCell};
        SDL_RenderTexture(scene.renderer, scene.direct, &from, &to);
      }
    }
  }
}

// Both sides draw the same frame in turn, in alternating order, so that a
// busy machine slows them alike; each side's mean and their ratio are
// reported as counters.
template <typename Kit, typename Direct>
void drawBoth(benchmark::State& state, void (*at)(int64_t, int&, int&), Kit drawKitSide,
              Direct drawDirectSide) {
  double kit = 0.0, direct = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    int x = 0, y = 0;
    at(n, x, y);
    double k, d;
    if (n++ % 2 == 0) {
      k = timedFrame(x, y, drawKitSide);
      d = timedFrame(x, y, drawDirectSide);
    } else {
      d = timedFrame(x, y, drawDirectSide);
      k = timedFrame(x, y, drawKitSide);
    }
    kit += k;
    direct += d;
    state.SetIterationTime(k + d);
  }
  state.counters["kit_ms"] = kit * 1e3 / static_cast<double>(n);
  state.counters["direct_ms"] = direct * 1e3 / static_cast<double>(n);
  state.counters["ratio"] = kit / direct;
}

void Draw(benchmark::State& state) {
  drawBoth(state, viewportAt, drawKit, drawDirect);
}

void DrawIsometric(benchmark::State& state) {
  drawBoth(state, isoViewportAt, drawKitIsometric, drawDirectIsometric);
}

// ---- loading ---------------------------------------------------------------

std::string readFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::vector<uint8_t> unbase64(const char* text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char* c = text; *c; ++c) {
    int v;
    if (*c >= 'A' && *c <= 'Z')
      v = *c - 'A';
    else if (*c >= 'a' && *c <= 'z')
      v = *c - 'a' + 26;
    else if (*c >= '0' && *c <= '9')
      v = *c - '0' + 52;
    else if (*c == '+')
      v = 62;
    else if (*c == '/')
      v = 63;
    else
      continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  } else if (count == 2) {
    out.push_back(static_cast<uint8_t>(bits >> 4));
  }
  return out;
}

void decodePng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  benchmark::DoNotOptimize(pixels.data());
}

// Reads a level's XML (and its external tile sets), inflates every layer's
// data, and with `pictures` decodes every tile set picture: the direct
// counterpart of a load.
bool loadDirect(const std::string& path, bool pictures) {
  const std::string folder = folderOf(path);
  const std::string text = readFile(path);
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* map = document.FirstChildElement("map");
  if (!map) return false;
  for (const tinyxml2::XMLElement* set = map->FirstChildElement("tileset"); set;
       set = set->NextSiblingElement("tileset")) {
    tinyxml2::XMLDocument external;
    const tinyxml2::XMLElement* body = set;
    std::string base = folder;
    if (const char* source = set->Attribute("source")) {
      const std::string setPath = folder + source;
      const std::string setText = readFile(setPath);
      if (external.Parse(setText.data(), setText.size()) != tinyxml2::XML_SUCCESS) return false;
      body = external.FirstChildElement("tileset");
      base = folderOf(setPath);
    }
    const tinyxml2::XMLElement* image = body ? body->FirstChildElement("image") : nullptr;
    if (pictures && image && image->Attribute("source"))
      decodePng(base + image->Attribute("source"));
  }
  for (const tinyxml2::XMLElement* layer = map->FirstChildElement("layer"); layer;
       layer = layer->NextSiblingElement("layer")) {
    const tinyxml2::XMLElement* data = layer->FirstChildElement("data");
    if (!data || !data->GetText()) return false;
    const std::vector<uint8_t> packed = unbase64(data->GetText());
    std::vector<uint8_t> cells(static_cast<size_t>(layer->IntAttribute("width")) *
                               layer->IntAttribute("height") * 4);
    uLongf size = cells.size();
    if (uncompress(cells.data(), &size, packed.data(), packed.size()) != Z_OK) return false;
    benchmark::DoNotOptimize(cells.data());
  }
  return true;
}

double timedKitLoad(const std::string& path, bool& loaded) {
  TileEngineMgr* engines = Main::Instance()->getTileEngineMgr();
  const double start = threadSeconds();
  const int id = engines->load(String(path.c_str()), "loaded");
  const double seconds = threadSeconds() - start;
  loaded = id > 0;
  if (loaded) engines->close(id);
  return seconds;
}

double timedDirectLoad(const std::string& path, bool pictures, bool& loaded) {
  const double start = threadSeconds();
  loaded = loadDirect(path, pictures);
  return threadSeconds() - start;
}

// The kit's load and both direct counterparts in turn, in rotating order.
void Load(benchmark::State& state, const std::string& path) {
  double kit = 0.0, direct = 0.0, pictures = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    bool ok[3] = {};
    double t[3] = {};
    for (int i = 0; i < 3; ++i) {
      switch ((n + i) % 3) {
        case 0:
          t[0] = timedKitLoad(path, ok[0]);
          break;
        case 1:
          t[1] = timedDirectLoad(path, false, ok[1]);
          break;
        default:
          t[2] = timedDirectLoad(path, true, ok[2]);
          break;
      }
    }
    ++n;
    if (!ok[0] || !ok[1] || !ok[2]) {
      state.SkipWithError("the level did not load");
      return;
    }
    kit += t[0];
    direct += t[1];
    pictures += t[2];
    state.SetIterationTime(t[0] + t[1] + t[2]);
  }
  state.counters["kit_ms"] = kit * 1e3 / static_cast<double>(n);
  state.counters["direct_ms"] = direct * 1e3 / static_cast<double>(n);
  state.counters["direct_png_ms"] = pictures * 1e3 / static_cast<double>(n);
  state.counters["ratio"] = kit / direct;
  state.counters["ratio_png"] = kit / pictures;
}

// ---- loading and rendering against the editor's renderer -------------------

const char* const kRasterizer = "/usr/bin/tmxrasterizer";

// The kit loads the level and renders it whole into an image.
double timedKitRender(const std::string& path, bool& done) {
  Main* main = Main::Instance();
  TileEngineMgr* engines = main->getTileEngineMgr();
  const double start = threadSeconds();
  const int id = engines->load(String(path.c_str()), "rendered");
  const int image = id > 0 ? engines->get(id)->renderToImage("rendered") : -1;
  const double seconds = threadSeconds() - start;
  done = image > 0;
  if (image > 0) main->getImageMgr()->close(image);
  if (id > 0) engines->close(id);
  return seconds;
}

// The editor's renderer does the same in a process of its own: the processor
// time it took, its threads included.
double timedRasterizer(const std::string& path, bool& done) {
  const std::string out = scene.folder + "/tilesets.png";
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execl(kRasterizer, kRasterizer, "--no-smoothing", path.c_str(), out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  done = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
         seconds(before.ru_stime);
}

void LoadAndRender(benchmark::State& state, const std::string& path) {
  double kit = 0.0, reference = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    bool ok[2] = {};
    double t[2] = {};
    if (n++ % 2 == 0) {
      t[0] = timedKitRender(path, ok[0]);
      t[1] = timedRasterizer(path, ok[1]);
    } else {
      t[1] = timedRasterizer(path, ok[1]);
      t[0] = timedKitRender(path, ok[0]);
    }
    if (!ok[0] || !ok[1]) {
      state.SkipWithError("the level did not render");
      return;
    }
    kit += t[0];
    reference += t[1];
    state.SetIterationTime(t[0] + t[1]);
  }
  state.counters["kit_ms"] = kit * 1e3 / static_cast<double>(n);
  state.counters["reference_ms"] = reference * 1e3 / static_cast<double>(n);
  state.counters["ratio"] = kit / reference;
}

// ---- ratios ----------------------------------------------------------------

// Keeps the medians of every benchmark's counters for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
          run.aggregate_name != "median") {
        continue;
      }
      for (const auto& [name, counter] : run.counters) {
        medians_[run.run_name.function_name][name] = counter.value;
      }
    }
  }
  void printRatios() const {
    std::printf("\nKit / direct, medians of the repetitions (processor time per frame or load):\n");
    line("draw 3 layers at 1280x720 (goal <= 1.10)", "draw", "direct_ms", "ratio");
    line("draw 3 isometric layers at 1280x720 (goal <= 1.10)", "draw/isometric", "direct_ms",
         "ratio");
    line("load island.tmx / XML + zlib", "load/island", "direct_ms", "ratio");
    line("load island.tmx / XML + zlib + PNG", "load/island", "direct_png_ms", "ratio_png");
    line("load 256x256 zlib / XML + zlib", "load/generated", "direct_ms", "ratio");
    line("load 256x256 zlib / XML + zlib + PNG", "load/generated", "direct_png_ms", "ratio_png");
    line("load+render 20000 tile sets / tmxrasterizer (goal <= 1.0)", "render/tilesets",
         "reference_ms", "ratio");
  }

 private:
  void line(const char* what, const char* bench, const char* direct, const char* ratio) const {
    const auto found = medians_.find(bench);
    if (found == medians_.end()) return;
    const auto& c = found->second;
    auto value = [&](const char* name) {
      const auto at = c.find(name);
      return at == c.end() ? 0.0 : at->second;
    };
    std::printf("%-58s kit %9.3f ms  other %9.3f ms  ratio %5.2f\n", what, value("kit_ms"),
                value(direct), value(ratio));
  }
  std::map<std::string, std::map<std::string, double>> medians_;
};

void registerAll() {
  auto add = [](const char* name, auto&& run) {
    benchmark::RegisterBenchmark(name, run)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
  add("draw", Draw);
  add("draw/isometric", DrawIsometric);
  if (access(kIsland, R_OK) == 0) {
    add("load/island", [](benchmark::State& s) { Load(s, kIsland); });
  } else {
    std::printf("%s is not installed: its load is not measured\n", kIsland);
  }
  add("load/generated", [](benchmark::State& s) { Load(s, scene.generated); });
  if (access(kRasterizer, X_OK) == 0) {
    add("render/tilesets", [](benchmark::State& s) { LoadAndRender(s, scene.tileSets); });
  } else {
    std::printf("%s is not installed: the 20000 tile sets are not measured\n", kRasterizer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  if (!setUp()) {
    std::fprintf(stderr, "bench_tileengine: no software screen or scratch folder (%s)\n",
                 SDL_GetError());
    tearDown();
    return 1;
  }
  registerAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  tearDown();
  return 0;
}
