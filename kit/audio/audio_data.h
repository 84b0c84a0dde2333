#pragma once
// AudioData: a sound decoded into memory, ready for the mixer. Samples are kept
// as interleaved 32-bit floats at the frequency and channel count of the mixer
// that will play them, so mixing is a plain multiply-add on the audio thread.
#include <SDL3/SDL_audio.h>

#include <cstddef>
#include <cstdint>

#include "core/cmem_allocator.h"

namespace Halvex {

// Why AudioData::decode refused.
enum class AudioDecodeError {
  None,
  Unrecognised,  // no bytes or no target format, or no decoder knows them
  Undecodable,   // a decoder knows them but cannot read them (truncated, damaged)
  TooLarge,      // the converted samples would pass the limit
  NoMemory,
};

class AudioData final : public CMemAllocator {
 public:
  // Decodes audio held in memory (WAV, or Ogg Vorbis through vorbisfile) with
  // the first decoder that recognises it,
  // converting it to `frequency` Hz and `channels` channels. The converted
  // samples may take at most `maxBytes`: the size is worked out from the
  // decoded length and the two rates before converting, so a small file that
  // declares a tiny rate is refused before it can take the memory. Null, with
  // SDL's error text set (never empty), when no decoder reads the bytes, the
  // samples would pass `maxBytes` (the text names the limit), or memory runs
  // out. The samples are converted a slice at a time straight into the
  // buffer the data keeps, so a whole converted copy never exists twice. The
  // bytes are not kept. `error`, when given, says why it was refused.
  static AudioData* decode(const void* bytes, size_t size, int frequency, int channels,
                           uint64_t maxBytes, AudioDecodeError* error = nullptr);
  // Data that a mixer may be playing is destroyed through Mixer::destroyAudio.
  ~AudioData();
  AudioData(const AudioData&) = delete;
  AudioData& operator=(const AudioData&) = delete;

  // The decoders, by index from 0; a name is null outside the range.
  static int getDecoderCount();
  static const char* getDecoderName(int index);

  // The format the bytes held, as decoded (before conversion).
  const SDL_AudioSpec& getSourceSpec() const;
  // Length in frames at the source frequency.
  uint64_t getSourceFrames() const;
  // The decoder that read the bytes.
  const char* getDecoder() const;

  // Interleaved float samples: getFrames() frames of getChannels() samples.
  const float* getSamples() const;
  uint32_t getFrames() const;
  int getFrequency() const;
  int getChannels() const;

  class PIMPL;

 private:
  explicit AudioData(PIMPL* state) : pimpl(state) {}
  PIMPL* pimpl;
};

}  // namespace Halvex
