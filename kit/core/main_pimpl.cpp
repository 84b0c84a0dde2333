#include "core/main_pimpl.h"

#include <new>

#include "archive/archive_mgr.h"
#include "audio/audio_track_mgr.h"
#include "config/config_mgr.h"
#include "core/report.h"
#include "core/version.h"
#include "gfx/font_mgr.h"
#include "gfx/gfx.h"
#include "gfx/cursor_mgr.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite_mgr.h"
#include "gfx/tile_mgr.h"
#include "gui/gui_mgr.h"
#include "input/input.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "tileengine/tile_engine_mgr.h"
#include "net/net_tcp.h"
#include "timer/timer.h"
#include "tool/tool.h"
#include "xml/xml_mgr.h"

namespace Halvex {

namespace {
// Deletes a manager (if any) and clears its pointer.
template <typename T>
void destroy(T*& object) {
  delete object;
  object = nullptr;
}
}  // namespace

Main::PIMPL::PIMPL() : version(kVersionBanner), notice(kNoticeLine) {}

// Each manager is built at its place in this order; a manager may reach the
// ones built before it through Main.
void Main::PIMPL::buildManagers() {
  tool = new (std::nothrow) Tool();
  logMgr = new (std::nothrow) LogMgr();
  configMgr = new (std::nothrow) ConfigMgr();
  timer = new (std::nothrow) Timer();
  archiveMgr = new (std::nothrow) ArchiveMgr();
  xmlMgr = new (std::nothrow) XMLMgr();
  audioTrackMgr = new (std::nothrow) AudioTrackMgr();
  imageMgr = new (std::nothrow) ImageMgr();
  cursorMgr = new (std::nothrow) CursorMgr();
  tileMgr = new (std::nothrow) TileMgr();
  spriteMgr = new (std::nothrow) SpriteMgr();
  fontMgr = new (std::nothrow) FontMgr();
  gfx = new (std::nothrow) GFX();
  guiMgr = new (std::nothrow) GUIMgr();
  tileEngineMgr = new (std::nothrow) TileEngineMgr();
  netTCP = new (std::nothrow) NetTCP();
}

Main::PIMPL::~PIMPL() {
  // No message may reach a console that is about to disappear.
  if (Log* log = kitLog()) log->setMode(log->getMode() & ~LM_CONSOLE, "");

  // Input, made last on first use, goes first; it prints nothing. Then exactly
  // the reverse of construction; each manager reports what was left open while
  // the log still exists.
  destroy(input);
  destroy(netTCP);
  destroy(tileEngineMgr);
  destroy(guiMgr);
  destroy(gfx);
  destroy(fontMgr);
  destroy(spriteMgr);
  destroy(tileMgr);
  destroy(cursorMgr);
  destroy(imageMgr);
  destroy(audioTrackMgr);
  destroy(xmlMgr);
  destroy(archiveMgr);
  destroy(timer);
  destroy(configMgr);

  if (platformStarted) kitMsg(LL_INFO, "\n[Halvex] Info: GDK closed.\n");
  destroy(logMgr);
  destroy(tool);
  platformStarted = false;
  version.clear();
  notice.clear();
}

float Main::PIMPL::frameInterpolation() const {
  const int rate = timer ? timer->getPreferredLogicRate() : -1;
  if (rate <= 0) return 0.0f;
  const uint64_t frameLength = 1000000000ull / static_cast<uint64_t>(rate);
  return static_cast<float>(frameAccumulator) / static_cast<float>(frameLength);
}

}  // namespace Halvex
