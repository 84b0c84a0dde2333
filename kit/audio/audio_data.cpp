#include "audio/audio_data.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/ogg_decoder.h"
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

// What the decoded audio is converted to, and the most bytes it may take then.
struct DecodeTarget {
  int frequency;
  int channels;
  uint64_t maxBytes;
};

// The bytes `frames` frames at `sourceRate` take once converted to the
// target: the resampler makes about frames * target rate / source rate.
unsigned __int128 convertedBytes(uint64_t frames, int sourceRate, const DecodeTarget& target) {
  const unsigned __int128 converted = static_cast<unsigned __int128>(frames) *
                                          static_cast<unsigned>(target.frequency) /
                                          static_cast<unsigned>(sourceRate) +
                                      1;
  return converted * static_cast<unsigned>(target.channels) * sizeof(float);
}

// A decoder turns recognised bytes into PCM in any format SDL converts from;
// the PCM buffer is SDL's and is released with SDL_free, or with kitBuffer
// the kit allocator's (memFree), which the data may then keep as it is. None,
// or why it failed with SDL's error set; a decoder whose output grows as it
// decodes stops at the target's limit.
struct Decoder {
  const char* name;
  bool kitBuffer;
  bool (*recognises)(const uint8_t* bytes, size_t size);
  AudioDecodeError (*decode)(const void* bytes, size_t size, const DecodeTarget& target,
                             SDL_AudioSpec& spec, Uint8*& pcm, Uint32& length);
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
AudioDecodeError decodeWave(const void* bytes, size_t size, const DecodeTarget&,
                            SDL_AudioSpec& spec, Uint8*& pcm, Uint32& length) {
  auto* copy = static_cast<uint8_t*>(memAlloc(size, MC_AUDIO));
  if (!copy) {
    SDL_OutOfMemory();
    return AudioDecodeError::NoMemory;
  }
  std::memcpy(copy, bytes, size);
  clampChunkLengths(copy, size);
  SDL_IOStream* io = SDL_IOFromConstMem(copy, size);
  const bool loaded = io && SDL_LoadWAV_IO(io, true, &spec, &pcm, &length);
  memFree(copy);
  return loaded ? AudioDecodeError::None : AudioDecodeError::Undecodable;
}

bool isOgg(const uint8_t* bytes, size_t size) {
  return isOggVorbis(bytes, size);
}

// Decodes a whole Ogg Vorbis stream into float PCM. The buffer grows with the
// frames that really come out, never with the length the last page claims,
// and stops at the limit: a few bytes of tiny packets can expand a
// thousandfold.
AudioDecodeError decodeOgg(const void* bytes, size_t size, const DecodeTarget& target,
                           SDL_AudioSpec& spec, Uint8*& pcm, Uint32& length) {
  String why;
  OggDecoder* decoder = OggDecoder::openMemory(bytes, size, why);
  if (!decoder) {
    SDL_SetError("%s", why.c_str());
    return AudioDecodeError::Undecodable;
  }
  const int channels = decoder->getChannels();
  const uint64_t frameBytes = sizeof(float) * static_cast<uint64_t>(channels);
  constexpr uint64_t kReadFrames = 4096;
  // No real stream gives more than a few dozen frames per byte.
  constexpr uint64_t kMaxFramesPerByte = 64;
  const uint64_t limit = std::min<uint64_t>(target.maxBytes, SDL_MAX_SINT32);
  // The length the last page claims sizes the buffer once, as far as the
  // bytes and the limit can back it; beyond that it grows as frames come.
  const uint64_t claimed = decoder->getFrames() > 0 ? static_cast<uint64_t>(decoder->getFrames()) : 0;
  uint64_t capacity = std::min({claimed, static_cast<uint64_t>(size) * kMaxFramesPerByte,
                                limit / frameBytes}) +
                      kReadFrames;
  uint64_t frames = 0;
  auto* samples = static_cast<float*>(memAlloc(capacity * frameBytes, MC_AUDIO));
  AudioDecodeError result = samples ? AudioDecodeError::None : AudioDecodeError::NoMemory;
  if (!samples) SDL_OutOfMemory();
  while (samples) {
    if (capacity - frames < kReadFrames) {
      const uint64_t grown = capacity * 2;
      auto* bigger = static_cast<float*>(memRealloc(samples, grown * frameBytes, MC_AUDIO));
      if (!bigger) {
        SDL_OutOfMemory();
        result = AudioDecodeError::NoMemory;
        break;
      }
      samples = bigger;
      capacity = grown;
    }
    const long got = decoder->read(samples + frames * static_cast<uint64_t>(channels),
                                   static_cast<int>(kReadFrames), why);
    if (got < 0) {
      SDL_SetError("%s", why.c_str());
      result = AudioDecodeError::Undecodable;
      break;
    }
    if (got == 0) break;
    frames += static_cast<uint64_t>(got);
    if (convertedBytes(frames, decoder->getFrequency(), target) > limit ||
        frames * frameBytes > static_cast<uint64_t>(SDL_MAX_SINT32)) {
      SDL_SetError("its decoded audio would take more than the decoded-track limit of %llu bytes",
                   static_cast<unsigned long long>(limit));
      result = AudioDecodeError::TooLarge;
      break;
    }
  }
  if (result == AudioDecodeError::None && frames == 0) {
    SDL_SetError("the stream holds no audio");
    result = AudioDecodeError::Undecodable;
  }
  spec = SDL_AudioSpec{SDL_AUDIO_F32, channels, decoder->getFrequency()};
  delete decoder;
  if (result != AudioDecodeError::None) {
    memFree(samples);
    return result;
  }
  pcm = reinterpret_cast<Uint8*>(samples);
  length = static_cast<Uint32>(frames * frameBytes);
  return result;
}

// Frames a resampler may produce beyond the estimate from the two rates.
constexpr uint64_t kResamplerSlackFrames = 64;
// Input fed to the converter at a time, and most output taken at a time.
constexpr uint64_t kSliceBytes = 64 * 1024;
constexpr uint64_t kConversionFailed = ~uint64_t{0};

// Converts `length` bytes of `source` PCM into `out` (room for `capacity`
// frames of `target`), a slice at a time through an SDL audio stream: SDL only
// ever holds a slice, never a converted copy of the whole sound beside the
// kit's. Frames past `capacity` are dropped. The frames written, or
// kConversionFailed with SDL's error set.
uint64_t convertInSlices(const SDL_AudioSpec& source, const Uint8* pcm, uint64_t length,
                         const SDL_AudioSpec& target, float* out, uint64_t capacity) {
  SDL_AudioStream* stream = SDL_CreateAudioStream(&source, &target);
  if (!stream) return kConversionFailed;
  const uint64_t frameBytes = static_cast<uint64_t>(SDL_AUDIO_FRAMESIZE(target));
  const uint64_t sourceFrameBytes = static_cast<uint64_t>(SDL_AUDIO_FRAMESIZE(source));
  const uint64_t inputSlice = std::max(sourceFrameBytes, kSliceBytes / sourceFrameBytes * sourceFrameBytes);
  auto* bytesOut = reinterpret_cast<Uint8*>(out);
  const uint64_t room = capacity * frameBytes;
  uint64_t written = 0;
  // Takes what the stream holds; past the buffer's end it is read and dropped.
  auto drain = [&]() -> bool {
    Uint8 spill[4096];
    for (;;) {
      const int available = SDL_GetAudioStreamAvailable(stream);
      if (available < 0) return false;
      if (available < static_cast<int>(frameBytes)) return true;
      Uint8* into = written < room ? bytesOut + written : spill;
      const uint64_t space = written < room ? room - written : sizeof(spill) / frameBytes * frameBytes;
      const uint64_t want = std::min({static_cast<uint64_t>(available), space, kSliceBytes}) /
                            frameBytes * frameBytes;
      if (want == 0) return true;
      const int got = SDL_GetAudioStreamData(stream, into, static_cast<int>(want));
      if (got < 0) return false;
      if (got == 0) return true;
      if (into != spill) written += static_cast<uint64_t>(got);
    }
  };
  bool ok = true;
  for (uint64_t at = 0; ok && at < length; at += inputSlice) {
    const uint64_t slice = std::min(inputSlice, length - at);
    ok = SDL_PutAudioStreamData(stream, pcm + at, static_cast<int>(slice)) && drain();
  }
  ok = ok && SDL_FlushAudioStream(stream) && drain();
  SDL_DestroyAudioStream(stream);
  return ok ? written / frameBytes : kConversionFailed;
}

constexpr Decoder kDecoders[] = {
    {"WAVE", false, isWave, decodeWave},
    {"OGG", true, isOgg, decodeOgg},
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
                             uint64_t maxBytes, AudioDecodeError* error) {
  AudioDecodeError ignored = AudioDecodeError::None;
  AudioDecodeError& why = error ? *error : ignored;
  why = AudioDecodeError::Unrecognised;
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
  auto releasePcm = [&pcm, decoder] {
    if (decoder->kitBuffer) {
      memFree(pcm);
    } else {
      SDL_free(pcm);
    }
    pcm = nullptr;
  };
  SDL_ClearError();
  const DecodeTarget target{frequency, channels, maxBytes};
  const AudioDecodeError decoded = decoder->decode(bytes, size, target, source, pcm, pcmLength);
  if (decoded != AudioDecodeError::None) {
    if (*SDL_GetError() == '\0') {
      SDL_SetError("the %s decoder could not read the bytes", decoder->name);
    }
    why = decoded;
    return nullptr;
  }
  const uint64_t frameSize = SDL_AUDIO_FRAMESIZE(source);
  if (source.freq <= 0 || frameSize == 0) {
    releasePcm();
    SDL_SetError("the %s decoder gave no sample rate or frame size", decoder->name);
    why = AudioDecodeError::Undecodable;
    return nullptr;
  }
  const unsigned __int128 needed = convertedBytes(pcmLength / frameSize, source.freq, target);
  const unsigned __int128 frames = needed / (static_cast<unsigned>(channels) * sizeof(float));
  // SDL's converter counts bytes in an int: that bounds every limit.
  const uint64_t limit = std::min<uint64_t>(maxBytes, SDL_MAX_SINT32);
  if (needed > limit || pcmLength > SDL_MAX_SINT32) {
    releasePcm();
    const unsigned long long shown =
        needed > ~0ull ? ~0ull : static_cast<unsigned long long>(needed);
    SDL_SetError("its decoded audio would take %llu bytes, more than the decoded-track limit of "
                 "%llu bytes",
                 shown, static_cast<unsigned long long>(limit));
    why = AudioDecodeError::TooLarge;
    return nullptr;
  }

  // Float samples in the kit's memory, already at the target rate and
  // channel count, are kept as they are.
  if (decoder->kitBuffer && source.format == SDL_AUDIO_F32 && source.channels == channels &&
      source.freq == frequency) {
    PIMPL* state = new (std::nothrow) PIMPL();
    AudioData* data = state ? new (std::nothrow) AudioData(state) : nullptr;
    if (!data) {
      delete state;
      releasePcm();
      SDL_OutOfMemory();
      why = AudioDecodeError::NoMemory;
      return nullptr;
    }
    why = AudioDecodeError::None;
    state->samples = reinterpret_cast<float*>(pcm);
    state->sourceSpec = source;
    state->sourceFrames = pcmLength / frameSize;
    state->decoder = decoder->name;
    state->frames = static_cast<uint32_t>(pcmLength / frameSize);
    state->frequency = frequency;
    state->channels = channels;
    return data;
  }

  // The buffer the kit keeps is sized from the estimate, plus room for the
  // few frames a resampler may add at the end.
  const uint64_t capacityFrames = static_cast<uint64_t>(frames) + kResamplerSlackFrames;
  const SDL_AudioSpec output{SDL_AUDIO_F32, channels, frequency};
  PIMPL* state = new (std::nothrow) PIMPL();
  AudioData* data = state ? new (std::nothrow) AudioData(state) : nullptr;
  if (data) {
    state->samples = static_cast<float*>(memAlloc(
        capacityFrames * static_cast<uint64_t>(channels) * sizeof(float), MC_AUDIO));
  }
  if (!data || !state->samples) {
    releasePcm();
    if (data) {
      delete data;
    } else {
      delete state;
    }
    SDL_OutOfMemory();
    why = AudioDecodeError::NoMemory;
    return nullptr;
  }
  SDL_ClearError();
  const uint64_t converted =
      convertInSlices(source, pcm, pcmLength, output, state->samples, capacityFrames);
  releasePcm();
  if (converted == kConversionFailed) {
    if (*SDL_GetError() == '\0') {
      SDL_SetError("converting to %d Hz with %d channels failed", frequency, channels);
    }
    delete data;
    why = AudioDecodeError::Undecodable;
    return nullptr;
  }

  why = AudioDecodeError::None;
  state->sourceSpec = source;
  state->sourceFrames = pcmLength / static_cast<Uint32>(SDL_AUDIO_FRAMESIZE(source));
  state->decoder = decoder->name;
  state->frames = static_cast<uint32_t>(converted);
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
