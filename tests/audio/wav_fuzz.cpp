// libFuzzer target: any bytes through AudioData::decode, converted to one of
// several output formats, and through the track manager's loader must end in
// decoded samples or a refusal with a reason (and a track loader code), never
// in a crash, a read past the buffer or an allocation the bytes cannot
// justify. Built and run by scripts/fuzz_audio.sh (audio output on SDL's dummy
// driver).
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_codes.h"
#include "audio/audio_data.h"
#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "audio/wav_fixture.h"
#include "config/config_mgr.h"
#include "core/main.h"

namespace {
// Far above what an input of the fuzzer's size decodes to at these rates,
// yet below the run's 256 MiB limit for one allocation.
constexpr uint64_t kFuzzLimit = uint64_t{64} << 20;

// Output formats the bytes are converted to, picked by the input's length so
// the seeds stay plain WAV files.
struct Target {
  int frequency, channels;
} constexpr kTargets[] = {{22050, 2}, {44100, 2}, {8000, 1}, {48000, 6}};

bool isLoadCode(int code) {
  switch (code) {
    case Halvex::ATR_UNDECODABLE:
    case Halvex::ATR_TOO_LARGE:
    case Halvex::ATR_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// With HALVEX_FUZZ_SEED_DIR=folder, writes a few valid WAVs there as
// starting inputs: 8- and 16-bit, mono and stereo, slow and fast rates.
void writeSeeds(const std::string& folder) {
  struct Seed {
    int frequency, channels, bits, frames;
  } const seeds[] = {{8000, 1, 8, 200}, {22050, 2, 16, 300}, {44100, 1, 16, 100}, {3, 2, 8, 50}};
  int n = 0;
  for (const Seed& s : seeds) {
    const std::vector<uint8_t> wav =
        Halvex::testing::makeWav(s.frequency, s.channels, s.bits, s.frames);
    std::ofstream(folder + "/seed" + std::to_string(n++) + ".wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("HALVEX_FUZZ_SEED_DIR")) writeSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Halvex::Main* kit = Halvex::Main::Instance();
  static const bool audioOpen = [] {
    // Never a real device: the run needs no sound, and a system audio
    // library's own leaks would hide the kit's.
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    kit->getAudioTrackMgr()->setMaxDecodedBytes(kFuzzLimit);
    return kit->getConfigMgr()->openAudio();
  }();
  const Target target = kTargets[size % (sizeof(kTargets) / sizeof(kTargets[0]))];
  Halvex::AudioData* decoded =
      Halvex::AudioData::decode(data, size, target.frequency, target.channels, kFuzzLimit);
  if (!decoded && *SDL_GetError() == '\0') std::abort();  // a refusal always says why
  if (decoded) {
    // Touch every sample: they must all lie inside the buffer.
    const float* samples = decoded->getSamples();
    volatile float sum = 0.0f;
    const uint64_t count = uint64_t{decoded->getFrames()} * static_cast<uint64_t>(target.channels);
    for (uint64_t i = 0; i < count; ++i) sum = sum + samples[i];
  }
  delete decoded;

  // The manager's loader: a track when the bytes decode, else a load code and
  // no track.
  if (audioOpen) {
    Halvex::AudioTrackMgr* tracks = kit->getAudioTrackMgr();
    const int id = tracks->loadFromMemory("fuzz", data, size);
    if (id < 0 && (!isLoadCode(id) || tracks->getCount() != 0)) std::abort();
    if (id > 0 && !tracks->close(id)) std::abort();
  }
  return 0;
}
