#pragma once
// Mixer: the kit's own audio mixer. It plays decoded audio data (or any
// MixerSource) on tracks that carry string tags, each at its own gain, pan and
// pitch, and mixes them on SDL's audio thread into one SDL3 audio stream bound
// to the default playback device, in a known output format.
//
// Threads: the application thread starts and stops tracks; SDL's audio thread
// mixes. Every change to the track table is made under the stream's lock, which
// SDL also holds while the mixing callback runs, so a stop takes effect between
// two mixed blocks. The callback never allocates; it calls a track's source
// once per block of frames it needs (a virtual call).
#include <SDL3/SDL_audio.h>

#include <cstdint>

#include "core/cmem_allocator.h"
#include "core/stl_allocator.h"

namespace Halvex {

class AudioData;

// Handle of one playback started by Mixer::play; 0 names none. Handles are
// never reused, not even by a later mixer.
using MixerPlayback = uint64_t;

// What a mixer has produced since it opened.
struct MixerStats {
  uint64_t outputFrames;  // frames written to the stream
  uint64_t trackFrames;   // frames of track audio mixed into them, summed over tracks
  int activeTracks;       // tracks holding a playback now (paused and fading ones included)
  int pausedTracks;       // of those, the paused ones
};

// How one playback sounds. Gain and pan may change while it plays (Mixer::setGain,
// setPan, setPitch, pause).
struct MixerVoice {
  float gain = 1.0f;   // linear; negative values count as 0
  float pan = 0.0f;    // balance of the first two channels: -1 left only, 0 both unchanged, 1 right only
  float pitch = 1.0f;  // playback speed, kept within [kMinPitch, kMaxPitch]
  int loops = 0;       // extra times from the start after the end; -1: until stopped
  bool paused = false;
};

// Where a playback's frames come from. The mixer reads a source on SDL's audio
// thread while it holds the stream's lock (every Mixer call takes the same
// lock), one block of frames at a time, so a source needs no lock of its own;
// read and rewind should neither block nor allocate. Frames are interleaved
// floats at the mixer's output frequency and channel count. A source given to
// Mixer::play stays the caller's: it must outlive the playback, that is until
// a stop with no fade returned or isPlaying turned false.
class MixerSource {
 public:
  virtual ~MixerSource() = default;
  // Copies up to `frames` frames from the current position into `out` and
  // moves past them. Returns how many: fewer only at the end, 0 past it.
  virtual uint32_t read(float* out, uint32_t frames) = 0;
  // Back to the first frame, for another loop. False when that cannot be done
  // (the playback then ends).
  virtual bool rewind() = 0;
};

class Mixer final : public CMemAllocator {
 public:
  // Tracks that can play at once.
  static constexpr int kMaxTracks = 32;
  // Most output channels a mixer writes.
  static constexpr int kMaxChannels = 8;
  // Range of a playback's pitch.
  static constexpr float kMinPitch = 0.125f;
  static constexpr float kMaxPitch = 8.0f;

  // Opens the default playback device with a mixer whose output has the
  // frequency, sample format and channel count of `output`. The audio
  // subsystem must be initialised. Null, with SDL's error set, when the device
  // cannot be opened or the format is not 8-bit (signed or unsigned), 16-bit,
  // 32-bit or float samples with 1 to kMaxChannels channels. Integer output
  // scales by the full range (32768 for 16 bits) and rounds, so 16-bit
  // audio played at pitch 1 and gain 1 reaches a 16-bit device unchanged.
  static Mixer* open(const SDL_AudioSpec& output);
  // Stops every track, then closes the stream and its device.
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // The output format: what the mixer writes into its stream.
  const SDL_AudioSpec& getFormat() const;

  // Plays `data` from its start as `voice` says, on a track carrying `tags`.
  // Returns the playback, or 0 when the data was decoded for another frequency
  // or channel count, is empty, or every track is busy. Pitch resamples
  // linearly between neighbouring frames; at pitch 1 the frames pass unchanged.
  MixerPlayback play(const AudioData& data, const Vector<String>& tags, const MixerVoice& voice);
  // The same at `gain`, `loops` extra times (-1: until stopped).
  MixerPlayback play(const AudioData& data, const Vector<String>& tags, float gain, int loops = 0);
  // Plays the frames of a source of the caller (see MixerSource). 0 when
  // every track is busy.
  MixerPlayback play(MixerSource& source, const Vector<String>& tags, const MixerVoice& voice);
  // True while that playback holds a track: producing sound, paused or fading out.
  bool isPlaying(MixerPlayback playback) const;
  // True while that playback is paused.
  bool isPaused(MixerPlayback playback) const;
  // Stops every track carrying `tag`: at once for a fade of 0 ms, otherwise
  // fading out linearly over `fadeMs`. Returns how many tracks it stopped.
  int stopTag(const char* tag, int fadeMs);
  // Stops every track, as stopTag does.
  int stopAll(int fadeMs);
  // Pauses or resumes every track carrying `tag`; a paused track keeps its
  // place and produces nothing until resumed. Returns how many tracks carry it.
  int pauseTag(const char* tag, bool paused);
  // Change the gain, pan or pitch (see MixerVoice) of every track carrying
  // `tag` from the next mixed block on. Return how many tracks carry it.
  int setGain(const char* tag, float gain);
  int setPan(const char* tag, float pan);
  int setPitch(const char* tag, float pitch);
  // Stops the tracks playing `data` at once, then frees it. Data that a mixer
  // may be playing is always destroyed through that mixer.
  void destroyAudio(AudioData* data);
  // Gain of the whole output (negative values count as 0).
  void setMasterGain(float gain);
  // A gain, pan or pitch as a playback takes it: clamped to its range, NaN
  // giving 0 gain, centre pan and pitch 1.
  static float limitGain(float gain);
  static float limitPan(float pan);
  static float limitPitch(float pitch);
  MixerStats getStats() const;

  class PIMPL;

 private:
  explicit Mixer(PIMPL* state) : pimpl(state) {}
  PIMPL* pimpl;
};

}  // namespace Halvex
