#include "audio/audio_data.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory.h"

namespace Halvex {

class AudioData::PIMPL : public CMemAllocator {
 public:
  ~PIMPL() { memFree(samples); }

  SDL_AudioSpec sourceSpec{};
  uint64_t sourceFrames = 0;
  const char* decoder = "";
  float* samples = nullptr;
  uint32_t frames = 0;
  int frequency = 0;
  int channels = 0;
};

namespace {

// A decoder turns recognised bytes into PCM in any format SDL converts from;
// the PCM buffer is SDL's and is released with SDL_free.
struct Decoder {
  const char* name;
  bool (*recognises)(const uint8_t* bytes, size_t size);
  bool (*decode)(const void* bytes, size_t size, SDL_AudioSpec& spec, Uint8*& pcm, Uint32& length);
};

bool isWave(const uint8_t* bytes, size_t size) {
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

uint32_t readU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return SDL_Swap32LE(value);
}
void writeU32(uint8_t* at, uint32_t value) {
  value = SDL_Swap32LE(value);
  std::memcpy(at, &value, 4);
}

// Cuts the RIFF length and every chunk length to what the bytes really hold.
void clampChunkLengths(uint8_t* bytes, size_t size) {
  if (readU32(bytes + 4) > size - 8) writeU32(bytes + 4, static_cast<uint32_t>(size - 8));
  for (size_t at = 12; size >= 8 && at <= size - 8;) {
    const uint64_t held = size - at - 8;
    uint64_t length = readU32(bytes + at + 4);
    if (length > held) {
      length = held;
      writeU32(bytes + at + 4, static_cast<uint32_t>(length));
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);  // chunks start on even offsets
  }
}

// SDL's loader allocates the length a chunk claims before reading it: a few
// KB claiming a 2 GB data chunk would take 2 GB. It reads a copy instead whose
// lengths claim no more than the bytes hold.
bool decodeWave(const void* bytes, size_t size, SDL_AudioSpec& spec, Uint8*& pcm, Uint32& length) {
  auto* copy = static_cast<uint8_t*>(memAlloc(size, MC_AUDIO));
  if (!copy) return SDL_OutOfMemory();
  std::memcpy(copy, bytes, size);
  clampChunkLengths(copy, size);
  SDL_IOStream* io = SDL_IOFromConstMem(copy, size);
  const bool loaded = io && SDL_LoadWAV_IO(io, true, &spec, &pcm, &length);
  memFree(copy);
  return loaded;
}

constexpr Decoder kDecoders[] = {
    {"WAVE", isWave, decodeWave},
};
constexpr int kDecoderCount = static_cast<int>(sizeof(kDecoders) / sizeof(kDecoders[0]));

const Decoder* findDecoder(const void* bytes, size_t size) {
  for (const Decoder& decoder : kDecoders) {
    if (decoder.recognises(static_cast<const uint8_t*>(bytes), size)) return &decoder;
  }
  return nullptr;
}

}  // namespace

AudioData* AudioData::decode(const void* bytes, size_t size, int frequency, int channels,
                             uint64_t maxBytes) {
  if (!bytes || size == 0 || frequency <= 0 || channels <= 0) {
    SDL_SetError("no audio bytes or no target format");
    return nullptr;
  }
  const Decoder* decoder = findDecoder(bytes, size);
  if (!decoder) {
    SDL_SetError("no decoder recognises these audio bytes");
    return nullptr;
  }
  SDL_AudioSpec source{};
  Uint8* pcm = nullptr;
  Uint32 pcmLength = 0;
  SDL_ClearError();
  if (!decoder->decode(bytes, size, source, pcm, pcmLength)) {
    if (*SDL_GetError() == '\0') {
      SDL_SetError("the %s decoder could not read the bytes", decoder->name);
    }
    return nullptr;
  }
  const uint64_t frameSize = SDL_AUDIO_FRAMESIZE(source);
  if (source.freq <= 0 || frameSize == 0) {
    SDL_free(pcm);
    SDL_SetError("the %s decoder gave no sample rate or frame size", decoder->name);
    return nullptr;
  }
  // The resampler makes about frames * target rate / source rate frames.
  const unsigned __int128 frames =
      static_cast<unsigned __int128>(pcmLength / frameSize) * static_cast<unsigned>(frequency) /
          static_cast<unsigned>(source.freq) +
      1;
  const unsigned __int128 needed = frames * static_cast<unsigned>(channels) * sizeof(float);
  // SDL's converter counts bytes in an int: that bounds every limit.
  const uint64_t limit = std::min<uint64_t>(maxBytes, SDL_MAX_SINT32);
  if (needed > limit || pcmLength > SDL_MAX_SINT32) {
    SDL_free(pcm);
    const unsigned long long shown =
        needed > ~0ull ? ~0ull : static_cast<unsigned long long>(needed);
    SDL_SetError("its decoded audio would take %llu bytes, more than the decoded-track limit of "
                 "%llu bytes",
                 shown, static_cast<unsigned long long>(limit));
    return nullptr;
  }

  const SDL_AudioSpec target{SDL_AUDIO_F32, channels, frequency};
  Uint8* converted = nullptr;
  int convertedLength = 0;
  SDL_ClearError();
  const bool convertedOk = SDL_ConvertAudioSamples(&source, pcm, static_cast<int>(pcmLength),
                                                   &target, &converted, &convertedLength);
  SDL_free(pcm);
  if (!convertedOk) {
    if (*SDL_GetError() == '\0') {
      SDL_SetError("converting to %d Hz with %d channels failed", frequency, channels);
    }
    return nullptr;
  }

  // SDL's buffers are counted as SDL memory; the samples the kit keeps are audio memory.
  PIMPL* state = new (std::nothrow) PIMPL();
  float* samples =
      convertedLength > 0
          ? static_cast<float*>(memAlloc(static_cast<uint64_t>(convertedLength), MC_AUDIO))
          : nullptr;
  AudioData* data = state ? new (std::nothrow) AudioData(state) : nullptr;
  if (!data || (convertedLength > 0 && !samples)) {
    SDL_free(converted);
    memFree(samples);
    delete state;
    delete data;
    SDL_OutOfMemory();
    return nullptr;
  }
  if (convertedLength > 0) std::memcpy(samples, converted, static_cast<size_t>(convertedLength));
  SDL_free(converted);

  state->sourceSpec = source;
  state->sourceFrames = pcmLength / static_cast<Uint32>(SDL_AUDIO_FRAMESIZE(source));
  state->decoder = decoder->name;
  state->samples = samples;
  state->frames =
      static_cast<uint32_t>(static_cast<size_t>(convertedLength) / (sizeof(float) * channels));
  state->frequency = frequency;
  state->channels = channels;
  return data;
}

AudioData::~AudioData() {
  delete pimpl;
}

int AudioData::getDecoderCount() {
  return kDecoderCount;
}

const char* AudioData::getDecoderName(int index) {
  return index >= 0 && index < kDecoderCount ? kDecoders[index].name : nullptr;
}

const SDL_AudioSpec& AudioData::getSourceSpec() const {
  return pimpl->sourceSpec;
}
uint64_t AudioData::getSourceFrames() const {
  return pimpl->sourceFrames;
}
const char* AudioData::getDecoder() const {
  return pimpl->decoder;
}
const float* AudioData::getSamples() const {
  return pimpl->samples;
}
uint32_t AudioData::getFrames() const {
  return pimpl->frames;
}
int AudioData::getFrequency() const {
  return pimpl->frequency;
}
int AudioData::getChannels() const {
  return pimpl->channels;
}

}  // namespace Halvex
