#pragma once
// Where the audio files find the audio output: the configuration manager of
// the running kit and its mixer.
#include "config/config_mgr.h"
#include "core/main.h"

namespace Halvex {

class Mixer;

// The configuration manager of the running kit, or null.
inline ConfigMgr* audioConfig() {
  Main* main = Main::Current();
  return main ? main->getConfigMgr() : nullptr;
}

// The mixer while audio output is open, else null.
inline Mixer* audioMixer() {
  ConfigMgr* config = audioConfig();
  return config ? config->getMixer() : nullptr;
}

}  // namespace Halvex
