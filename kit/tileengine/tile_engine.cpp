#include "tileengine/tile_engine.h"

#include <new>

#include "core/main.h"
#include "gfx/image_mgr.h"
#include "gfx/tile_mgr.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"
#include "tool/tool.h"

namespace Halvex {

namespace {

// A kit id's top byte is its manager's tag.
constexpr uint32_t kManagerTagMask = 0xFF000000u;

// Closes a tile a tile set holds. The tile manager's close(0) closes every
// tile, the application's too, so only a registered tile's own id is passed:
// never 0, a negative code, another manager's id or a tile already closed.
void closeOwnedTile(TileMgr& tiles, int32_t id) {
  const uint32_t key = static_cast<uint32_t>(id);
  if (id <= 0 || (key & kManagerTagMask) != IO_TILE || !tiles.get(id)) return;
  tiles.close(id);
}

}  // namespace

bool TileEngine::PIMPL::allocateSlots(uint32_t count) {
  try {
    layers.assign(count, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void TileEngine::PIMPL::touch() {
  Tool::getDateTime(lastModified);
}

TileEngine::TileEngine(uint32_t id, const String& levelName)
    : ObjectBase(new (std::nothrow) PIMPL(id, levelName)) {
  if (PIMPL* p = impl()) {
    Tool::getDateTime(p->created);
    p->lastModified = p->created;
  }
}

TileEngine::~TileEngine() {
  PIMPL* p = impl();
  if (!p) return;
  Main* main = Main::Current();
  TileMgr* tiles = main ? main->getTileMgr() : nullptr;
  for (TileSet* tileSet : p->tileSets) {
    if (tiles) {
      for (const auto& resource : tileSet->resources) closeOwnedTile(*tiles, resource.second);
    }
    delete tileSet;
  }
  p->tileSets.clear();
  for (Layer*& layer : p->layers) {
    delete layer;
    layer = nullptr;
  }
  // The images of image layers; an id of 0 would close every image.
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  for (int32_t image : p->ownedImages) {
    if (images && image > 0) images->closeByOwner(image, IO_APPLICATION);
  }
  p->ownedImages.clear();
  p->created.clear();
  p->lastModified.clear();
}

TileEngine::PIMPL* TileEngine::impl() const {
  return static_cast<PIMPL*>(pimpl);
}

bool TileEngine::setLayer(int slot, Layer* layer) {
  PIMPL& p = *impl();
  if (slot < 1 || slot > static_cast<int>(p.layers.size())) return false;
  Layer*& held = p.layers[static_cast<std::size_t>(slot - 1)];
  if (held != layer) delete held;
  held = layer;
  p.touch();
  return true;
}

Layer* TileEngine::getLayer(int slot) {
  PIMPL& p = *impl();
  if (slot < 1 || slot > static_cast<int>(p.layers.size())) return nullptr;
  return p.layers[static_cast<std::size_t>(slot - 1)];
}

int TileEngine::getLayerSlots() {
  return static_cast<int>(impl()->layers.size());
}

bool TileEngine::addTileSet(TileSet* tileSet) {
  if (!tileSet) return false;
  PIMPL& p = *impl();
  p.tileSets.push_back(tileSet);
  p.touch();
  return true;
}

bool TileEngine::setRenderOrder(int order) {
  if (order < RO_RIGHT_DOWN || order > RO_LEFT_UP) return false;
  impl()->renderOrder = order;
  return true;
}

int TileEngine::getRenderOrder() {
  return impl()->renderOrder;
}

int TileEngine::getTileSetCount() {
  return static_cast<int>(impl()->tileSets.size());
}

void TileEngine::setBackgroundColor(uint32_t rgba) {
  PIMPL& p = *impl();
  p.background = rgba;
  p.touch();
}

}  // namespace Halvex
