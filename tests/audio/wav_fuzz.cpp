// libFuzzer target: any bytes through AudioData::decode must end in decoded
// samples or a refusal with a reason, never in a crash, a read past the
// buffer or an allocation the bytes cannot justify. Built and run by
// scripts/fuzz_audio.sh.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_data.h"
#include "audio/wav_fixture.h"
#include "core/main.h"

namespace {
// Far above what an input of the fuzzer's size decodes to at these rates,
// yet below the run's 256 MiB limit for one allocation.
constexpr uint64_t kFuzzLimit = uint64_t{64} << 20;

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
  (void)kit;
  Halvex::AudioData* decoded = Halvex::AudioData::decode(data, size, 22050, 2, kFuzzLimit);
  if (!decoded && *SDL_GetError() == '\0') std::abort();  // a refusal always says why
  if (decoded) {
    // Touch every sample: they must all lie inside the buffer.
    const float* samples = decoded->getSamples();
    volatile float sum = 0.0f;
    for (uint64_t i = 0; i < uint64_t{decoded->getFrames()} * 2; ++i) sum = sum + samples[i];
  }
  delete decoded;
  return 0;
}
