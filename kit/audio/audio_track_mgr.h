#pragma once
// AudioTrackMgr: the manager of audio tracks. Tracks can only be made while
// the configuration manager's audio output is open; the mixer, the output and
// the gain of each audio tag belong to the configuration manager.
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
  // Whether tracks loaded from now on keep a copy of their source bytes.
  void setKeepSourceData(bool keep);
  bool getKeepSourceData();

  class PIMPL;
};

}  // namespace Halvex
