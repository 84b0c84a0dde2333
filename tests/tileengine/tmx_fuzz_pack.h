#pragma once
// The fuzzer's input format, shared by the fuzz target and the test that
// replays its findings: a level file, then any further files, each after a
// line "\n@@ <path>\n". Pictures the input does not hold are all the same
// small sheet, so that inputs exercise tile set geometry without carrying
// images.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL_surface.h>

#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "tileengine/detail/tmx_source.h"
#include "tileengine/tile_engine.h"

namespace Halvex::testing {

class PackedLevel final : public tmx::FileSource {
 public:
  PackedLevel(const uint8_t* data, std::size_t size, std::string picture)
      : picture_(std::move(picture)) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string marker = "\n@@ ";
    std::size_t start = 0;
    std::string name = "level.tmx";
    for (;;) {
      const std::size_t next = input.find(marker, start);
      files_.emplace_back(
          name, input.substr(start, next == std::string::npos ? std::string::npos : next - start));
      if (next == std::string::npos) break;
      const std::size_t nameEnd = input.find('\n', next + marker.size());
      if (nameEnd == std::string::npos) break;
      name = input.substr(next + marker.size(), nameEnd - next - marker.size());
      start = nameEnd + 1;
    }
  }
  int32_t storage() const override { return 0; }

 protected:
  bool readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) override {
    const std::string wanted(path.data(), path.size());
    const std::string* found = nullptr;
    for (const auto& file : files_) {
      if (file.first == wanted) found = &file.second;
    }
    if (!found && wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".png") == 0) {
      found = &picture_;
    }
    if (!found) return false;
    if (found->size() > limit) {
      tooLarge = true;
      return false;
    }
    out.assign(found->begin(), found->end());
    out.push_back('\0');
    return true;
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::string picture_;
};

// What is done with a level that loads: it is drawn through small viewports
// at its corner, middle and far end and beyond it onto a small picture, and
// pixels and cells are converted both ways, so that whatever geometry the
// level claims (orientation, stagger, hexagon side, cell and tile sizes)
// meets the drawing code. Nothing here grows with the level's claims.
inline void exerciseLevel(TileEngine& engine, ImageMgr& images) {
  const int target = images.create("exercised level", 10);
  if (target <= 0) return;
  SDL_Surface* surface = SDL_CreateSurface(48, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface || !images.get(target)->attachSurface(surface, true)) {
    SDL_DestroySurface(surface);
    images.close(target);
    return;
  }
  int width = 0, height = 0;
  engine.getLevelSize(&width, &height);
  const int spots[][2] = {{0, 0}, {width / 2, height / 2}, {width - 10, height - 10}, {-30, -20}};
  for (const auto& spot : spots) {
    engine.setViewport(spot[0], spot[1], 48, 32);
    engine.draw(target, 0.0f, 0.0f);
  }
  int cellX = 0, cellY = 0;
  float x = 0.0f, y = 0.0f;
  if (engine.levelToCell(static_cast<float>(width) / 2.0f, static_cast<float>(height) / 3.0f, &cellX,
                         &cellY)) {
    engine.cellToLevel(cellX, cellY, &x, &y);
  }
  engine.screenToCell(7.0f, 5.0f, &cellX, &cellY, 1.0f, 2.0f);
  images.close(target);
}

}  // namespace Halvex::testing
