// A loaded level as text, for comparing two loads of one level.
#include "level_description.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_set.h"

namespace Halvex::testing {

namespace {

// Six significant digits in %g form, so small float noise does not show; e.g. 0.1f prints as 0.1,
// and 1e7 as 1e+07.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Properties by name (the exporter sorts them), with a plain string's type
// spelled out. Members of class properties carry no types in JSON: only
// their values are compared.
void describeProperties(std::ostringstream& out, const Properties& properties, bool typed,
                        const std::string& indent) {
  // Pointers are sorted so the properties themselves stay in place; properties with equal names
  // keep no set order between them.
  std::vector<const Property*> sorted;
  for (const Property& property : properties) sorted.push_back(&property);
  std::sort(sorted.begin(), sorted.end(),
            [](const Property* a, const Property* b) { return a->name < b->name; });
  for (const Property* property : sorted) {
    out << indent << "property " << property->name;
    // An empty type prints as "string", so a property without a type and one typed "string" give
    // the same line.
    if (typed) out << " : " << (property->type.empty() ? "string" : property->type.c_str());
    out << " [" << property->propertyType << "] = " << property->value << "\n";
    // Members are listed two spaces deeper, without types.
    describeProperties(out, property->members, false, indent + "  ");
  }
}

// A global id as the tile it names.
std::string tileOf(TileEngine& engine, uint32_t gid) {
  // When the bits kept by TF_GID_MASK are zero, the cell is shown as "-", whatever its other bits
  // hold.
  if ((gid & TF_GID_MASK) == 0) return "-";
  int32_t local = 0;
  const TileSet* set = engine.findTileSet(gid, &local);
  std::ostringstream out;
  // The top four bits of the gid print after '/'. A gid that no set claims prints "?" with
  // whatever local id findTileSet left, starting from 0.
  out << (set ? set->name.c_str() : "?") << ":" << local << "/" << (gid >> 28);
  return out.str();
}

void describeObject(std::ostringstream& out, TileEngine& engine, const MapObject& object,
                    bool ids) {
  // With ids off, every object prints id -1, so two loads that give a hand-written file's objects
  // different ids still match.
  out << "  object " << (ids ? object.id : -1) << " '" << object.name << "' class '" << object.type
      << "' shape " << object.shape << " at " << number(object.x) << "," << number(object.y)
      << " size " << number(object.width) << "x" << number(object.height) << " turned "
      << number(object.rotation) << (object.visible ? "" : " hidden") << " tile "
      << tileOf(engine, object.gid) << " text '" << object.text << "' points";
  for (const ObjectPoint& point : object.points) {
    out << " " << number(point.x) << "," << number(point.y);
  }
  out << "\n";
  describeProperties(out, object.properties, true, "    ");
}

}  // namespace

bool hasObjectsWithoutId(TileEngine& engine) {
  // Layer slots run from 1 through getLayerSlots() inclusive; an empty slot gives null and is
  // skipped.
  for (int slot = 1; slot <= engine.getLayerSlots(); ++slot) {
    Layer* layer = engine.getLayer(slot);
    if (!layer || layer->getType() != LT_OBJECT) continue;
    for (const MapObject* object : static_cast<LayerObject&>(*layer).objects) {
      // A single object without an id is enough to return true.
      if (object->id == 0) return true;
    }
  }
  return false;
}

std::string describeLevel(TileEngine& engine, bool withIds) {
  std::ostringstream out;
  out << "map " << engine.getMapWidth() << "x" << engine.getMapHeight() << " cells of "
      << engine.getTileWidth() << "x" << engine.getTileHeight() << ", order "
      << engine.getRenderOrder() << "\n";
  describeProperties(out, engine.getProperties(), true, "  ");
  std::vector<const TileSet*> sets;
  for (int index = 0; index < engine.getTileSetCount(); ++index) sets.push_back(engine.getTileSet(index));
  // A stable sort by name, so the order in which a file lists its tile sets does not matter; sets
  // with the same name keep the engine's order.
  std::stable_sort(sets.begin(), sets.end(),
                   [](const TileSet* a, const TileSet* b) { return a->name < b->name; });
  for (const TileSet* held : sets) {
    const TileSet& set = *held;
    out << "tile set '" << set.name << "' kind " << set.kind << " tiles " << set.tiles << "/"
        << set.sheetTiles << " of " << set.tileWidth << "x" << set.tileHeight << " spacing "
        << set.spacing << " margin " << set.margin << " columns " << set.columns << " offset "
        << set.tileOffsetX << "," << set.tileOffsetY << " alignment " << set.objectAlignment
        << " resources " << set.resources.size() << "\n";
    describeProperties(out, set.properties, true, "  ");
    std::vector<int32_t> ids;
    // Ids are gathered and sorted so that the text does not depend on the container's iteration
    // order.
    for (const auto& animation : set.animations) ids.push_back(animation.first);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
      const TileAnimation& animation = set.animations.at(id);
      out << "  animation " << id << ":";
      for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        // durations is indexed alongside frames, so each animation needs at least as many
        // durations as frames.
        out << " " << animation.frames[i] << "@" << animation.durations[i];
      }
      out << "\n";
    }
    // The same vector is reused for the tile data ids.
    ids.clear();
    for (const auto& data : set.tileData) ids.push_back(data.first);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
      const TileData& data = set.tileData.at(id);
      out << "  tile " << id << " class '" << data.type << "' probability "
          << number(data.probability) << " size " << data.width << "x" << data.height << "\n";
      describeProperties(out, data.properties, true, "    ");
      // A tile's shapes print as objects do, following withIds.
      for (const MapObject& shape : data.shapes) describeObject(out, engine, shape, withIds);
    }
  }
  for (int slot = 1; slot <= engine.getLayerSlots(); ++slot) {
    Layer* layer = engine.getLayer(slot);
    if (!layer) continue;
    out << "layer " << slot << " '" << layer->name << "' type " << layer->getType() << " at "
        << number(layer->x) << "," << number(layer->y) << " opacity " << number(layer->opacity)
        << " tint " << std::hex << layer->tint << std::dec << " flags " << layer->flags
        << " parallax " << number(layer->parallaxX) << "," << number(layer->parallaxY)
        << " speed " << number(layer->speedX) << "," << number(layer->speedY) << "\n";
    describeProperties(out, layer->properties, true, "  ");
    if (layer->getType() == LT_TILE) {
      auto& tiles = static_cast<LayerTile&>(*layer);
      out << "  cells " << tiles.mapWidth << "x" << tiles.mapHeight << ":";
      // Every stored cell, in order, empty ones as "-".
      for (uint32_t cell : tiles.cells) out << " " << tileOf(engine, cell);
      out << "\n";
    } else if (layer->getType() == LT_OBJECT) {
      for (const MapObject* object : static_cast<LayerObject&>(*layer).objects) {
        describeObject(out, engine, *object, withIds);
      }
    } else if (layer->getType() == LT_IMAGE) {
      // Only the image's size is compared; -1x-1 when the id names no image.
      Image* image = Main::Current()->getImageMgr()->get(static_cast<LayerImage&>(*layer).image);
      out << "  image " << (image ? image->getWidth() : -1) << "x"
          << (image ? image->getHeight() : -1) << "\n";
    }
  }
  return out.str();
}

// The first line where two descriptions part.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return "";
    // A side that ran out holds an empty string, because getline clears it before it fails, so
    // that side's quote shows empty. Each quote is cut to 400 characters, and the labels take a as
    // the TMX load.
    if (l != r || moreLeft != moreRight) {
      return "line " + std::to_string(line) + "\n  TMX:  " + l.substr(0, 400) + "\n  JSON: " +
             r.substr(0, 400);
    }
  }
}

std::vector<uint8_t> rgbaPixels(SDL_Surface* surface) {
  std::vector<uint8_t> out;
  // RGBA32 gives the byte order R, G, B, A in memory on any host, whatever the source format is.
  SDL_Surface* converted = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_RGBA32);
  if (!converted) return out;
  out.resize(static_cast<size_t>(converted->w) * converted->h * 4);
  for (int y = 0; y < converted->h; ++y) {
    // Rows lie pitch bytes apart, which may be more than w * 4; only the first w * 4 bytes of each
    // row are copied, so padding is dropped.
    const auto* row = static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch;
    std::copy(row, row + converted->w * 4,
              out.begin() + static_cast<std::ptrdiff_t>(y) * converted->w * 4);
  }
  // Only the converted copy is freed; the caller keeps its surface.
  SDL_DestroySurface(converted);
  return out;
}

long pictureDifference(TileEngine& a, TileEngine& b) {
  ImageMgr* images = Main::Current()->getImageMgr();
  // The true argument draws objects into both pictures; an id of 0 or below means no picture.
  const int pictureA = a.renderToImage("compared_a", true);
  const int pictureB = b.renderToImage("compared_b", true);
  // Stays -1 unless both pictures exist with the same origin and size: the same size with
  // different origins would shift one level against the other.
  long differing = -1;
  int leftA = 0, topA = 0, leftB = 0, topB = 0;
  a.getPictureOrigin(&leftA, &topA);
  b.getPictureOrigin(&leftB, &topB);
  Image* imageA = pictureA > 0 ? images->get(pictureA) : nullptr;
  Image* imageB = pictureB > 0 ? images->get(pictureB) : nullptr;
  if (imageA && imageB && leftA == leftB && topA == topB &&
      imageA->getWidth() == imageB->getWidth() && imageA->getHeight() == imageB->getHeight()) {
    const std::vector<uint8_t> pixelsA = rgbaPixels(imageA->getSurface());
    const std::vector<uint8_t> pixelsB = rgbaPixels(imageB->getSurface());
    if (pixelsA.size() == pixelsB.size() && !pixelsA.empty()) {
      differing = 0;
      // Pixels are counted, not channels: a pixel differs when any of its four bytes does; e.g.
      // one channel off in one pixel of a 10x10 picture gives 1.
      for (size_t p = 0; p < pixelsA.size(); p += 4) {
        if (!std::equal(pixelsA.begin() + p, pixelsA.begin() + p + 4, pixelsB.begin() + p)) {
          ++differing;
        }
      }
    }
  }
  // Both images are closed on every path, failure included, because renderToImage refuses a name
  // already in use and a later call would otherwise fail.
  if (pictureA > 0) images->close(pictureA);
  if (pictureB > 0) images->close(pictureB);
  return differing;
}

}  // namespace Halvex::testing
