#pragma once
// ConfigMgr's private state: the screen registry, the audio settings and the mixer.
#include <SDL3/SDL_audio.h>

#include "config/config_mgr.h"
#include "config/video_hold.h"
#include "core/manager_ops.h"

namespace Halvex {

class ConfigMgr::PIMPL : public PIMPL_M {
 public:
  PIMPL();
  // Closes an audio output still open and every screen, then gives video back.
  ~PIMPL() override;

  // Destroys the mixer and releases the audio subsystem; nothing when closed.
  void closeAudioOutput();

  int32_t audioState = 0;
  uint32_t audioFormat = SDL_AUDIO_S16LE;
  int32_t audioFrequency = 22050;
  int32_t audioChannels = 2;
  float masterGain = 1.0f;
  float musicGain = 1.0f;
  float sfxGain = 1.0f;
  float voiceGain = 1.0f;
  float customGain = 1.0f;
  Mixer* mixer = nullptr;
  // Taken by the first screen that opens its window, kept until the
  // configuration goes (or is rebuilt by reset(0)).
  VideoHold video;
};

// The configuration manager's words and codes, shared by its files.
extern const ManagerDescriptor kConfigManager;

// The report sections that read the platform.
void reportGraphics();
void reportAudio(const ConfigMgr::PIMPL& config);

}  // namespace Halvex
