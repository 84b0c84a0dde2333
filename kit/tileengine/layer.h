#pragma once
// Layers of a tile engine: a tile map, a picture or a set of objects, each with
// its own scrolling parameters. They hold data only; the engine owns them.
#include <cstdint>

#include "core/cmem_allocator.h"
#include "core/stl_allocator.h"

namespace Halvex {

class Layer;

// Called when a layer is updated or drawn, with the data given beside it.
using LayerCallback = void (*)(Layer& layer, void* data);

// Kinds a layer answers with getType; any other value is an empty layer.
enum LayerType : int { LT_TILE = 1, LT_OBJECT = 2, LT_IMAGE = 3 };

// Layer flag bits; a layer without any flag is disabled.
enum LayerFlag : uint32_t {
  LF_REPEAT_X = 0x01,
  LF_REPEAT_Y = 0x02,
  LF_AUTOSCROLL = 0x04,
  LF_UPDATE = 0x08,
  LF_RENDER = 0x20,
  LF_SMOOTH = 0x40,
  LF_CELLGRID = 0x80,
  LF_PAUSED = 0x100,
};

class Layer : public CMemAllocator {
 public:
  virtual ~Layer() = default;
  // One of LT_*, or another value for a layer with no content.
  virtual int getType() const = 0;

  LayerCallback update = nullptr;
  LayerCallback render = nullptr;
  String name;
  uint32_t flags = 0;
  // Both exactly 0: the layer scrolls independently of the viewport.
  float parallaxX = 0.0f, parallaxY = 0.0f;
  float x = 0.0f, y = 0.0f;
  // Scroll speed in pixels per second.
  float speedX = 0.0f, speedY = 0.0f;
  int32_t alpha = 255;
  int32_t maxOffsetX = 0, maxOffsetY = 0;
  int32_t tileSetReady = 0;
};

// A map of cells, each drawn from a tile of the engine's tile sets.
class LayerTile final : public Layer {
 public:
  int getType() const override { return LT_TILE; }

  int32_t cellWidth = 0, cellHeight = 0;
  int32_t mapWidth = 0, mapHeight = 0;
};

// One picture, an image of the image manager.
class LayerImage final : public Layer {
 public:
  int getType() const override { return LT_IMAGE; }

  int32_t image = -1;
};

// A thing placed on an object layer.
struct MapObject : CMemAllocator {
  String name;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// Free-standing objects, found through a spatial grid of square cells.
class LayerObject final : public Layer {
 public:
  // Destroys the objects it holds.
  ~LayerObject() override;
  int getType() const override { return LT_OBJECT; }

  int32_t gridCellSize = 0;
  Vector<MapObject*> objects;
};

}  // namespace Halvex
