#pragma once
// AudioTrack: one sound of the kit: its source, its decoded audio, the raw
// bytes when kept, its audio tag, pitch and playback on the mixer. Every mixer
// track it starts carries its mixer tag ("ATT_" and its id in hex), so stopping
// or destroying the track silences all of them.
#include <cstddef>

#include "core/base.h"

namespace Halvex {

class AudioTrack final : public ObjectBase {
 public:
  // An empty track: no audio, sound-effect tag, pitch 1.
  AudioTrack(uint32_t id, const String& name);
  // Stops its sounds on the mixer and releases its audio.
  ~AudioTrack() override;

  // Prints the track's report on the default log (the argument is ignored).
  bool info(int id) override;

  // Decodes a sound held in memory (a WAV file's bytes), replacing what the
  // track held, and fills channels, frequency, duration and bitrate. The source
  // becomes empty; the bytes are copied when the manager keeps source data.
  // False, with a warning, when audio output is closed or no decoder reads them.
  bool loadFromMemory(const void* bytes, size_t size);
  // As loadFromMemory, with the file's bytes; the source becomes `path`.
  bool loadFromFile(const String& path);

  // Plays the loaded audio on one mixer track tagged with the mixer tag, at
  // the gain of the track's audio tag, `loops` extra times (-1: until stopped).
  // False without audio, with audio output closed or every mixer track busy.
  bool play(int loops = 0);
  // Stops every mixer track carrying the mixer tag, fading out over `fadeMs`
  // (0: at once). False while audio output is closed.
  bool stop(int fadeMs = 0);
  // True while the sound it last started is still producing samples.
  bool isPlaying();

  // The tag its mixer tracks carry, e.g. "ATT_20000000".
  const String& getMixerTag();
  int getChannels();
  int getFrequency();
  // Length in milliseconds.
  int getDuration();
  // Kbit/s of the source.
  int getBitrate();

  class PIMPL;

 private:
  PIMPL* impl();
};

}  // namespace Halvex
