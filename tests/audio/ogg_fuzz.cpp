// libFuzzer target: any bytes through the Ogg Vorbis paths (AudioData::decode,
// a stream played to its end with a loop and a seek, and the track manager's
// loader streaming them) must end in audio or a refusal with a reason, never
// in a crash, a read past a buffer, a hang or an allocation the bytes cannot
// justify. Built and run by scripts/fuzz_ogg.sh (audio output on SDL's dummy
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
#include "audio/audio_stream.h"
#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "audio/ogg_decoder.h"
#include "audio/wav_fixture.h"
#include "config/config_mgr.h"
#include "core/main.h"

namespace {
constexpr uint64_t kFuzzLimit = uint64_t{64} << 20;
// Most frames one input's stream is read for: a few KB of tiny packets can
// stand for hours of sound.
constexpr uint64_t kMaxStreamFrames = uint64_t{1} << 20;

// With HALVEX_FUZZ_SEED_DIR=folder, encodes a few short sounds there with the
// command-line encoder: mono and stereo, slow and fast rates, low and high
// quality.
void writeSeeds(const std::string& folder) {
  struct Seed {
    int frequency, channels, frames, quality;
  } const seeds[] = {{8000, 1, 800, 0}, {22050, 2, 2000, 3}, {44100, 2, 3000, -1}, {48000, 1, 500, 8}};
  int n = 0;
  for (const Seed& s : seeds) {
    const std::string base = folder + "/seed" + std::to_string(n++);
    const std::vector<uint8_t> wav = Halvex::testing::makeWav(s.frequency, s.channels, 16, s.frames);
    std::ofstream(base + ".wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    const std::string command = "oggenc -Q -q " + std::to_string(s.quality) + " -o '" + base +
                                ".ogg' '" + base + ".wav' && rm '" + base + ".wav'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
}

// Reads the stream as the mixer would, without waiting, until it ends or
// the cap; a seek halfway.
void drain(Halvex::AudioStream& stream, int channels) {
  std::vector<float> block(512 * static_cast<size_t>(channels));
  uint64_t frames = 0;
  bool sought = false;
  while (frames < kMaxStreamFrames) {
    const uint32_t got = stream.read(block.data(), 512);
    frames += got;
    if (got < 512) break;
    if (!sought && frames > 4096) {
      sought = true;
      stream.seek(1000);
    }
    if (stream.getReadyFrames() < 512) SDL_Delay(0);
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
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    kit->getAudioTrackMgr()->setMaxDecodedBytes(kFuzzLimit);
    return kit->getConfigMgr()->openAudio();
  }();

  Halvex::AudioData* decoded = Halvex::AudioData::decode(data, size, 22050, 2, kFuzzLimit);
  if (!decoded && *SDL_GetError() == '\0') std::abort();  // a refusal always says why
  delete decoded;

  Halvex::String why;
  if (Halvex::OggDecoder* decoder = Halvex::OggDecoder::openMemory(data, size, why)) {
    Halvex::AudioStream* stream = Halvex::AudioStream::create(decoder, 44100, 2);
    if (stream && stream->start(1)) drain(*stream, 2);
    delete stream;
  } else if (why.empty()) {
    std::abort();
  }

  // The manager's loader, streaming: a track when the headers read, else a
  // load code and no track.
  if (audioOpen) {
    Halvex::AudioTrackMgr* tracks = kit->getAudioTrackMgr();
    tracks->setStreamThreshold(0);
    const int id = tracks->loadFromMemory("fuzz", data, size);
    if (id < 0 && tracks->getCount() != 0) std::abort();
    if (id > 0) {
      tracks->get(id)->play();
      if (!tracks->close(id)) std::abort();
    }
  }
  return 0;
}
