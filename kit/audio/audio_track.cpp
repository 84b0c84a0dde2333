/*
 * AudioTrack loads a sound from memory, a file or an archive and either decodes it whole into an
 * AudioData at the output's rate and channel count, or, for a long Ogg Vorbis sound or one of
 * unknown length, keeps its compressed bytes or file as an OggSource and opens a fresh AudioStream
 * on each play. Every playback is tagged with the track's own mixerTag, so stop, pause, gain, pan
 * and pitch reach the mixer through that tag. Tracks may share one loaded sound through a heap
 * counter; releaseAudio stops the tag first and frees the sound only when its last holder lets go.
 * A load replaces the old audio only after the new one is ready, and each load's result is kept in
 * loadCode.
 */
#include "audio/audio_track.h"

#include <SDL3/SDL.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "archive/archive_file.h"
#include "audio/audio_data.h"
#include "audio/audio_output.h"
#include "audio/audio_stream.h"
#include "audio/audio_track_mgr.h"
#include "audio/mixer.h"
#include "audio/ogg_decoder.h"
#include "core/format.h"
#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
// Load modes: decoded in memory, or (any other value) streamed.
constexpr uint32_t kLoadModeLoaded = 1;

// Only the four values themselves pass; a value with several tag bits set is refused.
bool isAudioTag(uint32_t tag) {
  return tag == AT_MUSIC || tag == AT_SFX || tag == AT_VOICE || tag == AT_CUSTOM;
}

// Null when no kit is running; callers then fall back to the manager's default limits.
AudioTrackMgr* trackMgr() {
  return Main::Current() ? Main::Current()->getAudioTrackMgr() : nullptr;
}

// Serves both as the cap on decoded samples and as the cap on the raw bytes read from a file or
// archive.
uint64_t decodedLimit() {
  AudioTrackMgr* manager = trackMgr();
  return manager ? manager->getMaxDecodedBytes() : AudioTrackMgr::kDefaultMaxDecodedBytes;
}

// Whether an Ogg sound streams: its samples as converted for the output would
// pass the manager's threshold, or its length is unknown.
bool shouldStream(const OggDecoder& decoder, int outputFrequency, int outputChannels) {
  // The size is computed in 128 bits, so a huge claimed frame count cannot wrap. Example:
  // 2,646,000 frames at 44100 Hz, played at 48000 Hz stereo, give 2,646,000*48000/44100 =
  // 2,880,000 frames, times 2 channels times 4 bytes = 23,040,000 bytes, compared with the
  // threshold.
  AudioTrackMgr* manager = trackMgr();
  const uint64_t threshold =
      manager ? manager->getStreamThreshold() : AudioTrackMgr::kDefaultStreamThreshold;
  // A negative count means the length is unknown, so its decoded size cannot be bounded and it
  // always streams.
  if (decoder.getFrames() < 0) return true;
  const unsigned __int128 bytes = static_cast<unsigned __int128>(decoder.getFrames()) *
                                  static_cast<unsigned>(outputFrequency) /
                                  static_cast<unsigned>(decoder.getFrequency()) *
                                  static_cast<unsigned>(outputChannels) * sizeof(float);
  return bytes > threshold;
}

// Whether the file at `path` starts like an Ogg Vorbis stream.
bool isOggFile(const String& path) {
  // Only the first 64 bytes are read. A file that cannot be opened counts as not Ogg, and
  // readWholeFile then reports the open error.
  const int fd = platform::openFile(std::string(path.c_str()), false, nullptr);
  if (fd < 0) return false;
  uint8_t head[64];
  const uint64_t got = platform::readFile(fd, head, sizeof(head));
  platform::closeFile(fd);
  return isOggVorbis(head, static_cast<size_t>(got));
}

// The bytes of a file read whole into a kit buffer.
struct FileBytes {
  // Frees the buffer on every return path of loadFromFile.
  ~FileBytes() { memFree(data); }
  uint8_t* data = nullptr;
  uint64_t size = 0;
};

// Reads the regular file at `path` whole, refusing one of more than `limit`
// bytes before reading. ATR_OK, or ATR_FILE_UNREADABLE / ATR_TOO_LARGE with
// the reason in `why`.
int readWholeFile(const String& path, uint64_t limit, FileBytes& out, String& why) {
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::openFile(std::string(path.c_str()), false, &error);
  if (fd < 0) {
    why = platform::openErrorText(error);
    return ATR_FILE_UNREADABLE;
  }
  int code = ATR_OK;
  // The size is checked against the limit before any memory is taken.
  const int64_t size = platform::fileSize(fd);
  if (size < 0) {
    why = "its size cannot be read";
    code = ATR_FILE_UNREADABLE;
  } else if (static_cast<uint64_t>(size) > limit) {
    why = formatText("it holds %lld bytes, more than the decoded-track limit of %llu bytes",
                     static_cast<long long>(size), static_cast<unsigned long long>(limit));
    code = ATR_TOO_LARGE;
  } else if (size > 0) {
    out.data = static_cast<uint8_t*>(memAlloc(static_cast<uint64_t>(size), MC_AUDIO));
    if (!out.data) {
      why = "out of memory";
      code = ATR_NO_MEMORY;
    } else {
      out.size = platform::readFile(fd, out.data, static_cast<uint64_t>(size));
      // A folder reads as nothing; a file that shrank meanwhile reads short.
      if (out.size != static_cast<uint64_t>(size)) {
        why = "it could not be read whole (not a regular file, or it changed)";
        code = ATR_FILE_UNREADABLE;
      }
    }
  }
  platform::closeFile(fd);
  return code;
}

// Unrecognised, Undecodable and None all become ATR_UNDECODABLE.
int codeOf(AudioDecodeError error) {
  switch (error) {
    case AudioDecodeError::TooLarge:
      return ATR_TOO_LARGE;
    case AudioDecodeError::NoMemory:
      return ATR_NO_MEMORY;
    default:
      return ATR_UNDECODABLE;
  }
}
}  // namespace

class AudioTrack::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t objectId, const String& objectName) : PIMPL_O(objectId, objectName) {
    // The tag is "ATT_" plus eight hex digits of the id, for example "ATT_0000002a" for id 0x2a.
    // Its 12 characters and terminator fit in 16, and it differs for each id, so stopTag reaches
    // only this track's playbacks.
    char tag[16];
    std::snprintf(tag, sizeof(tag), "ATT_%08x", objectId);
    mixerTag = tag;
  }

  // Stops the track's sounds, then lets go of its audio and raw bytes (freed
  // when no other track shares them).
  void releaseAudio(Mixer* mixer);
  // Decodes the bytes and takes them as the track's audio; the result code,
  // with one warning on failure (the track then stays as it was).
  int load(const void* bytes, size_t size, const String& from);
  // Records a load's result; true for ATR_OK.
  bool loaded(int code) {
    loadCode = code;
    return code == ATR_OK;
  }
  // `why` is often SDL's error text, which can be empty: the warning then
  // says so instead of ending with nothing.
  void warn(const char* what, const char* why) const {
    // The message begins and ends with a newline.
    kitMsg(LL_WARNING, "\n[AudioTrack] Warning: couldn't %s track '%s': %s\n", what, name.c_str(),
           why && *why ? why : "no reason was given");
  }
  // The gain its playbacks get from the configuration and the track.
  float playGain() const {
    ConfigMgr* config = audioConfig();
    // Example: a category gain of 0.5 and a volume of 0.8 give 0.4. Without a configuration
    // manager, the volume alone is used.
    return (config ? config->getGain(static_cast<int>(tag)) : 1.0f) * volume;
  }

  // Takes a streamed Ogg sound as the track's audio; the result code, with
  // one warning on failure. `bytes` (null for a file) are the raw bytes kept
  // when the manager keeps source data.
  int adoptStream(OggSource* streamed, const OggDecoder& probe, const void* bytes, size_t size,
                  const String& from);
  // A track holds either decoded audio or a stream source; load and adoptStream each release the
  // other first.
  bool hasAudio() const { return audio || streamSource; }
  // A copy of the source bytes in `raw` when the manager keeps source data
  // (none for null bytes); false, with a warning, without memory.
  bool keepRaw(const void* bytes, size_t size, uint8_t*& raw) const {
    AudioTrackMgr* manager = trackMgr();
    raw = nullptr;
    // Having nothing to copy is not a failure: null bytes (a streamed file), no manager, or
    // keeping switched off all return true with raw left null.
    if (!bytes || !manager || !manager->getKeepSourceData()) return true;
    raw = static_cast<uint8_t*>(memAlloc(size, MC_AUDIO));
    if (!raw) {
      warn("load", "out of memory");
      return false;
    }
    std::memcpy(raw, bytes, size);
    return true;
  }
  // Starts the streamed sound over on a new stream; its loops are the
  // stream's, so the mixer plays it once.
  bool playStream(Mixer& mixer, const Vector<String>& tags, MixerVoice voice);

  // Decoded samples; may be shared with other tracks through sharedCount.
  AudioData* audio = nullptr;
  // A streamed track's compressed bytes (shared like `audio`) and the stream
  // of its current playback (its own).
  OggSource* streamSource = nullptr;
  AudioStream* stream = nullptr;
  String source;
  // Null while the audio is held by this track alone; otherwise it counts the tracks holding it,
  // and every sharer points at the same counter.
  uint32_t* sharedCount = nullptr;
  // Mixer id of the latest playback, 0 for none; isPlaying and isPaused ask the mixer about it.
  MixerPlayback instance = 0;
  uint8_t* rawData = nullptr;
  int32_t rawSize = 0;
  uint32_t tag = AT_SFX;
  // kLoadModeLoaded for decoded audio, 0 for streamed.
  uint32_t loadMode = 0;
  String mixerTag;
  float pitch = 1.0f;
  // channels and frequency describe the source as decoded, not the output format; duration is in
  // milliseconds.
  uint32_t channels = 0;
  uint32_t frequency = 0;
  uint32_t duration = 0;
  uint32_t bitrate = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  int loadCode = ATR_OK;
};

void AudioTrack::PIMPL::releaseAudio(Mixer* mixer) {
  // The stop comes first and has no fade, so the mixer has stopped reading the stream and the
  // samples before they are freed below.
  if (mixer) mixer->stopTag(mixerTag.c_str(), 0);
  instance = 0;
  // The mixer reads the stream no more once the stop without a fade returned.
  delete stream;
  stream = nullptr;
  // Example: two sharers hold a count of 2; the first release drops it to 1 and frees nothing, the
  // second drops it to 0 and frees everything. A track without a counter frees at once.
  if (!sharedCount || --*sharedCount < 1) {
    if (mixer) {
      // While output is open the samples go through the mixer, which may still be playing them.
      mixer->destroyAudio(audio);
    } else {
      delete audio;
    }
    delete streamSource;
    memFree(rawData);
    memFree(sharedCount);
  }
  // Cleared in every case, so this track no longer points at audio another track may still hold.
  audio = nullptr;
  streamSource = nullptr;
  rawData = nullptr;
  rawSize = 0;
  sharedCount = nullptr;
}

int AudioTrack::PIMPL::load(const void* bytes, size_t size, const String& from) {
  ConfigMgr* config = audioConfig();
  int outputFrequency = 0;
  int outputChannels = 0;
  // The output's rate and channel count are needed because decoding converts to them.
  if (!config || !config->getAudioSpec(&outputFrequency, nullptr, &outputChannels)) {
    warn("load", "audio output is not open");
    return ATR_AUDIO_CLOSED;
  }
  int oggBitrate = -1;
  // The probe only decides whether to stream and reads the bitrate; it is deleted on both paths.
  if (isOggVorbis(bytes, size)) {
    String why;
    OggDecoder* probe = OggDecoder::openMemory(bytes, size, why);
    if (!probe) {
      warn("load", why.c_str());
      return ATR_UNDECODABLE;
    }
    oggBitrate = probe->getBitrate();
    int code = ATR_OK;
    const bool streamed = shouldStream(*probe, outputFrequency, outputChannels);
    if (streamed) {
      OggSource* copy = OggSource::fromBytes(bytes, size);
      code = copy ? adoptStream(copy, *probe, bytes, size, from) : ATR_NO_MEMORY;
      if (!copy) warn("load", "out of memory");
    }
    delete probe;
    // A sound that is not streamed falls through to be decoded whole, keeping the Ogg bitrate read
    // here.
    if (streamed) return code;
  }
  AudioDecodeError error = AudioDecodeError::None;
  AudioData* decoded = AudioData::decode(bytes, size, outputFrequency, outputChannels,
                                         decodedLimit(), &error);
  if (!decoded) {
    warn("load", SDL_GetError());
    return codeOf(error);
  }
  uint8_t* raw = nullptr;
  if (!keepRaw(bytes, size, raw)) {
    delete decoded;
    return ATR_NO_MEMORY;
  }
  // The old audio is released only now, after decoding and copying have succeeded, so a failed
  // load leaves the track as it was.
  releaseAudio(config->getMixer());
  audio = decoded;
  rawData = raw;
  rawSize = raw ? static_cast<int32_t>(size) : 0;
  source = from;
  loadMode = kLoadModeLoaded;
  const SDL_AudioSpec& spec = decoded->getSourceSpec();
  channels = static_cast<uint32_t>(spec.channels);
  frequency = static_cast<uint32_t>(spec.freq);
  // Example: 88,200 source frames at 44100 Hz give 2000 ms.
  duration =
      static_cast<uint32_t>(decoded->getSourceFrames() * 1000 / static_cast<uint64_t>(spec.freq));
  // Without an Ogg bitrate, the PCM rate is used: a 16-bit stereo 44.1 kHz source gives
  // 44100*2*16/1000 = 1411 kbps.
  bitrate = oggBitrate >= 0 ? static_cast<uint32_t>(oggBitrate)
                            : static_cast<uint32_t>(static_cast<uint64_t>(spec.freq) *
                                                    static_cast<uint64_t>(spec.channels) *
                                                    SDL_AUDIO_BITSIZE(spec.format) / 1000);
  return ATR_OK;
}

int AudioTrack::PIMPL::adoptStream(OggSource* streamed, const OggDecoder& probe, const void* bytes,
                                   size_t size, const String& from) {
  uint8_t* raw = nullptr;
  if (!keepRaw(bytes, size, raw)) {
    delete streamed;
    return ATR_NO_MEMORY;
  }
  // The mixer may be null when output has closed; releaseAudio then skips the stop and deletes the
  // samples directly.
  releaseAudio(audioMixer());
  streamSource = streamed;
  rawData = raw;
  rawSize = raw ? static_cast<int32_t>(size) : 0;
  source = from;
  loadMode = 0;
  channels = static_cast<uint32_t>(probe.getChannels());
  frequency = static_cast<uint32_t>(probe.getFrequency());
  // The length a hostile last page claims can be anything: kept in range.
  const unsigned __int128 ms = probe.getFrames() < 0
                                   ? 0
                                   : static_cast<unsigned __int128>(probe.getFrames()) * 1000 /
                                         static_cast<unsigned>(probe.getFrequency());
  // Clamped so that getDuration, which returns an int, never sees a negative value.
  duration = ms > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(ms);
  bitrate = static_cast<uint32_t>(probe.getBitrate());
  return ATR_OK;
}

AudioTrack::AudioTrack(uint32_t id, const String& name)
    : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

AudioTrack::~AudioTrack() {
  // Stops the track's sounds and drops its share of the audio.
  impl()->releaseAudio(audioMixer());
}

AudioTrack::PIMPL* AudioTrack::impl() {
  return static_cast<PIMPL*>(pimpl);
}

bool AudioTrack::loadFromMemory(const void* bytes, size_t size) {
  return impl()->loaded(impl()->load(bytes, size, String()));
}

bool AudioTrack::loadFromFile(const String& path) {
  PIMPL* t = impl();
  ConfigMgr* config = audioConfig();
  int outputFrequency = 0;
  int outputChannels = 0;
  // A long Ogg file streams from the file itself: only its headers are read now.
  if (config && config->getAudioSpec(&outputFrequency, nullptr, &outputChannels) &&
      isOggFile(path)) {
    String why;
    OggDecoder* probe = OggDecoder::openFile(path, why);
    if (!probe) {
      t->warn("load", why.c_str());
      return t->loaded(ATR_UNDECODABLE);
    }
    const bool streamed = shouldStream(*probe, outputFrequency, outputChannels);
    int code = ATR_OK;
    if (streamed) {
      OggSource* file = OggSource::fromFile(path);
      code = file ? t->adoptStream(file, *probe, nullptr, 0, path) : ATR_NO_MEMORY;
      if (!file) t->warn("load", "out of memory");
    }
    delete probe;
    // A sound that is not streamed goes on to be read whole, even though it is an Ogg file.
    if (streamed) return t->loaded(code);
  }
  FileBytes file;
  String why;
  // Read first and decoded afterwards; the file may take up to the decoded limit, and the
  // converted samples are checked against that same limit inside decode.
  const int read = readWholeFile(path, decodedLimit(), file, why);
  if (read != ATR_OK) {
    impl()->warn("read the file of", why.c_str());
    return impl()->loaded(read);
  }
  return impl()->loaded(impl()->load(file.data, static_cast<size_t>(file.size), path));
}

bool AudioTrack::loadFromArchive(uint32_t archiveId, const String& path) {
  const uint64_t limit = decodedLimit();
  ArchiveFile file;
  const ArchiveFileResult read = readArchiveFile(archiveId, path, limit, file);
  if (read != ArchiveFileResult::Ok) {
    impl()->warn("read the archived file of",
                 describeArchiveFileResult(read, archiveId, path, limit).c_str());
    // Every other archive failure becomes ATR_NO_BLOCK.
    return impl()->loaded(read == ArchiveFileResult::NoArchive  ? ATR_NO_ARCHIVE
                          : read == ArchiveFileResult::TooLarge ? ATR_TOO_LARGE
                                                                : ATR_NO_BLOCK);
  }
  return impl()->loaded(impl()->load(file.data, file.length, String()));
}

int AudioTrack::getLoadCode() {
  return impl()->loadCode;
}

bool AudioTrack::shareAudioOf(AudioTrack& other) {
  PIMPL* t = impl();
  PIMPL* o = other.impl();
  if (!o->hasAudio()) {
    t->warn(formatText("share the audio of track '%s' with", o->name.c_str()).c_str(),
            "it holds no audio");
    return false;
  }
  // Already holding the same audio: nothing changes and the counter is not raised twice.
  if (o->audio == t->audio && o->streamSource == t->streamSource) return true;
  // The counter is created on the owner at 1, and this track's share then raises it to 2.
  if (!o->sharedCount) {
    o->sharedCount = static_cast<uint32_t*>(memAlloc(sizeof(uint32_t), MC_AUDIO));
    if (!o->sharedCount) {
      t->warn("share audio with", "out of memory");
      return false;
    }
    *o->sharedCount = 1;
  }
  // Releasing its own audio first lowers the count of any other group this track was sharing with.
  t->releaseAudio(audioMixer());
  t->audio = o->audio;
  t->streamSource = o->streamSource;
  t->rawData = o->rawData;
  t->rawSize = o->rawSize;
  t->sharedCount = o->sharedCount;
  ++*t->sharedCount;
  t->source = o->source;
  t->loadMode = o->loadMode;
  t->channels = o->channels;
  t->frequency = o->frequency;
  t->duration = o->duration;
  t->bitrate = o->bitrate;
  return true;
}

int AudioTrack::getShareCount() {
  PIMPL* t = impl();
  if (!t->hasAudio()) return 0;
  // A sole owner has no counter and counts as 1.
  return t->sharedCount ? static_cast<int>(*t->sharedCount) : 1;
}

bool AudioTrack::play(int loops) {
  PIMPL* t = impl();
  Mixer* mixer = audioMixer();
  if (!mixer || !t->hasAudio()) {
    t->warn("play", mixer ? "nothing is loaded" : "audio output is not open");
    return false;
  }
  const Vector<String> tags{t->mixerTag};
  MixerVoice voice;
  voice.gain = t->playGain();
  voice.pan = t->pan;
  voice.pitch = t->pitch;
  voice.loops = loops;
  // Streamed tracks need a new stream for each play, so they take their own path.
  if (t->streamSource) return t->playStream(*mixer, tags, voice);
  // The mixer returns 0 when it refuses.
  const MixerPlayback playback = mixer->play(*t->audio, tags, voice);
  if (playback == 0) {
    t->warn("play", "its audio was decoded for another output, or every mixer track is busy");
    return false;
  }
  t->instance = playback;
  return true;
}

bool AudioTrack::PIMPL::playStream(Mixer& mixer, const Vector<String>& tags, MixerVoice voice) {
  // A track has one stream, so a new play of a streamed track ends its previous playback and frees
  // that stream.
  mixer.stopTag(mixerTag.c_str(), 0);
  instance = 0;
  delete stream;
  stream = nullptr;
  String why;
  OggDecoder* decoder = streamSource->open(why);
  if (!decoder) {
    warn("play", why.c_str());
    return false;
  }
  const SDL_AudioSpec& output = mixer.getFormat();
  // The stream converts to the mixer's own format, which is read here rather than from the
  // configuration.
  AudioStream* started = AudioStream::create(decoder, output.freq, output.channels);
  if (!started || !started->start(voice.loops)) {
    warn("play", SDL_GetError());
    delete started;
    return false;
  }
  // The stream loops by itself and refuses rewinds, so the mixer is told to play it once.
  voice.loops = 0;
  const MixerPlayback playback = mixer.play(*started, tags, voice);
  if (playback == 0) {
    // The mixer did not take the stream, so the stream is freed here.
    delete started;
    warn("play", "every mixer track is busy");
    return false;
  }
  stream = started;
  instance = playback;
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

bool AudioTrack::pause() {
  Mixer* mixer = audioMixer();
  // pauseTag returns the number of playbacks it changed; the call succeeds only if it changed at
  // least one.
  return mixer && mixer->pauseTag(impl()->mixerTag.c_str(), true) > 0;
}

bool AudioTrack::resume() {
  Mixer* mixer = audioMixer();
  return mixer && mixer->pauseTag(impl()->mixerTag.c_str(), false) > 0;
}

bool AudioTrack::isPlaying() {
  Mixer* mixer = audioMixer();
  return mixer && mixer->isPlaying(impl()->instance);
}

bool AudioTrack::isPaused() {
  Mixer* mixer = audioMixer();
  return mixer && mixer->isPaused(impl()->instance);
}

bool AudioTrack::setTag(uint32_t tag) {
  if (!isAudioTag(tag)) return false;
  PIMPL* t = impl();
  t->tag = tag;
  // Sounds already playing take the new category gain at once.
  if (Mixer* mixer = audioMixer()) mixer->setGain(t->mixerTag.c_str(), t->playGain());
  return true;
}

uint32_t AudioTrack::getTag() {
  return impl()->tag;
}

void AudioTrack::setVolume(float volume) {
  PIMPL* t = impl();
  // Mixer::limitGain keeps the stored volume within the mixer's range.
  t->volume = Mixer::limitGain(volume);
  if (Mixer* mixer = audioMixer()) mixer->setGain(t->mixerTag.c_str(), t->playGain());
}

float AudioTrack::getVolume() {
  return impl()->volume;
}

void AudioTrack::setPan(float pan) {
  PIMPL* t = impl();
  t->pan = Mixer::limitPan(pan);
  if (Mixer* mixer = audioMixer()) mixer->setPan(t->mixerTag.c_str(), t->pan);
}

float AudioTrack::getPan() {
  return impl()->pan;
}

void AudioTrack::setPitch(float pitch) {
  PIMPL* t = impl();
  t->pitch = Mixer::limitPitch(pitch);
  if (Mixer* mixer = audioMixer()) mixer->setPitch(t->mixerTag.c_str(), t->pitch);
}

float AudioTrack::getPitch() {
  return impl()->pitch;
}

bool AudioTrack::isStreamed() {
  return impl()->streamSource != nullptr;
}

bool AudioTrack::seek(uint32_t ms) {
  PIMPL* t = impl();
  // Only a streamed track that is playing can seek. Milliseconds become source frames: 1500 ms at
  // 44100 Hz gives 66,150. AudioStream::seek refuses frames past the end.
  if (!t->stream || !isPlaying()) return false;
  return t->stream->seek(static_cast<uint64_t>(ms) * t->frequency / 1000);
}

uint64_t AudioTrack::getUnderruns() {
  return impl()->stream ? impl()->stream->getUnderruns() : 0;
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
// Bits are tested in this order, so a value with several bits set is named by the first one that
// matches.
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

  // The longest text, such as "512 KB (Refs: 3)", fits easily in 64 bytes; the reference count
  // appears only when more than one track holds the data.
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
