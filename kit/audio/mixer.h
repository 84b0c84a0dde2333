#pragma once
// Mixer: the kit's own audio mixer. It plays decoded audio data on tracks that
// carry string tags and mixes them on SDL's audio thread into one SDL3 audio
// stream bound to the default playback device, in a known output format.
//
// Threads: the application thread starts and stops tracks; SDL's audio thread
// mixes. Every change to the track table is made under the stream's lock, which
// SDL also holds while the mixing callback runs, so a stop takes effect between
// two mixed blocks. The callback never allocates.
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
  int activeTracks;       // tracks producing sound now (fading ones included)
};

class Mixer final : public CMemAllocator {
 public:
  // Tracks that can play at once.
  static constexpr int kMaxTracks = 32;

  // Opens the default playback device with a mixer whose output has the
  // frequency, sample format and channel count of `output`. The audio
  // subsystem must be initialised. Null, with SDL's error set, when the device
  // cannot be opened or the format is not 8-bit (signed or unsigned), 16-bit,
  // 32-bit or float samples.
  static Mixer* open(const SDL_AudioSpec& output);
  // Stops every track, then closes the stream and its device.
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // The output format: what the mixer writes into its stream.
  const SDL_AudioSpec& getFormat() const;

  // Plays `data` from its start at `gain`, `loops` extra times (-1: until
  // stopped), on a track carrying `tags`. Returns the playback, or 0 when the
  // data was decoded for another frequency or channel count, is empty, or every
  // track is busy.
  MixerPlayback play(const AudioData& data, const Vector<String>& tags, float gain, int loops = 0);
  // True while that playback produces sound (also while it fades out).
  bool isPlaying(MixerPlayback playback) const;
  // Stops every track carrying `tag`: at once for a fade of 0 ms, otherwise
  // fading out linearly over `fadeMs`. Returns how many tracks it stopped.
  int stopTag(const char* tag, int fadeMs);
  // Stops every track, as stopTag does.
  int stopAll(int fadeMs);
  // Stops the tracks playing `data` at once, then frees it. Data that a mixer
  // may be playing is always destroyed through that mixer.
  void destroyAudio(AudioData* data);
  // Gain of the whole output (negative values count as 0).
  void setMasterGain(float gain);
  MixerStats getStats() const;

  class PIMPL;

 private:
  explicit Mixer(PIMPL* state) : pimpl(state) {}
  PIMPL* pimpl;
};

}  // namespace Halvex
