#pragma once
// AudioTrack: one sound of the kit: its source, its decoded audio (which
// several tracks may share), the raw bytes when kept, its audio tag, volume,
// pan and pitch, and its playback on the mixer. Every mixer track it starts
// carries its mixer tag ("ATT_" and its id in hex), so stopping or destroying
// the track silences all of them.
//
// Threads: every call belongs to the main thread (the mixer plays the sound on
// SDL's audio thread; a streamed sound is decoded on a thread of its own,
// audio/audio_stream.h).
#include <cstddef>
#include <cstdint>

#include "audio/audio_codes.h"
#include "core/base.h"

namespace Halvex {

class AudioTrack final : public ObjectBase {
 public:
  // An empty track: no audio, sound-effect tag, pitch, volume 1, centred.
  AudioTrack(uint32_t id, const String& name);
  // Stops its sounds on the mixer and lets go of its audio, which is freed
  // when no other track shares it.
  ~AudioTrack() override;

  // Prints the track's report on the default log (the argument is ignored).
  bool info(int id) override;

  // Decodes a sound held in memory (a WAV or Ogg Vorbis file's bytes),
  // replacing what the track held, and fills channels, frequency, duration
  // and bitrate. The source becomes empty; the bytes are copied when the
  // manager keeps source data. An Ogg Vorbis sound longer than the manager's
  // stream threshold is not decoded here but streamed while it plays (from a
  // copy of the bytes; the load mode reads "Stream"). False, with one
  // warning, when audio output is closed, no decoder reads them or the
  // samples would pass the manager's decoded-track limit; the track then
  // stays as it was. loadCode gives the reason as a code.
  bool loadFromMemory(const void* bytes, size_t size);
  // As loadFromMemory, with the bytes of the file at `path`, which must be a
  // regular file no larger than the decoded-track limit; the source becomes
  // `path`. A streamed Ogg Vorbis file is read from the file as it plays, and
  // only its headers at load, whatever its size.
  bool loadFromFile(const String& path);
  // As loadFromMemory, with the file `path` of the open archive `archiveId`
  // (ArchiveMgr): the block of kind "file" named by that path (at most 63
  // characters). The source stays empty.
  bool loadFromArchive(uint32_t archiveId, const String& path);
  // The code of the last load: ATR_OK or the reason it failed (audio_codes.h).
  int getLoadCode();

  // Lets this track hold the audio of `other` (decoded samples and raw bytes)
  // without a copy, in place of its own; both then count as holders, and the
  // audio is freed with the last of them. The source, load mode and format
  // figures follow; tag, volume, pan and pitch stay this track's own. False
  // with a warning when `other` holds no audio; sharing its own audio is true
  // and changes nothing.
  bool shareAudioOf(AudioTrack& other);
  // Tracks holding this track's audio, itself included (0 without audio).
  int getShareCount();

  // Plays the loaded audio on one mixer track tagged with the mixer tag, at
  // the master gain times the gain of the track's audio tag times its volume,
  // at its pan and pitch, `loops` extra times (-1: until stopped). Each call
  // starts another playback; the earlier ones go on. A streamed track has
  // one playback at a time: play starts it over from the start, on a new
  // decoder thread. False without audio, with audio output closed or every
  // mixer track busy.
  bool play(int loops = 0);
  // Stops every mixer track carrying the mixer tag, fading out over `fadeMs`
  // (0: at once). False while audio output is closed.
  bool stop(int fadeMs = 0);
  // Pause and resume every playback of the track; a paused one keeps its
  // place. False when none is playing.
  bool pause();
  bool resume();
  // True while the sound it last started holds a mixer track (also paused).
  bool isPlaying();
  bool isPaused();

  // The audio tag (AT_MUSIC, AT_SFX, AT_VOICE or AT_CUSTOM of
  // config/config_mgr.h), whose gain in the configuration applies to it.
  // Playing sounds take the new tag's gain at once. False for another value.
  bool setTag(uint32_t tag);
  uint32_t getTag();
  // The track's own gain, 0 or more (negative values count as 0).
  void setVolume(float volume);
  float getVolume();
  // Balance from -1 (left only) over 0 (both sides unchanged) to 1 (right only).
  void setPan(float pan);
  float getPan();
  // Playback speed by resampling: 2 plays an octave up in half the time.
  // Kept within [0.125, 8]. Playing sounds follow at once.
  void setPitch(float pitch);
  float getPitch();

  // True when the track's audio is streamed rather than decoded whole.
  bool isStreamed();
  // Moves the playback of a streamed track to `ms` milliseconds from the
  // start; it goes on from there after a moment of silence. False for a
  // track that is not streaming now or a place past its end.
  bool seek(uint32_t ms);
  // Times the mixer found the playing stream's decoder behind and played
  // silence instead of waiting for it (0 without a stream).
  uint64_t getUnderruns();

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
