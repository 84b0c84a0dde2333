#pragma once
// Layers of a tile engine: a tile map, a picture or a set of objects, each with
// its own scrolling parameters. They hold data only; the engine owns them.
#include <cstdint>

#include "core/cmem_allocator.h"
#include "core/stl_allocator.h"

namespace Halvex {

class Layer;

// Called when a layer is updated or drawn, with the layer's callbackData.
using LayerCallback = void (*)(Layer& layer, void* data);

// A named value a level, a layer, a tile or an object carries, kept as its
// text with its declared type ("string", "int", "float", "bool", "color",
// "file", "object", "class"; empty for a plain string). A "class" property
// holds its members, each a property again, and names its custom type.
struct Property {
  String name;
  String type;
  String value;
  String propertyType;        // the custom type of a class or enum property
  Vector<Property> members;  // a class property's members
};
using Properties = Vector<Property>;

// Typed reading of properties by name. Each gives `fallback` when there is no
// such property or its text is no such value: integers in decimal (a float's
// text is cut to its whole part), floats, booleans "true"/"false" (or 1/0),
// colours "#AARRGGBB" or "#RRGGBB" as RGBA, and an object property's id.
const Property* findProperty(const Properties& properties, const char* name);
String propertyString(const Properties& properties, const char* name, const char* fallback = "");
int64_t propertyInt(const Properties& properties, const char* name, int64_t fallback = 0);
double propertyFloat(const Properties& properties, const char* name, double fallback = 0.0);
bool propertyBool(const Properties& properties, const char* name, bool fallback = false);
uint32_t propertyColor(const Properties& properties, const char* name, uint32_t fallback = 0);

// Bits of a cell's or tile object's global id that flip the tile; the rest is
// the global id itself (0: no tile).
enum TileFlipBit : uint32_t {
  TF_FLIP_HORIZONTAL = 0x80000000u,
  TF_FLIP_VERTICAL = 0x40000000u,
  TF_FLIP_DIAGONAL = 0x20000000u,  // swaps x and y before the other flips
  TF_ROTATED_HEX = 0x10000000u,    // only meaningful on hexagonal maps
  TF_GID_MASK = 0x0FFFFFFFu,
};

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

  // Opacity as loaded (0..1); alpha is the same value on 0..255. Group
  // opacities are already multiplied in.
  float opacity = 1.0f;
  // Tint as RGBA, group tints multiplied in: each colour channel of what the
  // layer draws is multiplied by the tint's, and the tint's alpha fades it as
  // an opacity does. 0xFFFFFFFF draws as it is.
  uint32_t tint = 0xFFFFFFFFu;
  // The distance autoscroll has moved the layer so far, in pixels.
  float scrollX = 0.0f, scrollY = 0.0f;
  // Handed to the update and render callbacks.
  void* callbackData = nullptr;
  Properties properties;
};

// A map of cells, each drawn from a tile of the engine's tile sets.
class LayerTile final : public Layer {
 public:
  int getType() const override { return LT_TILE; }

  int32_t cellWidth = 0, cellHeight = 0;
  int32_t mapWidth = 0, mapHeight = 0;
  // mapWidth * mapHeight global ids with their TF_* bits, row by row.
  Vector<uint32_t> cells;
};

// One picture, an image of the image manager.
class LayerImage final : public Layer {
 public:
  int getType() const override { return LT_IMAGE; }

  int32_t image = -1;
};

// The shape of a map object.
enum ObjectShape : int32_t {
  OS_RECTANGLE = 0,
  OS_ELLIPSE = 1,
  OS_POINT = 2,
  OS_POLYGON = 3,
  OS_POLYLINE = 4,
  OS_TILE = 5,  // a tile object: gid names the tile
  OS_TEXT = 6,
};

struct ObjectPoint {
  float x = 0.0f, y = 0.0f;
};

// A thing placed on an object layer. x, y is the object's anchor as the level
// gives it (a tile object's bottom-left corner, a shape's top-left corner).
struct MapObject : CMemAllocator {
  String name;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

  int32_t id = 0;
  String type;  // the object's class
  int32_t shape = OS_RECTANGLE;
  float rotation = 0.0f;  // degrees, clockwise
  uint32_t gid = 0;       // tile objects: global id with TF_* bits
  bool visible = true;
  // Polygon and polyline points, relative to x, y.
  Vector<ObjectPoint> points;
  Properties properties;
  String text;  // text objects: the text shown
};

// The rectangle an object covers on its layer, in the layer's pixels: a
// shape's box, a tile object's box above its anchor, a polygon's points, each
// turned by the object's rotation about its anchor. A point covers only
// itself.
struct ObjectBounds {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};
ObjectBounds objectBounds(const MapObject& object);
// Whether the point (x, y), in the layer's pixels, lies on the object: inside
// its rectangle, ellipse, polygon or tile, or within half a pixel of its
// polyline or point.
bool objectContains(const MapObject& object, float x, float y);

// Free-standing objects, found through a spatial grid of square cells.
class LayerObject final : public Layer {
 public:
  LayerObject();
  // Destroys the objects it holds.
  ~LayerObject() override;
  int getType() const override { return LT_OBJECT; }

  // The side of the spatial grid's cells in pixels; 0 or less searches every
  // object.
  int32_t gridCellSize = 0;
  Vector<MapObject*> objects;

  // The objects whose bounds touch the rectangle (edges included), or that
  // hold the point, in the layer's pixels, appended to `out` once each, in
  // the order of `objects`; their number. Invisible objects count too. The
  // grid is built on the first search and again after objects were added or
  // removed or the cell size changed; call refreshGrid after moving or
  // resizing objects.
  int findObjects(float x, float y, float width, float height, Vector<MapObject*>& out);
  int findObjectsAt(float x, float y, Vector<MapObject*>& out);
  void refreshGrid();

  class Grid;

 private:
  Grid* grid_ = nullptr;
};

}  // namespace Halvex
