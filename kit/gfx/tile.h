#pragma once
// Tile: a piece of graphics taken from an image the tile owns. In tileset mode
// the image is cut into a grid of equal cells, numbered row by row from 0.
#include <cstdint>

#include "core/base.h"
#include "gfx/gfx_codes.h"

namespace Halvex {

class ResourcePIMPL;

class Tile final : public ObjectBase {
 public:
  // Made by TileMgr: uninitialised, at (0, 0), tileset mode off.
  Tile(uint32_t id, const String& name);
  // Closes the tile's image.
  ~Tile() override;

  // Prints the tile's report (the argument is ignored). True.
  bool info(int id) override;

  // The cell size through each pointer that is not null (0, 0 outside tileset
  // mode); true in tileset mode.
  bool getCellSize(int* width, int* height);

  // Takes an application image over as the tile's graphics (the image is
  // renamed with the "#T_" prefix and closes with the tile); the tile becomes
  // stand-alone. 0, or -246 (the tile has an image already), -1782 (no such
  // image), -236 (the image has no pixels yet), -1000 (the image belongs to
  // another owner), -2000 (the prefixed name is in use).
  int setImage(int imageId);
  // setImage on the BMP or PNG file at `path`, loaded as ImageMgr::loadFromFile
  // does (an image left behind by no failure). 0, or its codes or setImage's.
  int setImageFromFile(const String& path);
  // The tile's colour modulation, alpha modulation and blend mode, kept by
  // its image (see Image); a tile made on a child image tints only itself
  // while it shares the sheet. False without an image.
  bool setColorMod(uint8_t red, uint8_t green, uint8_t blue);
  bool setAlphaMod(int alpha);
  bool setBlendMode(uint32_t mode);
  // The image id, or -1 for none.
  int getImage();

  // Cuts the image into cells of this size (tileset mode on), as many as fit
  // whole across and down; 0, 0 switches tileset mode off. False, with nothing
  // changed, for a tile without an image, a negative size, or a cell larger
  // than the image.
  bool setTileset(int cellWidth, int cellHeight);

  void setPosition(float x, float y);

  // Draws the tile at its position onto a target (0: the default screen, a
  // screen id or an image id): cell `cell` in tileset mode, the whole image
  // otherwise. 0, or -254 (no image), -1791 (the image is gone), -246 (no such
  // cell), or the code of the image's drawing.
  int render(int target, int cell = 0);

  class PIMPL;

 private:
  PIMPL* impl() const;
  friend class TileMgr;
  template <typename Resource>
  friend ResourcePIMPL* resourceFields(ObjectBase& object);
};

}  // namespace Halvex
