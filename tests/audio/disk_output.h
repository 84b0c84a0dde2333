#pragma once
// Test helper: audio output on SDL's disk driver, which writes every sample
// the device receives to a file, so a test can read back what was played. The
// output is 16-bit stereo at the device's own rate, so SDL passes the mixer's
// samples through unchanged.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "support/log_capture.h"

namespace Halvex::testing {

// Polls until `done` holds or about three seconds have passed.
inline bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    SDL_Delay(5);
  }
  return done();
}

// A stretch of frames in which some channel is not silent.
struct SoundRun {
  uint64_t first;
  uint64_t length;
};

class DiskOutput {
 public:
  static constexpr int kFrequency = 44100;

  explicit DiskOutput(ConfigMgr& config) : config_(config), path_(scratchPath("disk_audio") + ".raw") {
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, path_.c_str());
    opened_ = config_.setAudioOutput(kFrequency, SDL_AUDIO_S16LE, 2) && config_.openAudio();
  }
  ~DiskOutput() {
    config_.closeAudio();
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
    SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);
    std::remove(path_.c_str());
  }
  DiskOutput(const DiskOutput&) = delete;
  DiskOutput& operator=(const DiskOutput&) = delete;

  bool opened() const { return opened_; }

  // Closes audio output and returns every sample written: interleaved left
  // and right. The file may begin with silence the device played before the
  // mixer's stream was bound.
  std::vector<int16_t> finish() {
    config_.closeAudio();
    std::ifstream in(path_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

 private:
  ConfigMgr& config_;
  std::string path_;
  bool opened_ = false;
};

// The stretches of sound in stereo samples, in order.
inline std::vector<SoundRun> soundRuns(const std::vector<int16_t>& samples) {
  std::vector<SoundRun> runs;
  const uint64_t frames = samples.size() / 2;
  for (uint64_t f = 0; f < frames;) {
    if (samples[f * 2] == 0 && samples[f * 2 + 1] == 0) {
      ++f;
      continue;
    }
    const uint64_t first = f;
    while (f < frames && (samples[f * 2] != 0 || samples[f * 2 + 1] != 0)) ++f;
    runs.push_back({first, f - first});
  }
  return runs;
}

}  // namespace Halvex::testing
