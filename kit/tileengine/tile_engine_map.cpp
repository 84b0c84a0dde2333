// The loaded level's geometry, as the engine answers it.
#include <cstring>

#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"

namespace Halvex {

int TileEngine::getMapWidth() {
  return impl()->mapWidth;
}

int TileEngine::getMapHeight() {
  return impl()->mapHeight;
}

int TileEngine::getTileWidth() {
  return impl()->tileWidth;
}

int TileEngine::getTileHeight() {
  return impl()->tileHeight;
}

const Properties& TileEngine::getProperties() {
  return impl()->properties;
}

TileSet* TileEngine::getTileSet(int index) {
  PIMPL& p = *impl();
  // Any index outside 0..count-1 gives null, including every index when there are no tile sets.
  if (index < 0 || index >= static_cast<int>(p.tileSets.size())) return nullptr;
  return p.tileSets[static_cast<std::size_t>(index)];
}

int TileEngine::findLayer(const String& name) {
  PIMPL& p = *impl();
  for (std::size_t i = 0; i < p.layers.size(); ++i) {
    // Slots are numbered from 1, so the layer at index 2 is returned as 3 and 0 means no match.
    // Empty slots are skipped, and the first layer with the name wins.
    if (p.layers[i] && p.layers[i]->name == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

uint32_t TileEngine::getCell(int slot, int x, int y) {
  const Layer* layer = getLayer(slot);
  // A missing slot, or a slot that is not a tile layer, reads as the empty cell 0.
  if (!layer || layer->getType() != LT_TILE) return 0;
  const auto& tiles = static_cast<const LayerTile&>(*layer);
  if (x < 0 || y < 0 || x >= tiles.mapWidth || y >= tiles.mapHeight) return 0;
  // The cells are stored row by row. For x 3, y 2 and width 10, the index is 2*10+3 = 23.
  const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(tiles.mapWidth) +
                            static_cast<std::size_t>(x);
  // A cells vector shorter than width*height also reads as 0 rather than indexing past its end.
  return index < tiles.cells.size() ? tiles.cells[index] : 0;
}

}  // namespace Halvex
