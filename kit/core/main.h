#pragma once
// Main: the kit's single entry point. It owns one instance of every manager and
// single interface, builds them in a fixed order on first use and destroys them in
// the reverse order at Terminate.
#include "core/base.h"

namespace Halvex {

class ConfigMgr;
class LogMgr;
class ArchiveMgr;
class XMLMgr;
class Timer;
class Tool;
class AudioTrackMgr;
class ImageMgr;
class CursorMgr;
class TileMgr;
class SpriteMgr;
class FontMgr;
class GFX;
class GUIMgr;
class TileEngineMgr;
class NetTCP;
class Input;

class Main final : public Base {
 public:
  // The singleton, created (with every manager) on the first call.
  static Main* Instance();
  // The singleton if it exists, without creating it.
  static Main* Current();
  // Destroys the singleton and everything it owns; harmless when there is none.
  static void Terminate();

  ConfigMgr* getConfigMgr();
  LogMgr* getLogMgr();
  ArchiveMgr* getArchiveMgr();
  XMLMgr* getXMLMgr();
  Timer* getTimer();
  Tool* getTool();
  AudioTrackMgr* getAudioTrackMgr();
  ImageMgr* getImageMgr();
  CursorMgr* getCursorMgr();
  TileMgr* getTileMgr();
  SpriteMgr* getSpriteMgr();
  FontMgr* getFontMgr();
  GFX* getGFX();
  GUIMgr* getGUIMgr();
  TileEngineMgr* getTileEngineMgr();
  NetTCP* getNetTCP();
  // The keyboard, mouse and gamepad state. Made on first use (after every
  // manager) and destroyed before them; null only when it cannot be made.
  Input* getInput();
  const String& getVersion();
  const String& getNotice();

  // Time accumulated since the last logic frame, as a share of one logic frame;
  // 0 while the timer has no logic rate.
  float getFrameInterpolation();
  // Adds elapsed time to the frame accumulator (a main loop calls it every frame).
  void addFrameTime(uint64_t nanoseconds);
  // Starts a new logic frame: the accumulator goes back to 0.
  void resetFrameTime();

  // Prints the version banner on the default log.
  bool info(int id) override;

  class PIMPL;

 private:
  Main();
  ~Main();
  PIMPL* pimpl;
};

}  // namespace Halvex
