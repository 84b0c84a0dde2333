#pragma once
// AudioStream: one playback of a long sound, decoded a chunk at a time ahead
// of the mixer into a fixed ring of frames at the mixer's rate and channel
// count, on a decoder thread of its own. Its memory is the ring
// (kBufferFrames frames of floats), SDL's converter holding at most one
// decoded chunk, and the decoder's own state, whatever the length of the
// sound. The mixer reads it as a MixerSource and never waits: when the
// decoder has fallen behind, the missing frames play as silence and count as
// an underrun.
//
// Threads: create, start, seek, releaseConverters and the destructor belong
// to the application thread; read runs on the mixer's audio thread; the counters may
// be read from any thread.
#include <atomic>
#include <cstdint>

#include "audio/mixer.h"
#include "core/cmem_allocator.h"

namespace Halvex {

class OggDecoder;

class AudioStream final : public MixerSource, public CMemAllocator {
 public:
  // Frames the ring holds: about 0.74 s at 44.1 kHz, 0.68 s at 48 kHz. The
  // decoder thread is woken to refill it once half of it has played.
  static constexpr uint32_t kBufferFrames = 32768;

  // A stream that plays `decoder` (taken over, also on failure) converted to
  // `frequency` Hz and `channels` channels. Null with SDL's error set.
  static AudioStream* create(OggDecoder* decoder, int frequency, int channels);
  // Stops the decoder thread. The mixer must no longer read the stream (a
  // stop with no fade has returned).
  ~AudioStream() override;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Fills the ring on the calling thread (about a millisecond of
  // decoding), so a playback begins with sound and with the whole ring of
  // slack before the decoder thread first runs; then starts that thread,
  // which plays the sound `loops` extra times (-1: until stopped) without a
  // gap. False, with SDL's error set, when the thread cannot start or the
  // stream was started before.
  bool start(int loops);
  // Moves the playback to `frame` (at the source rate). The mixer gets
  // silence, not counted as underruns, until the decoder has the first frames
  // from there. False past the end or before the stream started.
  bool seek(uint64_t frame);

  // Frames decoded and waiting in the ring.
  uint64_t getReadyFrames() const;
  // True from a seek until the decoder has moved.
  bool isSeeking() const;
  // Reads of the mixer that found fewer frames ready than it asked for
  // (outside seeks), and the frames of silence they were given.
  uint64_t getUnderruns() const;
  uint64_t getUnderrunFrames() const;
  // True once every frame of the sound (and its loops) has been decoded, or
  // the decoder stopped on damage.
  bool isDecodeDone() const;
  // Most bytes the ring, the scratch buffers and SDL's converter take for a
  // stream of `channels` channels: the stream's memory besides the decoder.
  static uint64_t bufferBytes(int channels);

  // Stops the decoder thread of every stream and frees its SDL converter:
  // SDL frees every converter itself when its audio shuts down, so this runs
  // when a mixer closes, before that. The streams then read as ended and stay
  // only to be destroyed. Application thread.
  static void releaseConverters();

  // MixerSource, on the audio thread: copies ready frames and never blocks.
  uint32_t read(float* out, uint32_t frames) override;
  // Loops are the decoder's business: the mixer never rewinds a stream.
  bool rewind() override { return false; }

  class PIMPL;

 private:
  explicit AudioStream(PIMPL* state) : pimpl(state) {}
  PIMPL* pimpl;
};

}  // namespace Halvex
