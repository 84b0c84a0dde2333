#pragma once
// ConfigMgr: the platform configuration. It owns the screens (a windowless
// "default" one from the start), the audio output with the kit's mixer and its
// gains, and reports what the platform offers: displays, renderer drivers,
// audio playback devices and audio drivers. While it lives it keeps SDL's video
// subsystem up from the first window opened on (see Screen::open).
//
// Threads: every call belongs to the main thread.
#include <SDL3/SDL_video.h>

#include <cstdint>

#include "config/config_codes.h"
#include "core/base.h"

namespace Halvex {

class Mixer;
class Screen;

// Audio tags: what a sound is, each with its own gain.
enum AudioTag : int { AT_MUSIC = 1, AT_SFX = 2, AT_VOICE = 4, AT_CUSTOM = 8 };

class ConfigMgr final : public ManagerBase {
 public:
  // Defaults and the "default" screen; no platform call.
  ConfigMgr();
  // Warns about screens and an audio output left open, then closes them.
  ~ConfigMgr() override;

  // The report: settings, displays, renderer drivers, screens (all for 0, one
  // for its id, none for -1), audio devices, drivers and output.
  bool info(int mode) override;
  // A new windowless screen: its id, or -511 (empty name), -255 (name in use),
  // -254 (id already registered), -1535 (no memory). `version` is not read.
  int create(const String& name, unsigned version) override;
  // Closes one screen, or every screen for 0, after which a new "default"
  // screen is created. Always true.
  bool close(int id) override;
  // 0, or -511 (empty name), -255 (name in use, also the screen's own),
  // -1791 (no screen with that id).
  int setName(uint32_t id, const String& name) override;

  // Mode 0 rebuilds the whole configuration, any other mode only its screens;
  // then creates "default" and returns its id (or create's failure code).
  int reset(int mode);
  // The screen with that id; 0 stands for the first "default" screen.
  Screen* get(int id);
  // The first screen whose window is `window`.
  Screen* findScreen(SDL_Window* window);

  float getMasterGain();
  // The gain of an audio tag (AT_*); 1.0 for any other value.
  float getGain(int type);
  // Gains are clamped to 0 or more; the master gain reaches an open mixer at
  // once, a tag gain the sounds started after it.
  void setMasterGain(float gain);
  // False for a type that is not an audio tag.
  bool setGain(int type, float gain);

  // Output asked for at the next openAudio: frequency in Hz, SDL sample format,
  // channel count. False (and nothing changed) for values below 1.
  bool setAudioOutput(int frequency, uint32_t format, int channels);
  // Starts SDL's audio subsystem and the mixer on the default playback device.
  // True when open (also when it already was); false with a warning otherwise.
  bool openAudio();
  // Stops every sound and closes the mixer and the audio subsystem.
  void closeAudio();
  // The mixer while audio output is open, else null.
  Mixer* getMixer();
  // True only while audio output is open; then stores the mixer's output
  // frequency, format and channels through each pointer that is not null.
  bool getAudioSpec(int* frequency, uint32_t* format, int* channels);

  // Reported in the general section when not 0.
  void setMultithreadFriendly(uint8_t value);

  class PIMPL;

 private:
  PIMPL* impl();
  uint8_t multithreadFriendly = 0;
};

}  // namespace Halvex
