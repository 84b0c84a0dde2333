// The tile engine's report: the engine's settings, its layers and its tile sets
// with the tiles they hold.
#include <cstdio>

#include "core/main.h"
#include "core/report.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "log/log.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"

namespace Halvex {

namespace {

// Flag words in report order.
struct FlagWord {
  uint32_t bit;
  const char* word;
};
// The words appear in the report in this array's order.
constexpr FlagWord kFlagWords[] = {
    {LF_UPDATE, "update "},         {LF_RENDER, "render "},     {LF_SMOOTH, "smooth "},
    {LF_AUTOSCROLL, "autoscroll "}, {LF_REPEAT_X, "repeat-x "}, {LF_REPEAT_Y, "repeat-y "},
    {LF_CELLGRID, "cellgrid "},     {LF_PAUSED, "paused "},
};

String flagsText(uint32_t flags) {
  String text = "Flags: ";
  // A flags value of 0 reads "disabled". Each word carries its own trailing space, so
  // LF_UPDATE|LF_RENDER gives "Flags: update render ". Bits not listed here print nothing.
  if (flags == 0) return text + "disabled ";
  for (const FlagWord& flag : kFlagWords) {
    if (flags & flag.bit) text += flag.word;
  }
  return text;
}

// Any storage value other than the two named ones reports as INTERNAL.
const char* storageWord(int32_t storage) {
  switch (storage) {
    case TSS_DISK:
      return "DISK";
    case TSS_CDC:
      return "CDC";
    default:
      return "INTERNAL";
  }
}

ImageMgr* imageManager() {
  Main* main = Main::Current();
  // Null when there is no Main, so callers print placeholders instead.
  return main ? main->getImageMgr() : nullptr;
}

TileMgr* tileManager() {
  Main* main = Main::Current();
  return main ? main->getTileMgr() : nullptr;
}

void reportLayerKind(const Layer& layer) {
  switch (layer.getType()) {
    case LT_TILE: {
      const auto& tile = static_cast<const LayerTile&>(layer);
      kitMsg(LL_INFO, "Type: LayerTile - Map size %dx%d - Cell size %dx%d - TileSet ready: %s\n",
             tile.mapWidth, tile.mapHeight, tile.cellWidth, tile.cellHeight,
             layer.tileSetReady ? "yes" : "no");
      break;
    }
    case LT_IMAGE: {
      const auto& picture = static_cast<const LayerImage&>(layer);
      ImageMgr* images = imageManager();
      // "Unknown" covers both a missing image manager and a missing image.
      Image* image = images ? images->get(picture.image) : nullptr;
      kitMsg(LL_INFO, "Type: LayerImage - Resource Image: '%s'\n",
             image ? image->getName().c_str() : "Unknown");
      break;
    }
    case LT_OBJECT: {
      const auto& objects = static_cast<const LayerObject&>(layer);
      kitMsg(LL_INFO,
             "Type: LayerObject - Spatial grid cell size %d - Number of object: %d objects\n",
             objects.gridCellSize, static_cast<int>(objects.objects.size()));
      break;
    }
    default:
      kitMsg(LL_INFO, "Type: Empty (No Tile/Image/Object)\n");
      break;
  }
}

void reportLayer(int slot, const Layer& layer) {
  kitMsg(LL_INFO, "\n");
  // "(Independent)" is shown unless either parallax factor is non-zero. snprintf keeps the text
  // within the 64 bytes.
  char parallax[64] = "(Independent)";
  if (layer.parallaxX != 0.0f || layer.parallaxY != 0.0f) {
    std::snprintf(parallax, sizeof parallax, "(Parallax: %.2f, %.2f)", layer.parallaxX,
                  layer.parallaxY);
  }
  kitMsg(LL_INFO, "- Layer ID '%d' name '%s' %s\n", slot, layer.name.c_str(), parallax);
  IndentScope indent;
  kitMsg(LL_INFO, "%s- Alpha: %d\n", flagsText(layer.flags).c_str(), layer.alpha);
  kitMsg(LL_INFO, "Pos: (%.2f, %.2f) - Speed: (%.2f, %.2f) px/s - MaxOffset: (%d, %d)\n", layer.x,
         layer.y, layer.speedX, layer.speedY, layer.maxOffsetX, layer.maxOffsetY);
  reportLayerKind(layer);
  kitMsg(LL_INFO, "Callbacks: Update(%s) Render(%s)\n", layer.update ? "YES" : "no",
         layer.render ? "YES" : "no");
}

void reportTileSet(const TileSet& set) {
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- TileSet Global ID '%d' - Type: %s - Tiles: %d\n", set.globalId,
         set.kind == TSK_TILESET ? "TILESET" : "COLLECTION", set.tiles);
  IndentScope indent;
  // The archive suffix appears only when the set names an archive.
  const String archive = set.archive.empty() ? String() : " - Archive: " + set.archive;
  kitMsg(LL_INFO, "Storage: %s - Path: '%s' - File: '%s'%s\n", storageWord(set.storage),
         set.path.c_str(), set.file.c_str(), archive.c_str());
  TileMgr* tiles = tileManager();
  const int animations = static_cast<int>(set.animations.size());
  if (set.kind == TSK_TILESET) {
    // A sheet's tile resource is kept under local id 0.
    auto sheet = set.resources.find(0);
    Tile* tile = tiles && sheet != set.resources.end() ? tiles->get(sheet->second) : nullptr;
    if (tile) {
      int width = 0, height = 0;
      tile->getCellSize(&width, &height);
      kitMsg(LL_INFO, "Resource: Tile id %#6x '%s' (%dx%d) - Animations: %d\n", tile->getID(),
             tile->getName().c_str(), width, height, animations);
    }
    // A loaded sheet is cut by its geometry, not by the tile's own cells.
    if (set.tileWidth > 0) {
      kitMsg(LL_INFO, "Cells: %dx%d - Columns: %d - Margin: %d - Spacing: %d\n", set.tileWidth,
             set.tileHeight, set.columns, set.margin, set.spacing);
    }
    return;
  }
  kitMsg(LL_INFO, "Animations: %d entries\n", animations);
  // A collection lists one line per local id whose tile still exists. Ids whose tile is gone are
  // skipped silently.
  for (const auto& resource : set.resources) {
    Tile* tile = tiles ? tiles->get(resource.second) : nullptr;
    if (!tile) continue;
    kitMsg(LL_INFO, "LocalID %d -> Resource %#6x '%s'\n", resource.first, tile->getID(),
           tile->getName().c_str());
  }
}

}  // namespace

bool TileEngine::info(int layer) {
  PIMPL& p = *impl();
  kitMsg(LL_INFO, "\n");
  kitMsg(LL_INFO, "- TileEngine id %#6x - Level name '%s':\n", p.id, p.name.c_str());
  IndentScope indent;
  const int slots = static_cast<int>(p.layers.size());
  kitMsg(LL_INFO, "Version '%.1f' - Allocated layers %d - Number of TileSets %d\n",
         p.version / 10.0, slots, static_cast<int>(p.tileSets.size()));
  kitMsg(LL_INFO, "Viewport: (%d, %d) %dx%d (Effective: %dx%d)\n", p.viewportX, p.viewportY,
         p.viewportWidth, p.viewportHeight, p.effectiveWidth, p.effectiveHeight);
  // Zero means no background, so it prints as disabled rather than as a colour.
  if (p.background != 0) {
    kitMsg(LL_INFO, "Background color: '%#8x' (RGBA)\n", p.background);
  } else {
    kitMsg(LL_INFO, "Background color: 'disabled'\n");
  }
  kitMsg(LL_INFO, "Created: '%s' - Last modified: '%s'\n", p.created.c_str(),
         p.lastModified.c_str());
  // A layer outside 1..slots, including 0 and -1, reports every layer. With 3 slots, 5 reports all
  // three.
  const bool oneLayer = layer >= 1 && layer <= slots;
  for (int slot = 1; slot <= slots; ++slot) {
    if (oneLayer && slot != layer) continue;
    // Slots are 1-based in the report, and empty slots are skipped.
    if (const Layer* held = p.layers[static_cast<std::size_t>(slot - 1)]) reportLayer(slot, *held);
  }
  // Every tile set is listed whatever layer was asked for.
  for (const TileSet* set : p.tileSets) reportTileSet(*set);
  return true;
}

}  // namespace Halvex
