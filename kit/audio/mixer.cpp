#include "audio/mixer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "audio/audio_data.h"
#include "core/memory.h"

namespace Halvex {

namespace {

// Frames mixed per pass of the callback; the scratch buffers hold one pass.
constexpr int kChunkFrames = 512;

// Playback handles count up across every mixer of the process, so a handle kept
// from a closed mixer never names a playback of a later one.
std::atomic<MixerPlayback> gNextPlayback{1};

struct Track {
  bool active = false;
  MixerPlayback playback = 0;
  const AudioData* data = nullptr;
  const float* samples = nullptr;
  uint32_t frames = 0;
  uint32_t position = 0;
  int loops = 0;
  float gain = 1.0f;
  uint32_t fadeTotal = 0;  // 0: not fading
  uint32_t fadeLeft = 0;
  Vector<String> tags;  // touched only by the application thread
};

bool hasTag(const Track& track, const char* tag) {
  for (const String& t : track.tags) {
    if (t == tag) return true;
  }
  return false;
}

bool isWritableFormat(SDL_AudioFormat format) {
  switch (format) {
    case SDL_AUDIO_U8:
    case SDL_AUDIO_S8:
    case SDL_AUDIO_S16LE:
    case SDL_AUDIO_S16BE:
    case SDL_AUDIO_S32LE:
    case SDL_AUDIO_S32BE:
    case SDL_AUDIO_F32LE:
    case SDL_AUDIO_F32BE:
      return true;
    default:
      return false;
  }
}

// Writes mixed floats (clamped to [-1, 1]) in the output sample format.
void writeSamples(const float* in, int count, SDL_AudioFormat format, uint8_t* out) {
  const bool swap = SDL_AUDIO_ISBIGENDIAN(format) != (SDL_BYTEORDER == SDL_BIG_ENDIAN);
  for (int i = 0; i < count; ++i) {
    const float v = std::clamp(in[i], -1.0f, 1.0f);
    switch (SDL_AUDIO_BITSIZE(format)) {
      case 8:
        out[i] = SDL_AUDIO_ISSIGNED(format) ? static_cast<uint8_t>(static_cast<int8_t>(v * 127.0f))
                                            : static_cast<uint8_t>(v * 127.0f + 128.0f);
        break;
      case 16: {
        Uint16 s = static_cast<Uint16>(static_cast<int16_t>(v * 32767.0f));
        if (swap) s = SDL_Swap16(s);
        SDL_memcpy(out + 2 * i, &s, 2);
        break;
      }
      default: {  // 32-bit: integer or float
        Uint32 s;
        if (SDL_AUDIO_ISFLOAT(format)) {
          SDL_memcpy(&s, &v, 4);
        } else {
          s = static_cast<Uint32>(static_cast<int32_t>(static_cast<double>(v) * 2147483647.0));
        }
        if (swap) s = SDL_Swap32(s);
        SDL_memcpy(out + 4 * i, &s, 4);
        break;
      }
    }
  }
}

}  // namespace

class Mixer::PIMPL : public CMemAllocator {
 public:
  explicit PIMPL(const SDL_AudioSpec& output)
      : spec(output), frameBytes(SDL_AUDIO_FRAMESIZE(output)) {
    mixBuffer = static_cast<float*>(
        memAlloc(sizeof(float) * kChunkFrames * static_cast<uint64_t>(output.channels), MC_AUDIO));
    outBuffer = static_cast<uint8_t*>(memAlloc(
        static_cast<uint64_t>(kChunkFrames) * static_cast<uint64_t>(frameBytes), MC_AUDIO));
  }
  ~PIMPL() {
    if (stream) SDL_DestroyAudioStream(stream);
    memFree(mixBuffer);
    memFree(outBuffer);
  }

  // Adds one block of every active track into mixBuffer. Audio thread, stream locked.
  void mixBlock(int frames);
  // Fade length in frames for a fade in milliseconds.
  uint32_t fadeFrames(int fadeMs) const {
    return std::max<uint32_t>(
        1, static_cast<uint32_t>(static_cast<uint64_t>(fadeMs) * spec.freq / 1000));
  }
  void stopTrack(Track& track, int fadeMs);

  SDL_AudioSpec spec;
  int frameBytes;
  SDL_AudioStream* stream = nullptr;
  float* mixBuffer = nullptr;
  uint8_t* outBuffer = nullptr;
  float masterGain = 1.0f;
  uint64_t outputFrames = 0;
  uint64_t trackFrames = 0;
  Track tracks[kMaxTracks];
};

void Mixer::PIMPL::mixBlock(int frames) {
  const int channels = spec.channels;
  std::fill(mixBuffer, mixBuffer + frames * channels, 0.0f);
  for (Track& track : tracks) {
    if (!track.active) continue;
    float* out = mixBuffer;
    for (int f = 0; f < frames; ++f, out += channels) {
      if (track.position >= track.frames) {
        if (track.loops == 0) {
          track.active = false;
          break;
        }
        if (track.loops > 0) --track.loops;
        track.position = 0;
      }
      float gain = track.gain;
      if (track.fadeTotal != 0) {
        if (track.fadeLeft == 0) {
          track.active = false;
          break;
        }
        gain *= static_cast<float>(track.fadeLeft--) / static_cast<float>(track.fadeTotal);
      }
      const float* in = track.samples + static_cast<size_t>(track.position) * channels;
      for (int c = 0; c < channels; ++c) out[c] += in[c] * gain;
      ++track.position;
      ++trackFrames;
    }
    if (!track.active) track.data = nullptr;
  }
  if (masterGain != 1.0f) {
    for (int i = 0; i < frames * channels; ++i) mixBuffer[i] *= masterGain;
  }
  outputFrames += static_cast<uint64_t>(frames);
}

void Mixer::PIMPL::stopTrack(Track& track, int fadeMs) {
  if (fadeMs <= 0) {
    track.active = false;
    track.data = nullptr;
    return;
  }
  const uint32_t length = fadeFrames(fadeMs);
  // A fade already under way and shorter than the new one keeps its pace.
  if (track.fadeTotal != 0 && track.fadeLeft <= length) return;
  track.fadeTotal = length;
  track.fadeLeft = length;
}

namespace {
// SDL asks for more output: mix as many frames as it needs, one block at a time.
void SDLCALL feedStream(void* userdata, SDL_AudioStream* stream, int additionalAmount, int) {
  auto* mixer = static_cast<Mixer::PIMPL*>(userdata);
  int frames = (additionalAmount + mixer->frameBytes - 1) / mixer->frameBytes;
  while (frames > 0) {
    const int block = std::min(frames, kChunkFrames);
    mixer->mixBlock(block);
    writeSamples(mixer->mixBuffer, block * mixer->spec.channels, mixer->spec.format,
                 mixer->outBuffer);
    SDL_PutAudioStreamData(stream, mixer->outBuffer, block * mixer->frameBytes);
    frames -= block;
  }
}

// Holds the stream's lock for a scope: the mixing callback does not run meanwhile.
class StreamLock {
 public:
  explicit StreamLock(SDL_AudioStream* stream) : stream_(stream) { SDL_LockAudioStream(stream_); }
  ~StreamLock() { SDL_UnlockAudioStream(stream_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  SDL_AudioStream* stream_;
};
}  // namespace

Mixer* Mixer::open(const SDL_AudioSpec& output) {
  if (!isWritableFormat(output.format) || output.channels < 1 || output.freq < 1) {
    SDL_SetError("the mixer cannot write format %#x with %d channels at %d Hz",
                 static_cast<unsigned>(output.format), output.channels, output.freq);
    return nullptr;
  }
  PIMPL* state = new (std::nothrow) PIMPL(output);
  if (!state || !state->mixBuffer || !state->outBuffer) {
    delete state;
    SDL_OutOfMemory();
    return nullptr;
  }
  state->stream =
      SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &output, feedStream, state);
  Mixer* mixer = state->stream ? new (std::nothrow) Mixer(state) : nullptr;
  if (!mixer) {
    delete state;
    return nullptr;
  }
  // A device opened with its stream starts paused.
  SDL_ResumeAudioStreamDevice(state->stream);
  return mixer;
}

Mixer::~Mixer() {
  stopAll(0);
  delete pimpl;
}

const SDL_AudioSpec& Mixer::getFormat() const {
  return pimpl->spec;
}

MixerPlayback Mixer::play(const AudioData& data, const Vector<String>& tags, float gain,
                          int loops) {
  if (data.getFrequency() != pimpl->spec.freq || data.getChannels() != pimpl->spec.channels ||
      data.getFrames() == 0) {
    return 0;
  }
  // Copied before taking the lock, so the audio thread never waits on an allocation.
  Vector<String> trackTags = tags;
  const MixerPlayback playback = gNextPlayback.fetch_add(1);
  {
    StreamLock lock(pimpl->stream);
    Track* free = nullptr;
    for (Track& track : pimpl->tracks) {
      if (!track.active) {
        free = &track;
        break;
      }
    }
    if (!free) return 0;
    free->tags.swap(trackTags);
    free->playback = playback;
    free->data = &data;
    free->samples = data.getSamples();
    free->frames = data.getFrames();
    free->position = 0;
    free->loops = loops < 0 ? -1 : loops;
    free->gain = std::max(0.0f, gain);
    free->fadeTotal = 0;
    free->fadeLeft = 0;
    free->active = true;
  }
  return playback;
}

bool Mixer::isPlaying(MixerPlayback playback) const {
  if (playback == 0) return false;
  StreamLock lock(pimpl->stream);
  for (const Track& track : pimpl->tracks) {
    if (track.active && track.playback == playback) return true;
  }
  return false;
}

int Mixer::stopTag(const char* tag, int fadeMs) {
  if (!tag) return 0;
  int stopped = 0;
  StreamLock lock(pimpl->stream);
  for (Track& track : pimpl->tracks) {
    if (!track.active || !hasTag(track, tag)) continue;
    pimpl->stopTrack(track, fadeMs);
    ++stopped;
  }
  return stopped;
}

int Mixer::stopAll(int fadeMs) {
  int stopped = 0;
  StreamLock lock(pimpl->stream);
  for (Track& track : pimpl->tracks) {
    if (!track.active) continue;
    pimpl->stopTrack(track, fadeMs);
    ++stopped;
  }
  return stopped;
}

void Mixer::destroyAudio(AudioData* data) {
  if (!data) return;
  {
    StreamLock lock(pimpl->stream);
    for (Track& track : pimpl->tracks) {
      if (track.active && track.data == data) pimpl->stopTrack(track, 0);
    }
  }
  delete data;
}

void Mixer::setMasterGain(float gain) {
  StreamLock lock(pimpl->stream);
  pimpl->masterGain = std::max(0.0f, gain);
}

MixerStats Mixer::getStats() const {
  StreamLock lock(pimpl->stream);
  int active = 0;
  for (const Track& track : pimpl->tracks) active += track.active ? 1 : 0;
  return {pimpl->outputFrames, pimpl->trackFrames, active};
}

}  // namespace Halvex
