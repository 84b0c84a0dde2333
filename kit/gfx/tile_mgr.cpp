/*
 * Defines the tile manager as a resource registry configured for tiles. A descriptor supplies the
 * report text and error codes, and the kind adds IO_TILE and the Tile factories. Generic code uses
 * these to create, find, rename and report tiles.
 */
#include "gfx/tile_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "gfx/image_mgr.h"
#include "gfx/resource_ops.h"
#include "gfx/tile.h"
#include "gfx/tile_pimpl.h"

namespace Halvex {

namespace {

// The generic manager prints these strings and returns these codes for empty names, names in use,
// duplicate ids and failed lookups.
const ManagerDescriptor kTileManager = {
    .className = "TileMgr",
    .kindWord = "tile",
    .reportHeading = "Tile Manager",
    .emptyLine = "- There is not any tile created.\n",
    .invalidNameCode = TLR_EMPTY_NAME,
    .nameInUseCode = TLR_NAME_IN_USE,
    .duplicateIdCode = TLR_DUPLICATE_ID,
    .notFoundCode = TLR_NOT_FOUND,
    .renameInUseCode = TLR_RENAME_IN_USE,
    .maximumLine = "Maximum elements opened : %d\n",
    .currentLine = "Current elements opened : %d\n",
    .extraCounterLines = reportSharedCounters,
};

const ResourceKind kTiles = {kTileManager, IO_TILE, resourceFields<Tile>,
                            makeResource<Tile>};

}  // namespace

TileMgr::TileMgr() : ResourceMgr(new (std::nothrow) ResourceRegistry(kTiles)) {}

Tile* TileMgr::get(int id) {
  // The id is converted to unsigned for the lookup, so a negative id is searched as a large
  // unsigned value.
  return static_cast<Tile*>(pimpl->find(static_cast<uint32_t>(id)));
}

}  // namespace Halvex
