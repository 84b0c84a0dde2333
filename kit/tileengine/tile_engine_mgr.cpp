/*
 * Creates, loads, renames, closes, finds and reports tile engines through the shared manager
 * helpers, which take their codes and message text from kTileEngineManager. A load first settles
 * and checks the level name, then takes the next id to build a resource-name prefix. It builds the
 * level inside the object factory that createObject calls. There, makeEngine moves the builder's
 * layers, tile sets and images into a new engine. The load limits kept in State are read each time
 * a LevelBuilder is made, so setLoadLimits affects only later loads. A failure code and its reason
 * are caught inside the factory and reported in a single warning after createObject returns.
 */
#include "tileengine/tile_engine_mgr.h"

#include <new>

#include "archive/archive.h"
#include "archive/archive_mgr.h"
#include "core/format.h"
#include "core/main.h"
#include "core/manager_ops.h"
#include "core/report.h"
#include "log/log.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"
#include "tileengine/tmx_codes.h"
#include "tileengine/detail/tmx_level.h"
#include "tileengine/detail/tmx_source.h"

namespace Halvex {

namespace {

// The tag handed to the manager's base state when State is built.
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

// Resources of a level are named "<level name, cut>@<engine id>/...", so that
// they are unique to the engine and still tell whose they are.
constexpr std::size_t kNameStemLength = 40;

// Returns the code it was given unchanged, so each failure path can log and return in one
// statement.
int warnLoad(const String& path, int code, const String& why) {
  kitMsg(LL_WARNING, "[TileEngineMgr] Warning: couldn't load level '%s': %s.\n", path.c_str(),
         why.c_str());
  return code;
}

}  // namespace

// The base manager state, extended with the limits that every load from this manager uses.
class TileEngineMgr::State final : public PIMPL_M {
 public:
  State() : PIMPL_M(kTileEngineTag) {}
  LoadLimits limits;
};

// The nothrow form of new yields null instead of throwing when memory is short.
TileEngineMgr::TileEngineMgr() : ManagerBase(new (std::nothrow) State()) {}

TileEngineMgr::State* TileEngineMgr::state() {
  // The cast holds because the constructor only ever installs a State.
  return static_cast<State*>(pimpl);
}

void TileEngineMgr::setLoadLimits(const LoadLimits& limits) {
  // The limits are copied in; a load already under way keeps the builder it made with the old
  // ones.
  state()->limits = limits;
}

const TileEngineMgr::LoadLimits& TileEngineMgr::getLoadLimits() {
  return state()->limits;
}

// Moves a loaded level into a new engine; null when memory runs out (the
// builder then still owns everything).
TileEngine* TileEngineMgr::makeEngine(uint32_t id, const String& name, tmx::LevelBuilder& level) {
  auto* engine = new (std::nothrow) TileEngine(id, name);
  if (!engine) return nullptr;
  TileEngine::PIMPL* p = engine->impl();
  try {
    // A failed slot allocation is turned into bad_alloc so that it takes the same exit as a
    // throwing reserve or property copy. All of these run before any layer, tile set or image is
    // handed over, so deleting the engine here frees nothing of the level.
    if (!p || !p->allocateSlots(static_cast<uint32_t>(level.layers.size()))) throw std::bad_alloc();
    p->tileSets.reserve(level.tileSets.size());
    p->ownedImages.reserve(level.images.size());
    p->properties = level.properties;
  } catch (const std::bad_alloc&) {
    delete engine;
    return nullptr;
  }
  // Slot i takes layer i; the slot count was allocated from this same layers.size().
  for (std::size_t i = 0; i < level.layers.size(); ++i) p->layers[i] = level.layers[i];
  for (TileSet* set : level.tileSets) p->tileSets.push_back(set);
  for (int32_t image : level.images) p->ownedImages.push_back(image);
  p->mapWidth = level.mapWidth;
  p->mapHeight = level.mapHeight;
  p->tileWidth = level.tileWidth;
  p->tileHeight = level.tileHeight;
  p->background = level.background;
  p->renderOrder = level.renderOrder;
  p->orientation = level.orientation;
  p->staggerAxis = level.staggerAxis;
  p->staggerIndex = level.staggerIndex;
  p->hexSideLength = level.hexSideLength;
  p->infinite = level.infinite;
  p->originX = level.originX;
  p->originY = level.originY;
  // release is reached only on success. On the null returns above it is skipped, and that is what
  // leaves the builder owning the level.
  level.release();
  return engine;
}

int TileEngineMgr::load(const String& path, const String& name) {
  // Lives only for this call, so the whole load reads from it synchronously.
  tmx::DiskSource source;
  return loadFromSource(source, path, name);
}

int TileEngineMgr::loadFromArchive(uint32_t archiveId, const String& path, const String& name) {
  Main* main = Main::Current();
  // Each lookup tolerates a missing step. No Main, no ArchiveMgr, no archive or no container all
  // end in TMX_NO_ARCHIVE, with the id shown in hex, e.g. "0x2a".
  ArchiveMgr* archives = main ? main->getArchiveMgr() : nullptr;
  Archive* archive = archives ? archives->get(archiveId) : nullptr;
  if (!archive || !archive->getContainer()) {
    return warnLoad(path, TMX_NO_ARCHIVE, formatText("no archive is open with id %#x", archiveId));
  }
  // Files are read from the archive's container; the archive's name is passed along with it.
  tmx::ArchiveSource source(*archive->getContainer(), archive->getName());
  return loadFromSource(source, path, name);
}

int TileEngineMgr::loadFromSource(tmx::FileSource& source, const String& path, const String& name) {
  // An empty name falls back to the name tmx::fileNameOf takes from the path.
  String levelName = name.empty() ? tmx::fileNameOf(path) : name;
  if (checkName(levelName) != 0) {
    return warnLoad(path, TMX_EMPTY_NAME, "it has no name to be known by");
  }
  // These checks run before createObject's own, so a bad or taken name gets a warning naming the
  // path and a TMX code.
  if (pimpl->findByName(levelName) != 0) {
    return warnLoad(path, TMX_NAME_IN_USE,
                    formatText("the name '%s' is already in use", levelName.c_str()));
  }
  const uint32_t id = pimpl->nextId();
  // Level "forest" with id 0x2a gives "forest@2a". A 50-character name keeps only its first 40
  // characters before the '@'.
  const String prefix =
      formatText("%s@%x", levelName.substr(0, kNameStemLength).c_str(), static_cast<unsigned>(id));
  String why;
  int code = 0;
  // code stays 0 unless the factory itself fails. A failure that createObject detects alone is
  // returned without the load warning.
  const int result =
      createObject(*pimpl, kTileEngineManager, levelName,
                   [&](uint32_t newId, const String& newName, int& failure) -> ObjectBase* {
                     try {
                       // A fresh builder for each attempt, using the current limits and the
                       // prefix. Whatever it still owns is dropped when it leaves scope on
                       // failure.
                       tmx::LevelBuilder level(source, state()->limits, prefix);
                       failure = tmx::loadMap(level, path);
                       if (failure == 0) {
                         TileEngine* engine = makeEngine(newId, newName, level);
                         if (engine) return engine;
                         // Records why on the builder, so the shared lines below read the code and
                         // reason from one place.
                         level.fail(TMX_NO_MEMORY, "no memory for the engine");
                       }
                       failure = level.code();
                       why = level.why();
                     } catch (const std::bad_alloc&) {
                       failure = TMX_NO_MEMORY;
                       why = "no memory for the level";
                     }
                     code = failure;
                     return nullptr;
                   });
  // Warns only for failures that the factory recorded; any other negative result passes through
  // silently.
  if (result < 0 && code != 0) return warnLoad(path, code, why);
  return result;
}

TileEngineMgr::~TileEngineMgr() {
  // Reports how many engines are still open before the manager goes.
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
          // A single code covers both a failed engine allocation and failed slots. Deleting a null
          // engine does nothing.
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
  // A negative id becomes a large unsigned value before the lookup.
  return static_cast<TileEngine*>(pimpl->find(static_cast<uint32_t>(id)));
}

}  // namespace Halvex
