/*
 * Implements a tile over its private state. The image is adopted or loaded through shared resource
 * helpers, and colour and blend settings are passed on to that image. setTileset derives a grid of
 * cells from the image's size. render picks one cell or the whole image as the source rectangle
 * and draws it through the image at the tile's floored position.
 */
#include "gfx/tile.h"

#include <cmath>
#include <new>

#include "core/report.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile_pimpl.h"
#include "log/log.h"

namespace Halvex {

// The nothrow allocation may leave the tile without state; the destructor checks for that before
// releasing the image.
Tile::Tile(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

Tile::~Tile() {
  if (PIMPL* p = impl()) releaseImage(*p, IO_TILE);
}

Tile::PIMPL* Tile::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

bool Tile::info(int) {
  PIMPL& p = *impl();
  char state[48], image[32];
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- Tile id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent;
  // The version is kept in tenths, so 12 prints as 1.2.
  kitMsg(LL_INFO, "Version '%.1f' - %s\n", p.version / 10.0, stateText(p, state, sizeof state));
  kitMsg(LL_INFO, "Position (%.1f,%.1f) - %s\n", p.x, p.y, imageText(p, image, sizeof image));
  if (p.tileset) {
    kitMsg(LL_INFO, "Tileset mode enabled - Offsets (%d,%d) - Number of tiles (%dx%d)\n",
           p.cellWidth, p.cellHeight, p.tilesAcross, p.tilesDown);
  } else {
    kitMsg(LL_INFO, "Tileset mode disabled\n");
  }
  return true;
}

bool Tile::getCellSize(int* width, int* height) {
  const PIMPL& p = *impl();
  if (width) *width = p.cellWidth;
  if (height) *height = p.cellHeight;
  return p.tileset;
}

int Tile::setImage(int imageId) {
  PIMPL& p = *impl();
  if (int code = adoptImage(p, imageId, IO_TILE); code != 0) return code;
  // The state is set only once the image has been adopted successfully.
  p.state = RS_STANDALONE;
  return 0;
}

int Tile::setImageFromFile(const String& path) {
  // Checked before loading, so a tile that already has an image never loads a file it cannot take.
  if (impl()->image != -1) return TLR_HAS_IMAGE;
  return takeImageFromFile(path, impl()->name, [this](int id) { return setImage(id); });
}

bool Tile::setColorMod(uint8_t red, uint8_t green, uint8_t blue) {
  return setImageColorMod(*impl(), red, green, blue);
}

bool Tile::setAlphaMod(int alpha) {
  return setImageAlphaMod(*impl(), alpha);
}

bool Tile::setBlendMode(uint32_t mode) {
  return setImageBlendMode(*impl(), mode);
}

int Tile::getImage() {
  return impl()->image;
}

bool Tile::setTileset(int cellWidth, int cellHeight) {
  PIMPL& p = *impl();
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(p.image) : nullptr;
  // A grid needs the image's size, so this also fails when the image id no longer resolves.
  if (!image || cellWidth < 0 || cellHeight < 0) return false;
  if (cellWidth == 0 && cellHeight == 0) {
    p.tileset = false;
    p.cellWidth = p.cellHeight = p.tilesAcross = p.tilesDown = 0;
    return true;
  }
  if (cellWidth == 0 || cellHeight == 0) return false;
  // Integer division drops partial cells: a 100x70 image with 32x32 cells gives 3 across and 2
  // down, and the leftover strips are never drawn.
  const int across = image->getWidth() / cellWidth;
  const int down = image->getHeight() / cellHeight;
  if (across == 0 || down == 0) return false;
  p.tileset = true;
  p.cellWidth = cellWidth;
  p.cellHeight = cellHeight;
  p.tilesAcross = across;
  p.tilesDown = down;
  return true;
}

void Tile::setPosition(float x, float y) {
  impl()->x = x;
  impl()->y = y;
}

int Tile::render(int target, int cell) {
  const PIMPL& p = *impl();
  if (p.image == -1) return TLR_NO_IMAGE;
  ImageMgr* images = imageManager();
  Image* image = images ? images->get(p.image) : nullptr;
  if (!image) return TLR_IMAGE_GONE;
  SDL_FRect source{0.0f, 0.0f, static_cast<float>(image->getWidth()),
                   static_cast<float>(image->getHeight())};
  if (p.tileset) {
    // In tileset mode the cell must lie within the grid; outside it, `cell` is ignored and the
    // whole image is drawn.
    if (cell < 0 || cell >= p.tilesAcross * p.tilesDown) return TLR_NO_SUCH_CELL;
    // Cells run row by row: with 3 across and 32x32 cells, cell 4 is column 1, row 1, at source
    // (32, 32).
    source = {static_cast<float>(cell % p.tilesAcross * p.cellWidth),
              static_cast<float>(cell / p.tilesAcross * p.cellHeight),
              static_cast<float>(p.cellWidth), static_cast<float>(p.cellHeight)};
  }
  // Flooring puts the tile on whole pixels, and it is drawn at the size of its source rectangle,
  // unscaled.
  const SDL_FRect destination{std::floor(p.x), std::floor(p.y), source.w, source.h};
  return image->render(target, &source, &destination);
}

}  // namespace Halvex
