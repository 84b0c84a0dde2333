/*
 * Binds the shared resource manager to sprites: a descriptor with the sprite words and SPR_*
 * codes, tied by kSprites to the IO_SPRITE owner tag and the Sprite accessor and maker.
 */
#include "gfx/sprite_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "gfx/image_mgr.h"
#include "gfx/resource_ops.h"
#include "gfx/sprite.h"
#include "gfx/sprite_pimpl.h"

namespace Halvex {

namespace {

const ManagerDescriptor kSpriteManager = {
    .className = "SpriteMgr",
    .kindWord = "sprite",
    .reportHeading = "Sprite Manager",
    .emptyLine = "- There is not any sprite created.\n",
    .invalidNameCode = SPR_EMPTY_NAME,
    .nameInUseCode = SPR_NAME_IN_USE,
    .duplicateIdCode = SPR_DUPLICATE_ID,
    .notFoundCode = SPR_NOT_FOUND,
    .renameInUseCode = SPR_RENAME_IN_USE,
    .maximumLine = "Maximum elements opened : %d\n",
    .currentLine = "Current elements opened : %d\n",
    .extraCounterLines = reportSharedCounters,
};

// leftOpen stays null, so every open sprite counts as left open at destruction.
const ResourceKind kSprites = {kSpriteManager, IO_SPRITE, resourceFields<Sprite>,
                            makeResource<Sprite>};

}  // namespace

SpriteMgr::SpriteMgr() : ResourceMgr(new (std::nothrow) ResourceRegistry(kSprites)) {}

Sprite* SpriteMgr::get(int id) {
  // The cast relies on the registry holding only objects makeResource<Sprite> made.
  return static_cast<Sprite*>(pimpl->find(static_cast<uint32_t>(id)));
}

}  // namespace Halvex
