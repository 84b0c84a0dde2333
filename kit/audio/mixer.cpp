#include "audio/mixer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <utility>

#include "audio/audio_data.h"
#include "audio/audio_stream.h"
#include "core/memory.h"

namespace Halvex {

namespace {

// Frames mixed per pass of the callback; the scratch buffers hold one pass.
constexpr int kChunkFrames = 512;
// Frames a track reads from its source at a time.
constexpr uint32_t kInputFrames = 256;

// Playback handles count up across every mixer of the process, so a handle kept
// from a closed mixer never names a playback of a later one.
std::atomic<MixerPlayback> gNextPlayback{1};

// Reads decoded audio data from its start: what a track plays for Mixer::play
// with data.
class DataSource final : public MixerSource {
 public:
  void reset(const AudioData& data) {
    samples_ = data.getSamples();
    frames_ = data.getFrames();
    channels_ = static_cast<uint32_t>(data.getChannels());
    position_ = 0;
  }
  uint32_t read(float* out, uint32_t frames) override {
    const uint32_t count = std::min(frames, frames_ - position_);
    std::copy_n(samples_ + static_cast<size_t>(position_) * channels_,
                static_cast<size_t>(count) * channels_, out);
    position_ += count;
    return count;
  }
  bool rewind() override {
    position_ = 0;
    return true;
  }

 private:
  const float* samples_ = nullptr;
  uint32_t frames_ = 0;
  uint32_t channels_ = 0;
  uint32_t position_ = 0;
};

struct Track {
  bool active = false;
  bool paused = false;
  MixerPlayback playback = 0;
  const AudioData* data = nullptr;  // what `ownSource` reads, when it is the source
  MixerSource* source = nullptr;
  DataSource ownSource;
  float* input = nullptr;  // kInputFrames frames read from the source
  uint32_t inputCount = 0;
  uint32_t inputAt = 0;
  // The two source frames the output lies between, and how far past the first.
  float before[Mixer::kMaxChannels] = {};
  float after[Mixer::kMaxChannels] = {};
  bool primed = false;
  bool haveBefore = false;
  bool haveAfter = false;
  double offset = 0.0;
  double pitch = 1.0;
  int loops = 0;
  float gain = 1.0f;
  float pan = 0.0f;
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

// Writes mixed floats (clamped to [-1, 1]) in the output sample format. Integer
// formats scale by the full range and round, the inverse of how SDL turns
// integer samples into floats, so integer audio passes through unchanged.
void writeSamples(const float* in, int count, SDL_AudioFormat format, uint8_t* out) {
  const bool swap = SDL_AUDIO_ISBIGENDIAN(format) != (SDL_BYTEORDER == SDL_BIG_ENDIAN);
  auto scaled = [](float v, double range) {
    return std::clamp(std::nearbyint(static_cast<double>(v) * range), -range, range - 1.0);
  };
  for (int i = 0; i < count; ++i) {
    const float v = std::clamp(in[i], -1.0f, 1.0f);
    switch (SDL_AUDIO_BITSIZE(format)) {
      case 8: {
        const auto s = static_cast<int>(scaled(v, 128.0));
        out[i] = SDL_AUDIO_ISSIGNED(format) ? static_cast<uint8_t>(static_cast<int8_t>(s))
                                            : static_cast<uint8_t>(s + 128);
        break;
      }
      case 16: {
        Uint16 s = static_cast<Uint16>(static_cast<int16_t>(scaled(v, 32768.0)));
        if (swap) s = SDL_Swap16(s);
        SDL_memcpy(out + 2 * i, &s, 2);
        break;
      }
      default: {  // 32-bit: integer or float
        Uint32 s;
        if (SDL_AUDIO_ISFLOAT(format)) {
          SDL_memcpy(&s, &v, 4);
        } else {
          s = static_cast<Uint32>(static_cast<int32_t>(scaled(v, 2147483648.0)));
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
    const auto channels = static_cast<uint64_t>(output.channels);
    mixBuffer =
        static_cast<float*>(memAlloc(sizeof(float) * kChunkFrames * channels, MC_AUDIO));
    outBuffer = static_cast<uint8_t*>(memAlloc(
        static_cast<uint64_t>(kChunkFrames) * static_cast<uint64_t>(frameBytes), MC_AUDIO));
    inputBuffer = static_cast<float*>(
        memAlloc(sizeof(float) * kInputFrames * channels * kMaxTracks, MC_AUDIO));
    for (int i = 0; inputBuffer && i < kMaxTracks; ++i) {
      tracks[i].input = inputBuffer + static_cast<size_t>(i) * kInputFrames * channels;
    }
  }
  ~PIMPL() {
    if (stream) SDL_DestroyAudioStream(stream);
    memFree(mixBuffer);
    memFree(outBuffer);
    memFree(inputBuffer);
  }

  // Adds one block of every active track into mixBuffer. Audio thread, stream locked.
  void mixBlock(int frames);
  // Adds up to `frames` frames of one track into `out`; false once it ended.
  bool mixTrack(Track& track, float* out, int frames);
  // The next source frame of a track into `frame`, rewinding for a loop at the
  // end; false past the end.
  bool nextFrame(Track& track, float* frame);
  // Fade length in frames for a fade in milliseconds.
  uint32_t fadeFrames(int fadeMs) const {
    return std::max<uint32_t>(
        1, static_cast<uint32_t>(static_cast<uint64_t>(fadeMs) * spec.freq / 1000));
  }
  void stopTrack(Track& track, int fadeMs);
  // Starts a playback of `data`, or else of `source`, on a free track; 0 when
  // every track is busy.
  MixerPlayback start(MixerSource* source, const AudioData* data, const Vector<String>& tags,
                      const MixerVoice& voice);
  // Calls `change` on every active track carrying `tag`, under the lock.
  template <typename Change>
  int forTag(const char* tag, Change change);

  SDL_AudioSpec spec;
  int frameBytes;
  SDL_AudioStream* stream = nullptr;
  float* mixBuffer = nullptr;
  uint8_t* outBuffer = nullptr;
  float* inputBuffer = nullptr;
  float masterGain = 1.0f;
  uint64_t outputFrames = 0;
  uint64_t trackFrames = 0;
  Track tracks[kMaxTracks];
};

bool Mixer::PIMPL::nextFrame(Track& track, float* frame) {
  const auto channels = static_cast<size_t>(spec.channels);
  if (track.inputAt == track.inputCount) {
    track.inputAt = 0;
    track.inputCount = track.source->read(track.input, kInputFrames);
    if (track.inputCount == 0) {
      if (track.loops == 0 || !track.source->rewind()) return false;
      if (track.loops > 0) --track.loops;
      track.inputCount = track.source->read(track.input, kInputFrames);
      if (track.inputCount == 0) return false;
    }
  }
  std::copy_n(track.input + track.inputAt * channels, channels, frame);
  ++track.inputAt;
  return true;
}

bool Mixer::PIMPL::mixTrack(Track& track, float* out, int frames) {
  const int channels = spec.channels;
  if (!track.primed) {
    track.primed = true;
    track.haveBefore = nextFrame(track, track.before);
    track.haveAfter = track.haveBefore && nextFrame(track, track.after);
  }
  // Balance: the side away from the pan loses level, the other keeps it.
  float sideGain[kMaxChannels];
  std::fill(sideGain, sideGain + channels, 1.0f);
  if (channels >= 2) {
    sideGain[0] = track.pan > 0.0f ? 1.0f - track.pan : 1.0f;
    sideGain[1] = track.pan < 0.0f ? 1.0f + track.pan : 1.0f;
  }
  for (int f = 0; f < frames; ++f, out += channels) {
    if (!track.haveBefore) return false;
    float gain = track.gain;
    if (track.fadeTotal != 0) {
      if (track.fadeLeft == 0) return false;
      gain *= static_cast<float>(track.fadeLeft--) / static_cast<float>(track.fadeTotal);
    }
    const auto t = static_cast<float>(track.offset);
    for (int c = 0; c < channels; ++c) {
      const float a = track.before[c];
      // At offset 0 (always, at pitch 1) this is the source frame itself.
      const float v = track.haveAfter ? a + (track.after[c] - a) * t : a;
      out[c] += v * gain * sideGain[c];
    }
    ++trackFrames;
    track.offset += track.pitch;
    while (track.offset >= 1.0) {
      track.offset -= 1.0;
      std::copy_n(track.after, channels, track.before);
      track.haveBefore = track.haveAfter;
      if (!track.haveBefore) break;
      track.haveAfter = nextFrame(track, track.after);
    }
  }
  return true;
}

void Mixer::PIMPL::mixBlock(int frames) {
  const int channels = spec.channels;
  std::fill(mixBuffer, mixBuffer + frames * channels, 0.0f);
  for (Track& track : tracks) {
    if (!track.active || track.paused) continue;
    if (!mixTrack(track, mixBuffer, frames)) {
      track.active = false;
      track.data = nullptr;
    }
  }
  if (masterGain != 1.0f) {
    for (int i = 0; i < frames * channels; ++i) mixBuffer[i] *= masterGain;
  }
  outputFrames += static_cast<uint64_t>(frames);
}

void Mixer::PIMPL::stopTrack(Track& track, int fadeMs) {
  // A paused track would never finish a fade.
  if (fadeMs <= 0 || track.paused) {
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

template <typename Change>
int Mixer::PIMPL::forTag(const char* tag, Change change) {
  if (!tag) return 0;
  int count = 0;
  StreamLock lock(stream);
  for (Track& track : tracks) {
    if (!track.active || !hasTag(track, tag)) continue;
    change(track);
    ++count;
  }
  return count;
}

MixerPlayback Mixer::PIMPL::start(MixerSource* source, const AudioData* data,
                                  const Vector<String>& tags, const MixerVoice& voice) {
  // Copied before taking the lock, so the audio thread never waits on an allocation.
  Vector<String> trackTags = tags;
  const MixerPlayback playback = gNextPlayback.fetch_add(1);
  StreamLock lock(stream);
  Track* free = nullptr;
  for (Track& track : tracks) {
    if (!track.active) {
      free = &track;
      break;
    }
  }
  if (!free) return 0;
  free->tags.swap(trackTags);
  free->playback = playback;
  free->data = data;
  if (data) free->ownSource.reset(*data);
  free->source = data ? &free->ownSource : source;
  free->inputCount = 0;
  free->inputAt = 0;
  free->primed = false;
  free->haveBefore = false;
  free->haveAfter = false;
  free->offset = 0.0;
  free->pitch = Mixer::limitPitch(voice.pitch);
  free->loops = voice.loops < 0 ? -1 : voice.loops;
  free->gain = Mixer::limitGain(voice.gain);
  free->pan = Mixer::limitPan(voice.pan);
  free->paused = voice.paused;
  free->fadeTotal = 0;
  free->fadeLeft = 0;
  free->active = true;
  return playback;
}

Mixer* Mixer::open(const SDL_AudioSpec& output) {
  if (!isWritableFormat(output.format) || output.channels < 1 ||
      output.channels > kMaxChannels || output.freq < 1) {
    SDL_SetError("the mixer cannot write format %#x with %d channels at %d Hz",
                 static_cast<unsigned>(output.format), output.channels, output.freq);
    return nullptr;
  }
  PIMPL* state = new (std::nothrow) PIMPL(output);
  if (!state || !state->mixBuffer || !state->outBuffer || !state->inputBuffer) {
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
  // SDL's audio, which may go next, would free the streams' converters.
  AudioStream::releaseConverters();
  delete pimpl;
}

const SDL_AudioSpec& Mixer::getFormat() const {
  return pimpl->spec;
}

MixerPlayback Mixer::play(const AudioData& data, const Vector<String>& tags,
                          const MixerVoice& voice) {
  if (data.getFrequency() != pimpl->spec.freq || data.getChannels() != pimpl->spec.channels ||
      data.getFrames() == 0) {
    return 0;
  }
  return pimpl->start(nullptr, &data, tags, voice);
}

MixerPlayback Mixer::play(const AudioData& data, const Vector<String>& tags, float gain,
                          int loops) {
  MixerVoice voice;
  voice.gain = gain;
  voice.loops = loops;
  return play(data, tags, voice);
}

MixerPlayback Mixer::play(MixerSource& source, const Vector<String>& tags,
                          const MixerVoice& voice) {
  return pimpl->start(&source, nullptr, tags, voice);
}

bool Mixer::isPlaying(MixerPlayback playback) const {
  if (playback == 0) return false;
  StreamLock lock(pimpl->stream);
  for (const Track& track : pimpl->tracks) {
    if (track.active && track.playback == playback) return true;
  }
  return false;
}

bool Mixer::isPaused(MixerPlayback playback) const {
  if (playback == 0) return false;
  StreamLock lock(pimpl->stream);
  for (const Track& track : pimpl->tracks) {
    if (track.active && track.playback == playback) return track.paused;
  }
  return false;
}

int Mixer::stopTag(const char* tag, int fadeMs) {
  return pimpl->forTag(tag, [this, fadeMs](Track& track) { pimpl->stopTrack(track, fadeMs); });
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

int Mixer::pauseTag(const char* tag, bool paused) {
  // A track fading out when paused stops instead: it would never finish.
  return pimpl->forTag(tag, [paused](Track& track) {
    track.paused = paused;
    if (paused && track.fadeTotal != 0) track.active = false;
  });
}

int Mixer::setGain(const char* tag, float gain) {
  return pimpl->forTag(tag, [gain](Track& track) { track.gain = Mixer::limitGain(gain); });
}

int Mixer::setPan(const char* tag, float pan) {
  return pimpl->forTag(tag, [pan](Track& track) { track.pan = Mixer::limitPan(pan); });
}

int Mixer::setPitch(const char* tag, float pitch) {
  return pimpl->forTag(tag, [pitch](Track& track) { track.pitch = Mixer::limitPitch(pitch); });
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
  pimpl->masterGain = Mixer::limitGain(gain);
}

float Mixer::limitGain(float gain) {
  return gain > 0.0f ? gain : 0.0f;  // NaN too
}

float Mixer::limitPan(float pan) {
  return std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
}

float Mixer::limitPitch(float pitch) {
  return std::isnan(pitch) ? 1.0f : std::clamp(pitch, kMinPitch, kMaxPitch);
}

MixerStats Mixer::getStats() const {
  StreamLock lock(pimpl->stream);
  int active = 0;
  int paused = 0;
  for (const Track& track : pimpl->tracks) {
    active += track.active ? 1 : 0;
    paused += track.active && track.paused ? 1 : 0;
  }
  return {pimpl->outputFrames, pimpl->trackFrames, active, paused};
}

}  // namespace Halvex
