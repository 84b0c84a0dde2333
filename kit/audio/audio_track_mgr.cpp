/*
 * Creates, finds, renames, closes and reports audio tracks through the shared manager helpers, all
 * steered by the descriptor kAudioTrackManager. Every creation path first checks that audio output
 * is open, then builds a track and hands it to a fill step that loads or shares audio; a track
 * whose fill gives anything but ATR_OK is deleted, so only loaded tracks get registered. The PIMPL
 * keeps the load settings beside the registry for the tracks' loaders to read. Destroying the
 * manager silences the mixer before reporting tracks left open.
 */
#include "audio/audio_track_mgr.h"

#include <functional>
#include <new>

#include "audio/audio_data.h"
#include "audio/audio_output.h"
#include "audio/audio_track.h"
#include "audio/mixer.h"
#include "core/manager_ops.h"
#include "core/report.h"
#include "log/log.h"

namespace Halvex {

class AudioTrackMgr::PIMPL : public PIMPL_M {
 public:
  PIMPL() : PIMPL_M(0x20000000) {}
  bool keepSourceData = false;
  // Never 0: setMaxDecodedBytes turns 0 into the default.
  uint64_t maxDecodedBytes = kDefaultMaxDecodedBytes;
  // Unlike the limit above, 0 is kept as given.
  uint64_t streamThreshold = kDefaultStreamThreshold;
};

namespace {

// Returned by create and createWith; the load paths otherwise return the track's own load code.
constexpr int kAudioClosedCode = -224;
constexpr int kVersionCode = -240;
constexpr int kNoMemoryCode = -1535;

// Settings, tag gains and decoders, printed after the counters.
void reportSettings(const PIMPL_M& registry, Log& log) {
  // Valid because reportManager is handed this manager's PIMPL, whose derived type is this one.
  const auto& tracks = static_cast<const AudioTrackMgr::PIMPL&>(registry);
  log.msg(LL_INFO, "Keep Source Data: %s\n", tracks.keepSourceData ? "Yes" : "No");
  ConfigMgr* config = audioConfig();
  // Without a configuration manager each tag's gain prints as 1.00.
  auto gain = [config](int tag) { return config ? config->getGain(tag) : 1.0f; };
  log.msg(LL_INFO, "Tag Gains: Music %.2f - SFX %.2f - Voice %.2f - Custom %.2f\n", gain(AT_MUSIC),
          gain(AT_SFX), gain(AT_VOICE), gain(AT_CUSTOM));
  String decoders = "Decoders: ";
  const int count = AudioData::getDecoderCount();
  // Zero decoders print "Decoders: none"; two print their names joined by " - ".
  if (count == 0) decoders += "none";
  for (int i = 0; i < count; ++i) {
    if (i > 0) decoders += " - ";
    decoders += AudioData::getDecoderName(i);
  }
  log.msg(LL_INFO, "%s\n", decoders.c_str());
}

// The shared helpers take their messages, codes and rename rules from here; renameCutsName false
// keeps a long name whole.
const ManagerDescriptor kAudioTrackManager = {
    .className = "AudioTrackMgr",
    .kindWord = "track",
    .reportHeading = "AudioTrack Manager",
    .emptyLine = "- There is not any AudioTrack created.\n",
    .renameInUseCode = -254,
    .renameOrder = RenameOrder::IdFirst,
    .totalLine = "Total unique elements opened: %d\n",
    .maximumLine = "Maximum unique elements opened: %d\n",
    .currentLine = "Current unique elements opened: %d\n",
    .extraCounterLines = reportSettings,
    .renameInUseWarning =
        "\n[AudioTrackMgr] Warning: couldn't modify name to '%s' as it is already in use.\n",
    .renameCutsName = false,
};

}  // namespace

AudioTrackMgr::AudioTrackMgr() : ManagerBase(new (std::nothrow) PIMPL()) {}

AudioTrackMgr::~AudioTrackMgr() {
  // stopAll(0) marks every active mixer track inactive at once, so no playback goes on while open
  // tracks are reported.
  if (Mixer* mixer = audioMixer()) mixer->stopAll(0);
  warnLeaks(*this, kAudioTrackManager, pimpl->currentOpened);
}

bool AudioTrackMgr::info(int id) {
  return reportManager(*pimpl, kAudioTrackManager, id);
}

namespace {
// Whether tracks can be made; warns when not.
bool audioIsOpen() {
  ConfigMgr* config = audioConfig();
  // getAudioSpec with null outputs serves only as an open or closed test.
  if (config && config->getAudioSpec(nullptr, nullptr, nullptr)) return true;
  kitMsg(LL_WARNING, "\n[AudioTrackMgr] Warning: Audio system is not initialized.\n");
  return false;
}
}  // namespace

int AudioTrackMgr::createWith(const String& name, const std::function<int(AudioTrack&)>& fill) {
  // Checked before createObject, so a closed output returns -224 without touching the registry.
  if (!audioIsOpen()) return kAudioClosedCode;
  return createObject(*pimpl, kAudioTrackManager, name,
                      [&fill](uint32_t id, const String& trackName, int& code) -> ObjectBase* {
                        auto* track = new (std::nothrow) AudioTrack(id, trackName);
                        if (!track) {
                          code = kNoMemoryCode;
                          return nullptr;
                        }
                        // The fill's code becomes createObject's code; only ATR_OK keeps the
                        // track.
                        code = fill(*track);
                        if (code == ATR_OK) return track;
                        // A failed load deletes the track, so the registry and its counters stay
                        // as they were.
                        delete track;
                        return nullptr;
                      });
}

int AudioTrackMgr::load(const String& name, const String& path) {
  return createWith(name, [&path](AudioTrack& track) {
    // The loader's bool is dropped: getLoadCode carries the reason as a code.
    track.loadFromFile(path);
    return track.getLoadCode();
  });
}

int AudioTrackMgr::loadFromArchive(const String& name, uint32_t archiveId, const String& path) {
  return createWith(name, [&](AudioTrack& track) {
    track.loadFromArchive(archiveId, path);
    return track.getLoadCode();
  });
}

int AudioTrackMgr::loadFromMemory(const String& name, const void* bytes, size_t size) {
  return createWith(name, [&](AudioTrack& track) {
    track.loadFromMemory(bytes, size);
    return track.getLoadCode();
  });
}

int AudioTrackMgr::share(const String& name, int sourceId) {
  AudioTrack* source = get(sourceId);
  if (!source) {
    // Checked first so a closed output gives -224 rather than ATR_NOT_FOUND, as createWith would.
    if (!audioIsOpen()) return kAudioClosedCode;
    kitMsg(LL_WARNING,
           "\n[AudioTrackMgr] Warning: couldn't share the audio of track %#x as there is no such "
           "track.\n",
           static_cast<unsigned>(sourceId));
    return ATR_NOT_FOUND;
  }
  // The source pointer is captured; shareAudioOf makes both tracks holders of the same audio.
  return createWith(name, [source](AudioTrack& track) {
    return track.shareAudioOf(*source) ? ATR_OK : ATR_NO_AUDIO_TO_SHARE;
  });
}

int AudioTrackMgr::create(const String& name, unsigned version) {
  if (!audioIsOpen()) return kAudioClosedCode;
  return createObject(
      *pimpl, kAudioTrackManager, name,
      [version](uint32_t id, const String& trackName, int& code) -> ObjectBase* {
        // Any version but kLoaderVersion (10) fails with -240 and no track.
        if (version != kLoaderVersion) {
          kitMsg(LL_WARNING,
                 "\n[AudioTrackMgr] Warning: requested audio version '%d' is not supported.\n",
                 static_cast<int>(version));
          code = kVersionCode;
          return nullptr;
        }
        ObjectBase* track = new (std::nothrow) AudioTrack(id, trackName);
        if (!track) code = kNoMemoryCode;
        return track;
      });
}

bool AudioTrackMgr::close(int id) {
  // Id 0 skips the lookup and closes every track; any other id must be registered or close returns
  // false.
  if (id != 0 && !pimpl->find(static_cast<uint32_t>(id))) return false;
  return closeObjects(*pimpl, id);
}

int AudioTrackMgr::setName(uint32_t id, const String& name) {
  return renameObject(*pimpl, kAudioTrackManager, id, name);
}

AudioTrack* AudioTrackMgr::get(int id) {
  // No type check: every creation path registers an AudioTrack.
  return static_cast<AudioTrack*>(pimpl->find(static_cast<uint32_t>(id)));
}

void AudioTrackMgr::setKeepSourceData(bool keep) {
  static_cast<PIMPL*>(pimpl)->keepSourceData = keep;
}

bool AudioTrackMgr::getKeepSourceData() {
  return static_cast<PIMPL*>(pimpl)->keepSourceData;
}

void AudioTrackMgr::setMaxDecodedBytes(uint64_t bytes) {
  // setMaxDecodedBytes(0) followed by getMaxDecodedBytes() gives 268435456 (256 << 20).
  static_cast<PIMPL*>(pimpl)->maxDecodedBytes = bytes == 0 ? kDefaultMaxDecodedBytes : bytes;
}

uint64_t AudioTrackMgr::getMaxDecodedBytes() {
  return static_cast<PIMPL*>(pimpl)->maxDecodedBytes;
}

void AudioTrackMgr::setStreamThreshold(uint64_t bytes) {
  // 0 is stored as is and makes every Ogg sound stream.
  static_cast<PIMPL*>(pimpl)->streamThreshold = bytes;
}

uint64_t AudioTrackMgr::getStreamThreshold() {
  return static_cast<PIMPL*>(pimpl)->streamThreshold;
}

}  // namespace Halvex
