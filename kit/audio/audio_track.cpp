#include "audio/audio_track.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "audio/audio_data.h"
#include "audio/audio_output.h"
#include "audio/audio_track_mgr.h"
#include "audio/mixer.h"
#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
// Load modes: decoded in memory, or (any other value) streamed.
constexpr uint32_t kLoadModeLoaded = 1;
}  // namespace

class AudioTrack::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t objectId, const String& objectName) : PIMPL_O(objectId, objectName) {
    char tag[16];
    std::snprintf(tag, sizeof(tag), "ATT_%08x", objectId);
    mixerTag = tag;
  }

  // Stops the track's sounds, then lets go of its audio and raw bytes (freed
  // when no other track shares them).
  void releaseAudio(Mixer* mixer);
  bool load(const void* bytes, size_t size, const String& from);
  // `why` is often SDL's error text, which can be empty: the warning then
  // says so instead of ending with nothing.
  void warn(const char* what, const char* why) const {
    kitMsg(LL_WARNING, "\n[AudioTrack] Warning: couldn't %s track '%s': %s\n", what, name.c_str(),
           why && *why ? why : "no reason was given");
  }

  AudioData* audio = nullptr;
  String source;
  uint32_t* sharedCount = nullptr;
  MixerPlayback instance = 0;
  uint8_t* rawData = nullptr;
  int32_t rawSize = 0;
  uint32_t tag = AT_SFX;
  uint32_t loadMode = 0;
  String mixerTag;
  float pitch = 1.0f;
  uint32_t channels = 0;
  uint32_t frequency = 0;
  uint32_t duration = 0;
  uint32_t bitrate = 0;
};

void AudioTrack::PIMPL::releaseAudio(Mixer* mixer) {
  if (mixer) mixer->stopTag(mixerTag.c_str(), 0);
  instance = 0;
  if (!sharedCount || --*sharedCount < 1) {
    if (mixer) {
      mixer->destroyAudio(audio);
    } else {
      delete audio;
    }
    memFree(rawData);
    memFree(sharedCount);
  }
  audio = nullptr;
  rawData = nullptr;
  rawSize = 0;
  sharedCount = nullptr;
}

bool AudioTrack::PIMPL::load(const void* bytes, size_t size, const String& from) {
  ConfigMgr* config = audioConfig();
  int outputFrequency = 0;
  int outputChannels = 0;
  if (!config || !config->getAudioSpec(&outputFrequency, nullptr, &outputChannels)) {
    warn("load", "audio output is not open");
    return false;
  }
  AudioTrackMgr* manager = Main::Current()->getAudioTrackMgr();
  const uint64_t limit =
      manager ? manager->getMaxDecodedBytes() : AudioTrackMgr::kDefaultMaxDecodedBytes;
  AudioData* decoded = AudioData::decode(bytes, size, outputFrequency, outputChannels, limit);
  if (!decoded) {
    warn("load", SDL_GetError());
    return false;
  }
  uint8_t* raw = nullptr;
  if (manager && manager->getKeepSourceData()) {
    raw = static_cast<uint8_t*>(memAlloc(size, MC_AUDIO));
    if (!raw) {
      delete decoded;
      warn("load", "out of memory");
      return false;
    }
    std::memcpy(raw, bytes, size);
  }
  releaseAudio(config->getMixer());
  audio = decoded;
  rawData = raw;
  rawSize = raw ? static_cast<int32_t>(size) : 0;
  source = from;
  loadMode = kLoadModeLoaded;
  const SDL_AudioSpec& spec = decoded->getSourceSpec();
  channels = static_cast<uint32_t>(spec.channels);
  frequency = static_cast<uint32_t>(spec.freq);
  duration =
      static_cast<uint32_t>(decoded->getSourceFrames() * 1000 / static_cast<uint64_t>(spec.freq));
  bitrate = static_cast<uint32_t>(static_cast<uint64_t>(spec.freq) *
                                  static_cast<uint64_t>(spec.channels) *
                                  SDL_AUDIO_BITSIZE(spec.format) / 1000);
  return true;
}

AudioTrack::AudioTrack(uint32_t id, const String& name)
    : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

AudioTrack::~AudioTrack() {
  impl()->releaseAudio(audioMixer());
}

AudioTrack::PIMPL* AudioTrack::impl() {
  return static_cast<PIMPL*>(pimpl);
}

bool AudioTrack::loadFromMemory(const void* bytes, size_t size) {
  return impl()->load(bytes, size, String());
}

bool AudioTrack::loadFromFile(const String& path) {
  String bytes;
  std::string why;
  if (!platform::readWholeFile(path.c_str(), UINT64_MAX, bytes, &why)) {
    impl()->warn("read the file of", why.c_str());
    return false;
  }
  return impl()->load(bytes.data(), bytes.size(), path);
}

bool AudioTrack::play(int loops) {
  PIMPL* t = impl();
  Mixer* mixer = audioMixer();
  if (!mixer || !t->audio) {
    t->warn("play", mixer ? "nothing is loaded" : "audio output is not open");
    return false;
  }
  const Vector<String> tags{t->mixerTag};
  const MixerPlayback playback =
      mixer->play(*t->audio, tags, audioConfig()->getGain(t->tag), loops);
  if (playback == 0) {
    t->warn("play", "its audio was decoded for another output, or every mixer track is busy");
    return false;
  }
  t->instance = playback;
  return true;
}

bool AudioTrack::stop(int fadeMs) {
  Mixer* mixer = audioMixer();
  if (!mixer) return false;
  mixer->stopTag(impl()->mixerTag.c_str(), fadeMs);
  // A fading sound keeps its instance until it falls silent.
  if (fadeMs <= 0) impl()->instance = 0;
  return true;
}

bool AudioTrack::isPlaying() {
  Mixer* mixer = audioMixer();
  return mixer && mixer->isPlaying(impl()->instance);
}

const String& AudioTrack::getMixerTag() {
  return impl()->mixerTag;
}
int AudioTrack::getChannels() {
  return static_cast<int>(impl()->channels);
}
int AudioTrack::getFrequency() {
  return static_cast<int>(impl()->frequency);
}
int AudioTrack::getDuration() {
  return static_cast<int>(impl()->duration);
}
int AudioTrack::getBitrate() {
  return static_cast<int>(impl()->bitrate);
}

namespace {
const char* tagName(uint32_t tag) {
  if (tag & AT_MUSIC) return "Music";
  if (tag & AT_SFX) return "SFX";
  if (tag & AT_VOICE) return "Voice";
  return "Custom";
}
}  // namespace

bool AudioTrack::info(int) {
  Log* log = kitLog();
  if (!log) return true;
  PIMPL* t = impl();
  log->msg(LL_INFO, "\n");
  log->msg(LL_INFO, "- Track id %#6x '%s' [%s] (%s):\n", t->id, t->name.c_str(), tagName(t->tag),
           t->loadMode == kLoadModeLoaded ? "Loaded" : "Stream");
  IndentScope indent;
  log->msg(LL_INFO, "Duration: %.1fs - Channels: %d - Freq: %dHz - Bitrate: %d Kbps\n",
           static_cast<double>(t->duration) / 1000.0, static_cast<int>(t->channels),
           static_cast<int>(t->frequency), static_cast<int>(t->bitrate));

  String extension;
  Tool::getExtension(t->source, extension);
  String format = extension;
  Tool::toUpper(format);
  log->msg(LL_INFO, "Pitch: %.2f - Type: '%s' - Status: %s\n", static_cast<double>(t->pitch),
           t->source.empty() ? "unknown" : extension.c_str(),
           isPlaying() ? "Playing (Instance Active)" : "Stopped");

  char raw[64] = "None";
  if (t->rawData) {
    int length = std::snprintf(raw, sizeof(raw), "%d KB", t->rawSize / 1024);
    if (t->sharedCount && *t->sharedCount > 1) {
      std::snprintf(raw + length, sizeof(raw) - static_cast<size_t>(length), " (Refs: %u)",
                    *t->sharedCount);
    }
  }
  log->msg(LL_INFO, "Source: '%s' - Format: '%s' - Raw data: %s\n",
           t->source.empty() ? "Memory/Archive" : t->source.c_str(), format.c_str(), raw);
  return true;
}

}  // namespace Halvex
