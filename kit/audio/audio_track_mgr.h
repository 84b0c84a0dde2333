#pragma once
// AudioTrackMgr: the manager of audio tracks. Tracks can only be made while
// the configuration manager's audio output is open; the mixer, the output and
// the gain of each audio tag belong to the configuration manager.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "audio/audio_codes.h"
#include "core/base.h"

namespace Halvex {

class AudioTrack;

class AudioTrackMgr final : public ManagerBase {
 public:
  // The only loader version create accepts.
  static constexpr unsigned kLoaderVersion = 10;

  AudioTrackMgr();
  // Stops every sound on the mixer, warns about tracks left open and closes them.
  ~AudioTrackMgr() override;

  bool info(int id) override;
  // A new empty track: its id, or -224 (audio output not open), -511 (empty
  // name), -255 (name in use), -240 (version other than 10), -1535 (no
  // memory), -254 (id already registered).
  int create(const String& name, unsigned version) override;
  // Closes one track, or every track for 0; false for an id not registered.
  bool close(int id) override;
  // 0, or -511 (empty name), -1791 (no track with that id), -254 (name in
  // use). A long name is stored whole; renaming to the current name gives 0.
  int setName(uint32_t id, const String& name) override;

  AudioTrack* get(int id);

  // A new track named `name` with the sound of a file, of a file kept in an
  // open archive (a block of kind "file" named by its path), or of bytes in
  // memory, as AudioTrack's loaders read them. The id, or create's codes, or
  // ATR_FILE_UNREADABLE, ATR_NO_ARCHIVE, ATR_NO_BLOCK, ATR_UNDECODABLE,
  // ATR_TOO_LARGE, ATR_NO_MEMORY (audio/audio_codes.h), each with one warning;
  // a failed load leaves no track and the counters as they were.
  int load(const String& name, const String& path);
  int loadFromArchive(const String& name, uint32_t archiveId, const String& path);
  int loadFromMemory(const String& name, const void* bytes, size_t size);
  // A new track named `name` that shares the audio of the track `sourceId`
  // (AudioTrack::shareAudioOf). The id, or create's codes, ATR_NOT_FOUND (no
  // such track, with a warning) or ATR_NO_AUDIO_TO_SHARE.
  int share(const String& name, int sourceId);
  // Whether tracks loaded from now on keep a copy of their source bytes.
  void setKeepSourceData(bool keep);
  bool getKeepSourceData();

  // Most bytes a track's decoded audio may take (its samples as converted
  // for the mixer: 32-bit floats at the output rate and channel count). A
  // load that would need more is refused with a warning that names the limit.
  // The default, 256 MiB, holds about eleven minutes of 48 kHz stereo. 0
  // restores the default. SDL's converter cannot go past 2 GiB - 1 whatever
  // the setting.
  static constexpr uint64_t kDefaultMaxDecodedBytes = uint64_t{256} << 20;
  void setMaxDecodedBytes(uint64_t bytes);
  uint64_t getMaxDecodedBytes();

  // Ogg Vorbis sounds whose decoded samples (as converted for the mixer)
  // would take more than this many bytes, or whose length is unknown, are
  // streamed: decoded ahead of the mixer a chunk at a time while they play
  // (audio/audio_stream.h), in a fixed amount of memory whatever their length,
  // and not bound by the decoded-track limit. Shorter ones are decoded whole.
  // The default, 2 MiB, is about six seconds of 44.1 kHz stereo; 0 streams
  // every Ogg sound. Applies to tracks loaded from now on.
  static constexpr uint64_t kDefaultStreamThreshold = uint64_t{2} << 20;
  void setStreamThreshold(uint64_t bytes);
  uint64_t getStreamThreshold();

  class PIMPL;

 private:
  // The create skeleton with a new track that `fill` loads: its code, ATR_OK
  // to keep the track.
  int createWith(const String& name, const std::function<int(AudioTrack&)>& fill);
};

}  // namespace Halvex
