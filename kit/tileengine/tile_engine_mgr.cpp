#include "tileengine/tile_engine_mgr.h"

#include <new>

#include "core/manager_ops.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"

namespace Halvex {

namespace {

constexpr uint32_t kTileEngineTag = 0x60000000;

// This manager's warnings carry no leading newline, and its counter lines
// speak of unique elements.
const ManagerDescriptor kTileEngineManager = {
    .className = "TileEngineMgr",
    .kindWord = "TileEngine",
    .reportHeading = "TileEngine Manager",
    .emptyLine = "- There is not any TileEngine created.\n",
    .invalidNameCode = -511,
    .nameInUseCode = -255,
    .duplicateIdCode = -254,
    .notFoundCode = -1782,
    .renameInvalidNameCode = -502,
    .renameInUseCode = -246,
    .renameOrder = RenameOrder::IdFirst,
    .totalLine = "Total unique elements opened: %d\n",
    .maximumLine = "Maximum unique elements opened : %d\n",
    .currentLine = "Current unique elements opened : %d\n",
    .renameInUseWarning =
        "[TE] Warning: couldn't modify the TileEngine name to '%s' as it is already in use.\n",
    .createInUseWarning =
        "[TileEngineMgr] Warning: couldn't create new TileEngine '%s' as its name is already in "
        "use.\n",
    .leakWarning = "[TileEngineMgr] Warning: your application has left %d elements opened.\n",
};

}  // namespace

TileEngineMgr::TileEngineMgr() : ManagerBase(new (std::nothrow) PIMPL_M(kTileEngineTag)) {}

TileEngineMgr::~TileEngineMgr() {
  warnLeaks(*this, kTileEngineManager, pimpl->currentOpened);
}

bool TileEngineMgr::info(int which) {
  return reportManager(*pimpl, kTileEngineManager, which);
}

int TileEngineMgr::create(const String& name, unsigned layerSlots) {
  return createObject(
      *pimpl, kTileEngineManager, name,
      [layerSlots](uint32_t id, const String& levelName, int& failure) -> ObjectBase* {
        auto* engine = new (std::nothrow) TileEngine(id, levelName);
        if (!engine || !engine->impl() || !engine->impl()->allocateSlots(layerSlots)) {
          delete engine;
          failure = -1535;
          return nullptr;
        }
        return engine;
      });
}

bool TileEngineMgr::close(int id) {
  return closeObjects(*pimpl, id);
}

int TileEngineMgr::setName(uint32_t id, const String& name) {
  return renameObject(*pimpl, kTileEngineManager, id, name);
}

TileEngine* TileEngineMgr::get(int id) {
  return static_cast<TileEngine*>(pimpl->find(static_cast<uint32_t>(id)));
}

}  // namespace Halvex
