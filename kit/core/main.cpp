#include "core/main.h"

#include <SDL3/SDL.h>

#include <new>

#include "core/main_pimpl.h"
#include "core/report.h"
#include "core/sdl_memory.h"
#include "input/input.h"
#include "log/log.h"

namespace Halvex {

namespace {
Main* gSingleton = nullptr;
}  // namespace

Main::Main() : pimpl(nullptr) {}
Main::~Main() = default;

Main* Main::Current() { return gSingleton; }

Main* Main::Instance() {
  if (gSingleton) return gSingleton;
  Main* main = new (std::nothrow) Main();
  if (!main) return nullptr;
  // SDL must allocate through the kit from its very first allocation.
  installSdlMemoryFunctions();
  const bool eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS);
  main->pimpl = new (std::nothrow) PIMPL();
  if (!main->pimpl) {
    if (eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    delete main;
    return nullptr;
  }
  // The singleton is reachable while the managers are built, so that a manager
  // under construction can already reach the ones built before it.
  gSingleton = main;
  main->pimpl->buildManagers();
  if (eventsStarted) main->pimpl->platformStarted = true;
  return main;
}

void Main::Terminate() {
  Main* main = gSingleton;
  if (!main) return;
  const bool platformStarted = main->pimpl && main->pimpl->platformStarted;
  delete main->pimpl;
  main->pimpl = nullptr;
  if (platformStarted) SDL_Quit();
  delete main;
  gSingleton = nullptr;
}

ConfigMgr* Main::getConfigMgr() { return pimpl->configMgr; }
LogMgr* Main::getLogMgr() { return pimpl ? pimpl->logMgr : nullptr; }
ArchiveMgr* Main::getArchiveMgr() { return pimpl->archiveMgr; }
XMLMgr* Main::getXMLMgr() { return pimpl->xmlMgr; }
Timer* Main::getTimer() { return pimpl ? pimpl->timer : nullptr; }
Tool* Main::getTool() { return pimpl->tool; }
AudioTrackMgr* Main::getAudioTrackMgr() { return pimpl->audioTrackMgr; }
ImageMgr* Main::getImageMgr() { return pimpl->imageMgr; }
CursorMgr* Main::getCursorMgr() { return pimpl->cursorMgr; }
TileMgr* Main::getTileMgr() { return pimpl->tileMgr; }
SpriteMgr* Main::getSpriteMgr() { return pimpl->spriteMgr; }
FontMgr* Main::getFontMgr() { return pimpl->fontMgr; }
GFX* Main::getGFX() { return pimpl->gfx; }
GUIMgr* Main::getGUIMgr() { return pimpl->guiMgr; }
TileEngineMgr* Main::getTileEngineMgr() { return pimpl->tileEngineMgr; }
NetTCP* Main::getNetTCP() { return pimpl->netTCP; }

// Made on first use, so a program that never reads input (Skelvar2) starts and
// ends exactly as before.
Input* Main::getInput() {
  if (!pimpl->input) pimpl->input = new (std::nothrow) Input();
  return pimpl->input;
}
const String& Main::getVersion() { return pimpl->version; }
const String& Main::getNotice() { return pimpl->notice; }

float Main::getFrameInterpolation() { return pimpl->frameInterpolation(); }

void Main::addFrameTime(uint64_t nanoseconds) { pimpl->frameAccumulator += nanoseconds; }

void Main::resetFrameTime() { pimpl->frameAccumulator = 0; }

bool Main::info(int) {
  ReportScope scope("Main Interface");
  kitMsg(LL_INFO, "- %s\n", pimpl->version.c_str());
  return true;
}

}  // namespace Halvex
