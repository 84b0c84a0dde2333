#pragma once
// Main's private state: the managers it owns, in the order they are built.
#include <cstdint>

#include "core/main.h"

namespace Halvex {

class Main::PIMPL : public PIMPL_B {
 public:
  PIMPL();
  ~PIMPL() override;

  // Builds every manager and interface in the kit's fixed order.
  void buildManagers();
  float frameInterpolation() const;

  bool platformStarted = false;
  ConfigMgr* configMgr = nullptr;
  LogMgr* logMgr = nullptr;
  ArchiveMgr* archiveMgr = nullptr;
  XMLMgr* xmlMgr = nullptr;
  Timer* timer = nullptr;
  Tool* tool = nullptr;
  AudioTrackMgr* audioTrackMgr = nullptr;
  ImageMgr* imageMgr = nullptr;
  CursorMgr* cursorMgr = nullptr;
  TileMgr* tileMgr = nullptr;
  SpriteMgr* spriteMgr = nullptr;
  FontMgr* fontMgr = nullptr;
  GFX* gfx = nullptr;
  GUIMgr* guiMgr = nullptr;
  TileEngineMgr* tileEngineMgr = nullptr;
  NetTCP* netTCP = nullptr;
  Input* input = nullptr;  // made on first use
  String version;
  String notice;
  uint64_t frameAccumulator = 0;
};

}  // namespace Halvex
