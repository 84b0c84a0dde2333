// A level while it is loaded, and the walk over its map: map attributes, tile
// sets, and the layers with group layers flattened into their children.
#include "tileengine/detail/tmx_level.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/format.h"
#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "gfx/image_decode.h"
#include "gfx/jpeg_reader.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tmx_codes.h"
#include "tileengine/detail/map_orientation.h"
#include "tileengine/detail/tmx_source.h"
#include "xml/xml_pimpl.h"

namespace Halvex::tmx {

namespace {

// This is the top byte of a resource id. The destructor compares it with IO_TILE, so that among a
// tile set's resources only ids with the tile manager's tag are closed.
constexpr uint32_t kManagerTagMask = 0xFF000000u;
// Groups nested deeper than this are refused rather than walked. The XML
// parser refuses elements nested 100 deep; a layer's own elements (an object's
// property is 4 below its object group) must still fit under the deepest group.
constexpr int kMaxGroupDepth = 90;

// How deep <group> elements nest in the text, counted before the parser sees
// it, so that every level nesting them too deep is refused alike whether or
// not the parser could hold it. Comments and CDATA sections are passed over.
int groupDepth(const char* text) {
  // text must end with a NUL, because the scan uses strchr and strstr. An unclosed comment or
  // CDATA section ends the count there. Example: "<group><group/></group></group><group>" gives 1.
  // The self-closing group adds nothing, and the stray closing tag at depth 0 cannot push depth
  // below zero.
  int depth = 0, deepest = 0;
  for (const char* p = std::strchr(text, '<'); p; p = std::strchr(p + 1, '<')) {
    if (!std::strncmp(p, "<!--", 4)) {
      const char* end = std::strstr(p, "-->");
      if (!end) break;
      p = end;
      continue;
    }
    if (!std::strncmp(p, "<![CDATA[", 9)) {
      const char* end = std::strstr(p, "]]>");
      if (!end) break;
      p = end;
      continue;
    }
    const bool closing = p[1] == '/';
    const char* name = p + (closing ? 2 : 1);
    // Only the exact name counts. The character after "group" must end the name, so a tag such as
    // <groups> or </grouping> is passed over.
    if (std::strncmp(name, "group", 5) != 0) continue;
    const char after = name[5];
    if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' &&
        after != '\r') {
      continue;
    }
    if (closing) {
      if (depth > 0) --depth;
      continue;
    }
    const char* end = std::strchr(name, '>');
    if (!end) break;
    if (end[-1] == '/') continue;  // <group .../> holds nothing
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}
// Tile sizes beyond this are not tiles.
constexpr int64_t kMaxTileSize = 16384;
// An infinite map's tile layers together may hold this many times the cells
// of its chunks, and this many cells more.
constexpr uint64_t kChunkFill = 16;
constexpr uint64_t kChunkSlack = 65536;

// Width and height of a PNG, BMP or JPEG from its header, to refuse images whose
// pixels would far outgrow their file before anything decodes them. False
// when the header cannot tell.
bool imageSize(const Vector<char>& bytes, uint64_t& width, uint64_t& height) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // The last byte of bytes is not counted, just as open and loadImage pass size - 1. A PNG keeps
  // its width and height as big-endian 32-bit values at offsets 16 and 20, and the 24-byte test
  // keeps those reads inside the file.
  const std::size_t size = bytes.size() - 1;
  if (size >= 24 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
    width = uint64_t{b[16]} << 24 | uint64_t{b[17]} << 16 | uint64_t{b[18]} << 8 | b[19];
    height = uint64_t{b[20]} << 24 | uint64_t{b[21]} << 16 | uint64_t{b[22]} << 8 | b[23];
    return true;
  }
  // A BMP keeps its width and height as 32-bit values at offsets 18 and 22. A negative height
  // marks rows stored top down, so only the magnitude is kept.
  if (size >= 26 && b[0] == 'B' && b[1] == 'M') {
    int32_t w = 0, h = 0;
    std::memcpy(&w, b + 18, 4);
    std::memcpy(&h, b + 22, 4);
    width = static_cast<uint64_t>(std::llabs(static_cast<long long>(w)));
    height = static_cast<uint64_t>(std::llabs(static_cast<long long>(h)));
    return true;
  }
  // Any other header, including one too short for the PNG or BMP test, is left to readJpegSize,
  // whose answer is returned.
  return readJpegSize(b, size, width, height);
}

// The picture with every pixel of exactly the colour `trans` (RGB of RGBA)
// made transparent, as ARGB8888; null without memory. Exact matching keeps a
// palette that lacks the colour from losing its nearest entry instead.
SDL_Surface* withoutColour(SDL_Surface* surface, uint32_t trans) {
  // The source surface is not freed here; the caller keeps it. Only fully opaque pixels equal to
  // the key are cleared, and they become 0, fully transparent black. Example: trans 0xFF00FFFF
  // loses its low byte and gives key 0xFF00FF, so pixels 0xFFFF00FF are cleared.
  SDL_Surface* argb = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_ARGB8888);
  if (!argb) return nullptr;
  const uint32_t key = trans >> 8 & 0x00FFFFFFu;
  for (int y = 0; y < argb->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(argb->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      if (row[x] == (0xFF000000u | key)) row[x] = 0;
    }
  }
  return argb;
}

// What a group passes on to its children.
struct GroupState {
  // Each default is the neutral value: no offset, full opacity, white tint, parallax 1 and
  // visible. A layer outside any group therefore keeps its own values.
  float x = 0.0f, y = 0.0f;
  float opacity = 1.0f;
  uint32_t tint = 0xFFFFFFFFu;
  float parallaxX = 1.0f, parallaxY = 1.0f;
  bool visible = true;
};

// A speed property: a number of pixels per second, 0 for anything else.
float speedProperty(const Properties& properties, const char* name) {
  // A value of 1e30 or more, an infinity, or a NaN (which fails every comparison) all give 0, so
  // the cast to float only ever meets a value it can hold.
  const double value = Halvex::propertyFloat(properties, name, 0.0);
  return std::fabs(value) < 1e30 ? static_cast<float>(value) : 0.0f;
}

// Attributes every kind of layer has, with the group's settings applied.
int readLayerCommon(LevelBuilder& level, const Element* element, const GroupState& group,
                    Layer& layer, GroupState& own) {
  // The name is taken first, so that every failure message below can name the layer.
  if (const char* name = text(element, "name")) layer.name = name;
  float offsetX = 0, offsetY = 0, opacity = 1, parallaxX = 1, parallaxY = 1;
  bool visible = true;
  if (!readFloat(element, "offsetx", 0.0f, offsetX) ||
      !readFloat(element, "offsety", 0.0f, offsetY) ||
      !readFloat(element, "opacity", 1.0f, opacity) ||
      !readFloat(element, "parallaxx", 1.0f, parallaxX) ||
      !readFloat(element, "parallaxy", 1.0f, parallaxY) ||
      !readBool(element, "visible", true, visible)) {
    return level.fail(TMX_BAD_LAYER, "layer '%s' has an attribute that is not a number",
                      quoted(layer.name).c_str());
  }
  // Opacity is clamped to 0..1 before it multiplies the group's, so the product stays within 0..1
  // as well.
  if (opacity < 0.0f) opacity = 0.0f;
  if (opacity > 1.0f) opacity = 1.0f;
  uint32_t tint = 0xFFFFFFFFu;
  if (const char* tintText = text(element, "tintcolor")) {
    if (!parseColor(tintText, tint)) {
      return level.fail(TMX_BAD_LAYER, "layer '%s' has a tint that is not a colour",
                        quoted(layer.name).c_str());
    }
  }
  // A group's tint multiplies its children's, channel by channel.
  own.tint = 0;
  // Each of the four bytes is a product rounded to the nearest value. A group channel of 255 with
  // a layer channel of 128 gives (32640 + 127) / 255 = 128, and 128 with 128 gives 16511 / 255 =
  // 64.
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = group.tint >> shift & 0xFF, b = tint >> shift & 0xFF;
    own.tint |= ((a * b + 127) / 255) << shift;
  }
  own.x = group.x + offsetX;
  own.y = group.y + offsetY;
  own.opacity = group.opacity * opacity;
  own.parallaxX = group.parallaxX * parallaxX;
  own.parallaxY = group.parallaxY * parallaxY;
  own.visible = group.visible && visible;
  // Properties must be read before the speeds below, which are taken from them.
  if (!readProperties(element, layer.properties)) {
    return level.fail(TMX_BAD_LAYER, "layer '%s' has a property without a name",
                      quoted(layer.name).c_str());
  }
  layer.x = own.x;
  layer.y = own.y;
  layer.opacity = own.opacity;
  layer.tint = own.tint;
  // alpha is the combined opacity on a 0..255 scale, rounded: an opacity of 0.5 gives 128.
  layer.alpha = static_cast<int32_t>(std::lround(own.opacity * 255.0f));
  layer.parallaxX = own.parallaxX;
  layer.parallaxY = own.parallaxY;
  // Every layer gets LF_UPDATE. LF_RENDER is set only when the layer and every group above it are
  // visible, and LF_AUTOSCROLL only when either speed is nonzero.
  layer.flags = LF_UPDATE | (own.visible ? LF_RENDER : 0u);
  layer.speedX = speedProperty(layer.properties, "speedx");
  layer.speedY = speedProperty(layer.properties, "speedy");
  if (layer.speedX != 0.0f || layer.speedY != 0.0f) layer.flags |= LF_AUTOSCROLL;
  return 0;
}

// Hands a new layer to the level at once, so that it is released with the
// level on any later failure.
template <typename Kind>
Kind* addLayer(LevelBuilder& level) {
  // With nothrow, a failed allocation gives null instead of an exception. The layer becomes the
  // level's through push_back; if that throws, the layer is deleted here, so it does not leak.
  auto* layer = new (std::nothrow) Kind();
  if (!layer) return nullptr;
  try {
    level.layers.push_back(layer);
  } catch (...) {
    delete layer;
    return nullptr;
  }
  return layer;
}

// Objects and pictures are placed in pixels from cell (0, 0); on an infinite
// map they move with the level's origin.
void shiftToOrigin(const LevelBuilder& level, Layer& layer) {
  // originX and originY count cells and are set by measureChunks from the chunk box. On an
  // orthogonal map the shift is the origin times the tile size: originX -3 with 32-pixel tiles
  // moves the layer 96 pixels to the right. Other orientations get the pixel offset of that origin
  // from originShift.
  if (level.orientation == MO_ORTHOGONAL) {
    layer.x -= static_cast<float>(level.originX * level.tileWidth);
    layer.y -= static_cast<float>(level.originY * level.tileHeight);
    return;
  }
  const detail::MapGeometry g = detail::MapGeometry::make(
      level.orientation, level.staggerAxis, level.staggerIndex, level.hexSideLength,
      level.tileWidth, level.tileHeight, level.mapWidth, level.mapHeight);
  double dx = 0.0, dy = 0.0;
  detail::originShift(g, level.originX, level.originY, dx, dy);
  layer.x -= static_cast<float>(dx);
  layer.y -= static_cast<float>(dy);
}

// The map's orientation: orthogonal (also when not given), isometric,
// staggered or hexagonal, with the stagger axis and index and the hexagon
// side of the last two. 0 or a code.
int readOrientation(LevelBuilder& level, const Element* map) {
  const char* orientation = text(map, "orientation");
  const char* const names[] = {"orthogonal", "isometric", "staggered", "hexagonal"};
  // A missing attribute means orthogonal. A value that matches none of the four names leaves -1
  // and fails; otherwise the matching index is stored as the orientation.
  level.orientation = orientation ? -1 : MO_ORTHOGONAL;
  for (int i = 0; orientation && i < 4; ++i) {
    if (!std::strcmp(orientation, names[i])) level.orientation = i;
  }
  if (level.orientation < 0) {
    return level.fail(TMX_NOT_ORTHOGONAL,
                      "it is %s, only orthogonal, isometric, staggered and hexagonal maps are "
                      "supported",
                      quoted(orientation).c_str());
  }
  // Stagger axis and index matter only for staggered and hexagonal maps, and an absent attribute
  // leaves the builder's value as it was. The hexagon side length is 0 when absent and must lie
  // from 0 to kMaxTileSize.
  if (level.orientation != MO_STAGGERED && level.orientation != MO_HEXAGONAL) return 0;
  if (const char* axis = text(map, "staggeraxis")) {
    if (std::strcmp(axis, "x") != 0 && std::strcmp(axis, "y") != 0) {
      return level.fail(TMX_BAD_MAP, "its stagger axis %s is not x or y", quoted(axis).c_str());
    }
    level.staggerAxis = axis[0] == 'x' ? SA_X : SA_Y;
  }
  if (const char* index = text(map, "staggerindex")) {
    if (std::strcmp(index, "odd") != 0 && std::strcmp(index, "even") != 0) {
      return level.fail(TMX_BAD_MAP, "its stagger index %s is not odd or even",
                        quoted(index).c_str());
    }
    level.staggerIndex = index[0] == 'e' ? SI_EVEN : SI_ODD;
  }
  if (level.orientation == MO_HEXAGONAL) {
    int64_t side = 0;
    if (!readInt(map, "hexsidelength", 0, kMaxTileSize, 0, side)) {
      return level.fail(TMX_BAD_MAP, "its hexagon side length is not a number from 0 to %lld",
                        static_cast<long long>(kMaxTileSize));
    }
    level.hexSideLength = static_cast<int32_t>(side);
  }
  return 0;
}

// Whether the level's pixels, as its orientation lays out a map of that many
// cells of that size, stay within an int.
bool levelFitsPixels(const LevelBuilder& level, int64_t width, int64_t height, int64_t tileWidth,
                     int64_t tileHeight) {
  const detail::MapGeometry g = detail::MapGeometry::make(
      level.orientation, level.staggerAxis, level.staggerIndex, level.hexSideLength,
      static_cast<int32_t>(tileWidth), static_cast<int32_t>(tileHeight), width, height);
  // The pixel size comes from the orientation's own layout rather than from width times tile
  // width. Both sides must lie from 0 to INT32_MAX.
  const int64_t w = g.pixelWidth(), h = g.pixelHeight();
  return w >= 0 && h >= 0 && w <= INT32_MAX && h <= INT32_MAX;
}

// The chunks of every tile layer of an infinite map, counted.
struct ChunkBox {
  // The box starts inverted, with left beyond right, so the first chunk sets all four sides
  // through min and max.
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  uint64_t cells = 0;   // cells the chunks hold
  uint64_t layers = 0;  // tile layers
};

// An infinite staggered or hexagonal map whose box starts on an odd row or
// column (stagger axis y or x) starts one earlier instead, so that the rows
// or columns that move stay those of the file.
void keepStaggerParity(const LevelBuilder& level, ChunkBox& box) {
  if (level.orientation != MO_STAGGERED && level.orientation != MO_HEXAGONAL) return;
  // The low-bit test works for negative positions too: a left of -3 has its low bit set and
  // becomes -4, while -4 stays as it is.
  if (level.staggerAxis == SA_X && (box.left & 1)) --box.left;
  if (level.staggerAxis == SA_Y && (box.top & 1)) --box.top;
}

int measureLayers(LevelBuilder& level, const Element* parent, ChunkBox& box, int depth) {
  // The recursion is bounded before any child is walked, on top of the text check that groupDepth
  // makes in open.
  if (depth > kMaxGroupDepth) {
    return level.fail(TMX_BAD_LAYER, "group layers are nested more than %d deep", kMaxGroupDepth);
  }
  for (const Element* child = parent->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (!std::strcmp(child->Name(), "group")) {
      if (int code = measureLayers(level, child, box, depth + 1)) return code;
      continue;
    }
    if (std::strcmp(child->Name(), "layer") != 0) continue;
    // Every tile layer counts, even one without chunks, because each will get the whole box.
    // readChunk checks each chunk before its edges widen the box, and cells sums the chunk areas.
    ++box.layers;
    const Element* data = child->FirstChildElement("data");
    for (const Element* element = data ? data->FirstChildElement("chunk") : nullptr; element;
         element = element->NextSiblingElement("chunk")) {
      Chunk chunk;
      if (int code = readChunk(level, element, chunk)) return code;
      box.left = std::min(box.left, chunk.x);
      box.top = std::min(box.top, chunk.y);
      box.right = std::max(box.right, chunk.x + chunk.width);
      box.bottom = std::max(box.bottom, chunk.y + chunk.height);
      box.cells += static_cast<uint64_t>(chunk.width * chunk.height);
    }
  }
  return 0;
}

// An infinite map becomes the box around its chunks. Every tile layer gets the
// whole box, so the chunks must fill a fair share of it: a few chunks far
// apart would otherwise ask for many cells the file does not hold.
int measureChunks(LevelBuilder& level, const Element* map) {
  ChunkBox box;
  if (int code = measureLayers(level, map, box, 0)) return code;
  if (box.cells == 0) {
    // No tile data: the map keeps its given size.
    box.left = box.top = 0;
    box.right = level.mapWidth;
    box.bottom = level.mapHeight;
  }
  keepStaggerParity(level, box);
  const auto width = static_cast<uint64_t>(box.right - box.left);
  const auto height = static_cast<uint64_t>(box.bottom - box.top);
  const uint64_t cells = width * height;
  // The first two tests keep the pixel size within an int. The last requires that the cells all
  // layers will hold stay within 16 times the chunk cells plus 65536. Example: one layer with two
  // 16x16 chunks at (0,0) and (1000,1000) spans 1016x1016 = 1032256 cells, against 16 × 512 +
  // 65536 = 73728, so it fails.
  if (width > INT32_MAX / static_cast<uint64_t>(level.tileWidth) ||
      height > INT32_MAX / static_cast<uint64_t>(level.tileHeight) ||
      cells > level.limits.maxCells || cells * box.layers > kChunkFill * box.cells + kChunkSlack) {
    return level.fail(
        TMX_TOO_MANY_CELLS, "its chunks span %llux%llu cells, far more than they hold",
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
  }
  // The box replaces the declared map size, and its top-left corner becomes the origin that object
  // and image layers shift by.
  level.mapWidth = static_cast<int32_t>(width);
  level.mapHeight = static_cast<int32_t>(height);
  level.originX = box.left;
  level.originY = box.top;
  if (!levelFitsPixels(level, level.mapWidth, level.mapHeight, level.tileWidth, level.tileHeight)) {
    return level.fail(TMX_BAD_MAP, "its map is larger than %d pixels across", INT32_MAX);
  }
  return 0;
}

int loadTileLayer(LevelBuilder& level, const Element* element, const GroupState& group) {
  // The layer is added before its attributes are checked, so on any failure below the level's
  // destructor deletes it.
  auto* layer = addLayer<LayerTile>(level);
  if (!layer) return level.fail(TMX_NO_MEMORY, "no memory for a layer");
  GroupState own;
  if (int code = readLayerCommon(level, element, group, *layer, own)) return code;
  int64_t width = 0, height = 0;
  if (level.infinite) {
    // Every layer of an infinite map covers the box around all chunks.
    width = level.mapWidth;
    height = level.mapHeight;
  } else if (!readInt(element, "width", 1, INT32_MAX, level.mapWidth, width) ||
             !readInt(element, "height", 1, INT32_MAX, level.mapHeight, height)) {
    return level.fail(TMX_BAD_LAYER, "layer '%s' has a size that is not a positive number",
                      quoted(layer->name).c_str());
  }
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Three limits apply: the cells of this layer, the cells of all layers so far, and four bytes
  // per cell against the file size limit (1000x1000 cells means 4000000 bytes). totalCells grows
  // only after all three pass.
  if (cells > level.limits.maxCells || level.totalCells + cells > level.limits.maxTotalCells ||
      cells * sizeof(uint32_t) > level.limits.maxFileBytes) {
    return level.fail(TMX_TOO_MANY_CELLS, "layer '%s' claims %llu cells, beyond the load limit",
                      quoted(layer->name).c_str(), static_cast<unsigned long long>(cells));
  }
  level.totalCells += cells;
  layer->mapWidth = static_cast<int32_t>(width);
  layer->mapHeight = static_cast<int32_t>(height);
  layer->cellWidth = level.tileWidth;
  layer->cellHeight = level.tileHeight;
  const Element* data = element->FirstChildElement("data");
  if (!data) {
    return level.fail(TMX_BAD_TILE_DATA, "layer '%s' has no data", quoted(layer->name).c_str());
  }
  // The data is decoded against the layer's own size, not the map's.
  return decodeTileData(level, data, layer->mapWidth, layer->mapHeight, layer->cells);
}

int loadImageLayer(LevelBuilder& level, const Element* element, const String& folder,
                   const GroupState& group) {
  auto* layer = addLayer<LayerImage>(level);
  if (!layer) return level.fail(TMX_NO_MEMORY, "no memory for a layer");
  GroupState own;
  if (int code = readLayerCommon(level, element, group, *layer, own)) return code;
  // The shift comes after the group offsets are applied, so the picture moves with an infinite
  // map's origin.
  shiftToOrigin(level, *layer);
  bool repeatX = false, repeatY = false;
  if (!readBool(element, "repeatx", false, repeatX) ||
      !readBool(element, "repeaty", false, repeatY)) {
    return level.fail(TMX_BAD_LAYER, "image layer '%s' has a bad repeat flag", quoted(layer->name).c_str());
  }
  if (repeatX) layer->flags |= LF_REPEAT_X;
  if (repeatY) layer->flags |= LF_REPEAT_Y;
  // Image layers use no tile set, so they are ready at once; checkGids sets this flag only on tile
  // layers.
  layer->tileSetReady = 1;
  const Element* image = element->FirstChildElement("image");
  const char* source = image ? text(image, "source") : nullptr;
  // An absent or empty source leaves the layer without an image, and the load goes on.
  if (!source || !*source) return 0;  // an image layer without an image draws nothing
  uint32_t trans = 0;
  const char* transText = text(image, "trans");
  if (transText && !parseColor(transText, trans)) {
    return level.fail(TMX_BAD_IMAGE, "image layer '%s' has a bad transparent colour",
                      quoted(layer->name).c_str());
  }
  int imageId = 0;
  // Keying depends on whether trans is present, not on its value, so a transparent colour of any
  // value, black included, is applied.
  if (int code =
          level.loadImage(resolvePath(folder, source), transText != nullptr, trans, imageId)) {
    return code;
  }
  // The id is recorded so that the destructor closes it. If recording it fails, the image is
  // closed here instead.
  try {
    level.images.push_back(imageId);
  } catch (...) {
    Main::Current()->getImageMgr()->closeByOwner(imageId, IO_APPLICATION);
    return level.fail(TMX_NO_MEMORY, "no memory for an image layer");
  }
  layer->image = imageId;
  return 0;
}

int loadObjectLayer(LevelBuilder& level, const Element* element, const String& folder,
                    const GroupState& group) {
  auto* layer = addLayer<LayerObject>(level);
  if (!layer) return level.fail(TMX_NO_MEMORY, "no memory for a layer");
  GroupState own;
  if (int code = readLayerCommon(level, element, group, *layer, own)) return code;
  shiftToOrigin(level, *layer);
  // The layer already belongs to the level when loadObjects runs, so a failing object leaves the
  // layer to be freed with the level.
  layer->gridCellSize = level.tileWidth;
  layer->tileSetReady = 1;
  return loadObjects(level, element, folder, *layer);
}

int loadLayers(LevelBuilder& level, const Element* parent, const String& folder,
               const GroupState& group, int depth) {
  if (depth > kMaxGroupDepth) {
    return level.fail(TMX_BAD_LAYER, "group layers are nested more than %d deep", kMaxGroupDepth);
  }
  for (const Element* child = parent->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const char* kind = child->Name();
    int code = 0;
    if (!std::strcmp(kind, "layer")) {
      // Children are handled in document order, so level.layers keeps the file's order, with
      // groups flattened away.
      code = loadTileLayer(level, child, group);
    } else if (!std::strcmp(kind, "objectgroup")) {
      code = loadObjectLayer(level, child, folder, group);
    } else if (!std::strcmp(kind, "imagelayer")) {
      code = loadImageLayer(level, child, folder, group);
    } else if (!std::strcmp(kind, "group")) {
      // A group is no layer of its own: its settings pass to its children.
      LayerImage holder;
      GroupState own;
      code = readLayerCommon(level, child, group, holder, own);
      if (!code) code = loadLayers(level, child, folder, own, depth + 1);
    } else if (!std::strcmp(kind, "tileset") && depth == 0) {
      code = loadTileSet(level, child, folder);
    }
    if (code) return code;
  }
  return 0;
}

// Every global id of the level must name a tile of one of its tile sets; a
// tile object without a size takes its tile's.
int checkGids(LevelBuilder& level) {
  std::sort(level.tileSets.begin(), level.tileSets.end(),
            [](const TileSet* a, const TileSet* b) { return a->globalId < b->globalId; });
  for (Layer* layer : level.layers) {
    if (layer->getType() == LT_TILE) {
      auto& tiles = static_cast<LayerTile&>(*layer);
      // Neighbouring cells mostly share a tile set: remember the last range.
      uint32_t low = 1, high = 0;
      for (uint32_t cell : tiles.cells) {
        const uint32_t gid = cell & TF_GID_MASK;
        if (gid == 0 || (gid >= low && gid <= high)) continue;
        int32_t local = 0;
        const TileSet* set = findTile(level, gid, local);
        if (!set) {
          return level.fail(TMX_UNKNOWN_GID, "layer '%s' shows global id %u of no tile set",
                            quoted(layer->name).c_str(), gid);
        }
        if (set->kind == TSK_TILESET) {
          low = static_cast<uint32_t>(set->globalId);
          high = low + static_cast<uint32_t>(std::max(set->tiles, set->sheetTiles)) - 1;
        }
      }
      tiles.tileSetReady = 1;
    } else if (layer->getType() == LT_OBJECT) {
      for (MapObject* object : static_cast<LayerObject&>(*layer).objects) {
        if (object->shape != OS_TILE) continue;
        int32_t local = 0;
        const TileSet* set = findTile(level, object->gid, local);
        if (!set) {
          return level.fail(TMX_UNKNOWN_GID, "object %d shows global id %u of no tile set",
                            object->id, object->gid & TF_GID_MASK);
        }
        // A tile object with a width or height of 0 takes the tile set's tile size. In a
        // collection it takes instead the size of that tile's own image, when the tile and the
        // image can still be found.
        if (object->width == 0.0f || object->height == 0.0f) {
          int width = set->tileWidth, height = set->tileHeight;
          if (set->kind == TSK_COLLECTION) {
            Tile* tile = Main::Current()->getTileMgr()->get(set->resources.at(local));
            Image* image = tile ? Main::Current()->getImageMgr()->get(tile->getImage()) : nullptr;
            if (image) {
              width = image->getWidth();
              height = image->getHeight();
            }
          }
          if (object->width == 0.0f) object->width = static_cast<float>(width);
          if (object->height == 0.0f) object->height = static_cast<float>(height);
        }
      }
    }
  }
  return 0;
}

}  // namespace

// The parsed document belongs to this holder and is deleted with it, and root points into it.
LevelBuilder::Document::~Document() {
  delete document;
}

LevelBuilder::LevelBuilder(FileSource& source, const Limits& limits, const String& resourcePrefix)
    : source(source), limits(limits), prefix_(resourcePrefix) {
  // The managers are fetched once here; the destructor and the image and tile makers work through
  // them.
  Main* main = Main::Current();
  images_ = main->getImageMgr();
  tiles_ = main->getTileMgr();
}

LevelBuilder::~LevelBuilder() {
  // Everything still listed is freed. Tile ids that are positive, carry the tile manager's tag and
  // still exist are closed. Tile sets and layers are deleted, and images are closed through
  // closeByOwner with IO_APPLICATION.
  for (TileSet* tileSet : tileSets) {
    for (const auto& resource : tileSet->resources) {
      const int32_t id = resource.second;
      if (id > 0 && (static_cast<uint32_t>(id) & kManagerTagMask) == IO_TILE && tiles_->get(id)) {
        tiles_->close(id);
      }
    }
    delete tileSet;
  }
  for (Layer* layer : layers) delete layer;
  for (int32_t image : images) {
    if (image > 0) images_->closeByOwner(image, IO_APPLICATION);
  }
}

void LevelBuilder::release() {
  // The lists are emptied without freeing anything, so the destructor then finds nothing to free
  // and the objects stay alive for whoever kept them.
  tileSets.clear();
  tileSetsByGid.clear();
  tileSetsBySource.clear();
  layers.clear();
  images.clear();
}

int LevelBuilder::fail(int code, const char* format, ...) {
  // Only the first failure is recorded. Callers that pass a code upward while unwinding may call
  // fail again, but the first reason stands. Example: when a picture does not decode inside
  // loadImage, the image layer and map loaders return TMX_BAD_IMAGE with that original message.
  if (code_ == 0) {
    code_ = code;
    va_list args;
    va_start(args, format);
    why_.clear();
    appendFormatV(why_, format, args);
    va_end(args);
  }
  return code;
}

String LevelBuilder::resourceName(const char* what, long number) const {
  // With prefix "lvl", resourceName("image", 3) gives "lvl/image3". makeTile passes an empty what,
  // so tile 7 becomes "lvl/7".
  return formatText("%s/%s%ld", prefix_.c_str(), what, number);
}

int LevelBuilder::open(const String& path, const char* rootName, Document& document) {
  // chain_ holds the files currently open, from the map downward, so finding the path there means
  // the file refers back to one of the files that include it. The depth limit is tested before
  // anything is read.
  for (const String& reading : chain_) {
    if (reading == path) {
      return fail(TMX_REFERENCE_LOOP, "'%s' refers back to itself", quoted(path).c_str());
    }
  }
  if (chain_.size() > limits.maxIncludeDepth) {
    return fail(TMX_REFERENCE_LOOP, "'%s' is referred to more than %u files deep", quoted(path).c_str(),
                limits.maxIncludeDepth);
  }
  Vector<char> bytes;
  String why;
  if (int code = source.readDocument(path, rootName, limits.maxFileBytes, bytes, why)) {
    return fail(code, "%s", why.c_str());
  }
  if (groupDepth(bytes.data()) > kMaxGroupDepth) {
    return fail(TMX_BAD_LAYER, "group layers are nested more than %d deep", kMaxGroupDepth);
  }
  document.document = new (std::nothrow) KitXMLDocument();
  if (!document.document) return fail(TMX_NO_MEMORY, "no memory to read '%s'", quoted(path).c_str());
  // The last byte of bytes is left out of the parse. The depth error is tested before the general
  // error check so that it gets its own message.
  document.document->Parse(bytes.data(), bytes.size() - 1);
  if (document.document->ErrorID() == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED) {
    return fail(TMX_MALFORMED_XML, "'%s' nests its elements too deep", quoted(path).c_str());
  }
  if (document.document->Error()) {
    return fail(TMX_MALFORMED_XML, "'%s' is not well-formed XML (line %d)", quoted(path).c_str(),
                document.document->ErrorLineNum());
  }
  document.root = document.document->RootElement();
  if (!document.root || std::strcmp(document.root->Name(), rootName) != 0) {
    return fail(TMX_MALFORMED_XML, "'%s' has no <%s> root element", quoted(path).c_str(), rootName);
  }
  // Only a successful open enters the chain. loadMap calls leave only after its layers and tile
  // sets are read, so any file those refer to sees the map as still open.
  chain_.push_back(path);
  return 0;
}

void LevelBuilder::leave() {
  if (!chain_.empty()) chain_.pop_back();
}

int LevelBuilder::loadImage(const String& path, bool keyed, uint32_t trans, int& imageId) {
  Vector<char> bytes;
  String why;
  if (int code = source.read(path, limits.maxFileBytes, bytes, why)) {
    // An unreadable picture is reported as TMX_BAD_IMAGE. Other read codes, such as a file beyond
    // the size limit, pass through unchanged.
    return fail(code == TMX_FILE_UNREADABLE ? TMX_BAD_IMAGE : code, "%s", why.c_str());
  }
  uint64_t width = 0, height = 0;
  // The size the header claims is checked before decoding, against both the per-image limit and
  // the running total. A header that cannot tell skips this check, and totalPixels later grows by
  // the decoded size.
  if (imageSize(bytes, width, height) && (width * height > limits.maxImagePixels ||
                                          totalPixels + width * height > limits.maxTotalPixels)) {
    return fail(TMX_BAD_IMAGE, "image '%s' claims %llux%llu pixels, beyond the load limit",
                quoted(path).c_str(), static_cast<unsigned long long>(width),
                static_cast<unsigned long long>(height));
  }
  // Decoded here rather than by the image manager, so that a picture that
  // does not decode is reported once, as the level's failure.
  SDL_Surface* surface = nullptr;
  if (SDL_IOStream* stream = SDL_IOFromConstMem(bytes.data(), bytes.size() - 1)) {
    surface = decodeImageBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size() - 1, stream);
    SDL_CloseIO(stream);
  }
  if (!surface) return fail(TMX_BAD_IMAGE, "image '%s' does not decode", quoted(path).c_str());
  // With keying, the decoded surface is destroyed and replaced by its cleared ARGB copy.
  if (keyed) {
    SDL_Surface* cleared = withoutColour(surface, trans);
    SDL_DestroySurface(surface);
    surface = cleared;
    if (!surface) return fail(TMX_NO_MEMORY, "no memory for image '%s'", quoted(path).c_str());
  }
  // imagesRead_ counts the images made, so each one gets a distinct resource name. On failure the
  // surface is destroyed and any image already created is closed.
  const int id = images_->create(resourceName("image", ++imagesRead_), 10);
  if (id < 0 || !images_->get(id)->attachSurface(surface, true)) {
    SDL_DestroySurface(surface);
    if (id > 0) images_->close(id);
    return fail(TMX_NO_MEMORY, "no image for '%s' can be made (%d)", quoted(path).c_str(), id);
  }
  Image* image = images_->get(id);
  totalPixels +=
      static_cast<uint64_t>(image->getWidth()) * static_cast<uint64_t>(image->getHeight());
  imageId = id;
  return 0;
}

int LevelBuilder::makeTile(int imageId, int number, int& tileId) {
  const int id = tiles_->create(resourceName("", number), 10);
  // On either failure the image is closed here, so the caller has nothing left to release.
  if (id < 0) {
    images_->closeByOwner(imageId, IO_APPLICATION);
    return fail(TMX_NO_MEMORY, "tile %d cannot be made (%d)", number, id);
  }
  const int attached = tiles_->get(id)->setImage(imageId);
  if (attached != 0) {
    tiles_->close(id);
    images_->closeByOwner(imageId, IO_APPLICATION);
    return fail(TMX_BAD_IMAGE, "tile %d does not take its image (%d)", number, attached);
  }
  tileId = id;
  return 0;
}

int LevelBuilder::pictureTile(const String& path, bool keyed, uint32_t trans, int number,
                              int& tileId) {
  // The key joins the colour key with the path, so one file loaded with different transparent
  // colours, or with none, gets separate tiles: "-|a.png", and "00ff00ff|a.png" for trans
  // 0x00FF00FF.
  const String key = (keyed ? formatText("%08x|", trans) : String("-|")) + path;
  const auto known = pictureTiles_.find(key);
  if (known != pictureTiles_.end()) {
    tileId = known->second;
    return 0;
  }
  int imageId = 0;
  if (int code = loadImage(path, keyed, trans, imageId)) return code;
  if (int code = makeTile(imageId, number, tileId)) return code;
  try {
    pictureTiles_.emplace(key, tileId);
  } catch (const std::bad_alloc&) {
    // Only the sharing is lost: the tile stays the caller's alone.
  }
  return 0;
}

int loadMap(LevelBuilder& level, const String& path) {
  LevelBuilder::Document document;
  // document lives until loadMap returns, so map and its child elements stay valid for the whole
  // walk.
  if (int code = level.open(path, "map", document)) return code;
  const Element* map = document.root;
  // Orientation is read first because levelFitsPixels and measureChunks lay the map out by it.
  if (int code = readOrientation(level, map)) return code;
  bool infinite = false;
  if (!readBool(map, "infinite", false, infinite)) {
    return level.fail(TMX_BAD_MAP, "its infinite flag is not 0 or 1");
  }
  level.infinite = infinite;
  int64_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
  if (!has(map, "width") || !has(map, "height") || !has(map, "tilewidth") ||
      !has(map, "tileheight") || !readInt(map, "width", 1, INT32_MAX, 0, width) ||
      !readInt(map, "height", 1, INT32_MAX, 0, height) ||
      !readInt(map, "tilewidth", 1, kMaxTileSize, 0, tileWidth) ||
      !readInt(map, "tileheight", 1, kMaxTileSize, 0, tileHeight)) {
    return level.fail(TMX_BAD_MAP, "its map or tile size is missing, not positive or absurd");
  }
  // These int64 products cannot overflow, since each is at most INT32_MAX times 16384. Example: a
  // width of 200000 with 16384-pixel tiles is 3276800000 pixels, beyond INT32_MAX.
  if (width * tileWidth > INT32_MAX || height * tileHeight > INT32_MAX ||
      !levelFitsPixels(level, width, height, tileWidth, tileHeight)) {
    return level.fail(TMX_BAD_MAP, "its map is larger than %d pixels across", INT32_MAX);
  }
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > level.limits.maxCells) {
    return level.fail(TMX_TOO_MANY_CELLS, "it claims %lldx%lld cells, beyond the load limit",
                      static_cast<long long>(width), static_cast<long long>(height));
  }
  level.mapWidth = static_cast<int32_t>(width);
  level.mapHeight = static_cast<int32_t>(height);
  level.tileWidth = static_cast<int32_t>(tileWidth);
  level.tileHeight = static_cast<int32_t>(tileHeight);
  // An infinite map's declared size is replaced by its chunk box before any layer is loaded,
  // because every tile layer takes that size.
  if (infinite) {
    if (int code = measureChunks(level, map)) return code;
  }
  if (const char* order = text(map, "renderorder")) {
    const char* const orders[] = {"right-down", "right-up", "left-down", "left-up"};
    // The matching index from 0 to 3 becomes the render order; a name that matches none fails.
    level.renderOrder = -1;
    for (int i = 0; i < 4; ++i) {
      if (!std::strcmp(order, orders[i])) level.renderOrder = i;
    }
    if (level.renderOrder < 0) {
      return level.fail(TMX_BAD_MAP, "its render order '%s' is unknown", quoted(order).c_str());
    }
  }
  if (const char* color = text(map, "backgroundcolor")) {
    if (!parseColor(color, level.background)) {
      return level.fail(TMX_BAD_MAP, "its background colour '%s' is not a colour",
                        quoted(color).c_str());
    }
  }
  if (!readProperties(map, level.properties)) {
    return level.fail(TMX_BAD_MAP, "it has a property without a name");
  }
  // Relative image and tile set paths are resolved against the map's own folder.
  const String folder = folderOf(path);
  const GroupState top;
  level.mapPath = path;
  if (int code = loadLayers(level, map, folder, top, 0)) return code;
  level.leave();
  try {
    // Global ids are checked only after every layer and tile set is loaded. A bad_alloc thrown
    // there becomes TMX_NO_MEMORY instead of escaping the load.
    return checkGids(level);
  } catch (const std::bad_alloc&) {
    return level.fail(TMX_NO_MEMORY, "no memory to check the level");
  }
}

}  // namespace Halvex::tmx
