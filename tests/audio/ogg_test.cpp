// Ogg Vorbis sounds: decoded whole, their samples are the reference
// decoder's; streamed, the mixer gets the same frames, loops and seeks, never
// waits on a decoder that falls behind, and memory stays the same whatever
// the length; damaged files end in a code and one warning.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_codes.h"
#include "audio/audio_data.h"
#include "audio/audio_stream.h"
#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "audio/disk_output.h"
#include "audio/mixer.h"
#include "audio/ogg_decoder.h"
#include "audio/ogg_fixture.h"
#include "config/config_mgr.h"
#include "core/memory.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::contains;
using testing::KitSession;
using testing::makeOggFile;
using testing::oggdecSamples;
using testing::readBytes;
using testing::toS16;
using testing::waitFor;

#define NEED_VORBIS_TOOLS() \
  if (!testing::haveVorbisTools()) GTEST_SKIP() << "oggenc/oggdec (vorbis-tools) not installed"

struct OggFile {
  std::string path;
  std::vector<uint8_t> bytes;
  ~OggFile() {
    if (!path.empty()) std::filesystem::remove(path);
  }
};

std::unique_ptr<OggFile> makeOgg(int frequency, int channels, int frames, int quality = 3,
                                 double toneHz = 440.0) {
  auto file = std::make_unique<OggFile>();
  file->path = makeOggFile("ogg", frequency, channels, frames, toneHz, 0.5, quality);
  if (!file->path.empty()) file->bytes = readBytes(file->path);
  return file;
}

// The whole sound decoded at its own rate and channel count: nothing resampled.
std::vector<float> decodeWhole(const std::vector<uint8_t>& bytes, int frequency, int channels) {
  AudioData* data =
      AudioData::decode(bytes.data(), bytes.size(), frequency, channels, uint64_t{1} << 30);
  std::vector<float> samples;
  if (!data) return samples;
  samples.assign(data->getSamples(),
                 data->getSamples() + static_cast<size_t>(data->getFrames()) * channels);
  delete data;
  return samples;
}

TEST(OggDecode, SamplesEqualTheReferenceDecoders) {
  NEED_VORBIS_TOOLS();
  struct Case {
    int frequency, channels, frames, quality;
  };
  const Case cases[] = {{44100, 2, 22050, 3}, {22050, 1, 11025, 6}, {48000, 2, 4801, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + " Hz, " + std::to_string(c.channels) + " ch");
    auto ogg = makeOgg(c.frequency, c.channels, c.frames, c.quality);
    ASSERT_FALSE(ogg->bytes.empty());
    AudioData* data = AudioData::decode(ogg->bytes.data(), ogg->bytes.size(), c.frequency,
                                        c.channels, uint64_t{1} << 30);
    ASSERT_NE(data, nullptr) << SDL_GetError();
    EXPECT_STREQ(data->getDecoder(), "OGG");
    EXPECT_EQ(data->getSourceSpec().freq, c.frequency);
    EXPECT_EQ(data->getSourceFrames(), static_cast<uint64_t>(c.frames));
    const std::vector<int16_t> reference = oggdecSamples(ogg->path);
    ASSERT_EQ(static_cast<size_t>(data->getFrames()) * c.channels, reference.size());
    for (size_t i = 0; i < reference.size(); ++i) {
      ASSERT_EQ(toS16(data->getSamples()[i]), reference[i]) << "sample " << i;
    }
    delete data;
  }
}

// Reads `frames` frames as a mixer would, but waiting for the decoder rather
// than taking silence: fewer only at the end.
std::vector<float> readPatiently(AudioStream& stream, int channels, size_t frames) {
  std::vector<float> out;
  std::vector<float> block(256 * static_cast<size_t>(channels));
  while (out.size() < frames * channels) {
    const auto want = static_cast<uint32_t>(std::min<size_t>(256, frames - out.size() / channels));
    if (!waitFor([&] { return stream.getReadyFrames() >= want || stream.isDecodeDone(); })) break;
    const uint32_t got = stream.read(block.data(), want);
    out.insert(out.end(), block.begin(), block.begin() + static_cast<size_t>(got) * channels);
    if (got < want) break;
  }
  return out;
}

AudioStream* openStream(const std::vector<uint8_t>& bytes, int frequency, int channels) {
  String why;
  OggDecoder* decoder = OggDecoder::openMemory(bytes.data(), bytes.size(), why);
  EXPECT_NE(decoder, nullptr) << why.c_str();
  return AudioStream::create(decoder, frequency, channels);
}

TEST(OggStream, GivesTheWholeDecodingLoopsAndSeeks) {
  NEED_VORBIS_TOOLS();
  KitSession kit;
  constexpr int kRate = 44100, kFrames = 30000;
  auto ogg = makeOgg(kRate, 2, kFrames);
  const std::vector<float> whole = decodeWhole(ogg->bytes, kRate, 2);
  ASSERT_EQ(whole.size(), size_t{kFrames} * 2);

  // Played once more: the frames twice over, without a gap, then the end.
  std::unique_ptr<AudioStream> looped(openStream(ogg->bytes, kRate, 2));
  ASSERT_TRUE(looped && looped->start(1));
  std::vector<float> twice = whole;
  twice.insert(twice.end(), whole.begin(), whole.end());
  EXPECT_TRUE(readPatiently(*looped, 2, kFrames * 3) == twice);
  EXPECT_EQ(looped->getUnderruns(), 0u);

  // A seek: silence while the decoder moves, then the frames from there.
  std::unique_ptr<AudioStream> seeking(openStream(ogg->bytes, kRate, 2));
  ASSERT_TRUE(seeking && seeking->start(0));
  readPatiently(*seeking, 2, 1000);
  constexpr size_t kTarget = 20000;
  ASSERT_TRUE(seeking->seek(kTarget));
  ASSERT_TRUE(waitFor([&] { return !seeking->isSeeking(); }));
  const std::vector<float> after = readPatiently(*seeking, 2, 5000);
  ASSERT_EQ(after.size(), 10000u);
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(toS16(after[i]), toS16(whole[kTarget * 2 + i])) << "sample " << i;
  }
  EXPECT_FALSE(seeking->seek(kFrames));  // past the end
  EXPECT_EQ(seeking->getUnderruns(), 0u);
}

TEST(OggStream, ADecoderBehindGivesSilenceAndUnderrunsNotAStall) {
  NEED_VORBIS_TOOLS();
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  ASSERT_TRUE(config->openAudio()) << kit.text();
  Mixer* mixer = config->getMixer();
  const SDL_AudioSpec& format = mixer->getFormat();
  auto ogg = makeOgg(44100, 2, 44100);
  std::unique_ptr<AudioStream> stream(openStream(ogg->bytes, format.freq, format.channels));
  ASSERT_NE(stream, nullptr);

  // Not started: its decoder has produced nothing. A read returns at once
  // with silence and counts the shortfall.
  std::vector<float> block(512 * static_cast<size_t>(format.channels), 1.0f);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->read(block.data(), 512), 512u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(stream->getUnderruns(), 1u);
  EXPECT_EQ(stream->getUnderrunFrames(), 512u);

  // The mixer keeps producing output while the stream has nothing, and the
  // playback goes on.
  const MixerPlayback playback = mixer->play(*stream, {"stream"}, MixerVoice{});
  ASSERT_NE(playback, 0u);
  const uint64_t at = mixer->getStats().outputFrames;
  ASSERT_TRUE(waitFor([&] { return mixer->getStats().outputFrames > at + 4096; }));
  EXPECT_GT(stream->getUnderruns(), 1u);
  EXPECT_TRUE(mixer->isPlaying(playback));
  // Once its decoder runs, the sound plays through to its end.
  ASSERT_TRUE(stream->start(0));
  ASSERT_TRUE(waitFor([&] { return !mixer->isPlaying(playback); }));
  mixer->stopTag("stream", 0);
}

TEST(OggStream, MemoryStaysBoundedOnALongTrack) {
  NEED_VORBIS_TOOLS();
  KitSession kit;
  constexpr int kRate = 44100;
  constexpr int kSeconds = 60;
  auto ogg = makeOgg(kRate, 2, kRate * kSeconds, 0, 220.0);
  ASSERT_FALSE(ogg->path.empty());
  std::unique_ptr<OggSource> source(OggSource::fromFile(ogg->path.c_str()));

  const int previousLevel = memGetTrackingLevel();
  memSetTrackingLevel(4);  // frees charged to the category that allocated
  auto held = [] {
    return static_cast<int64_t>(mallinfo2().uordblks) + memGetCategoryStats(MC_AUDIO).netBytes +
           memGetCategoryStats(MC_SDL).netBytes;
  };
  const int64_t baseline = held();
  int64_t peak = baseline;
  uint64_t frames = 0;
  {
    String why;
    std::unique_ptr<AudioStream> stream(AudioStream::create(source->open(why), 48000, 2));
    ASSERT_NE(stream, nullptr) << why.c_str();
    ASSERT_TRUE(stream->start(0));
    std::vector<float> block(1024 * 2);
    for (;;) {
      if (!waitFor([&] { return stream->getReadyFrames() >= 1024 || stream->isDecodeDone(); }))
        break;
      const uint32_t got = stream->read(block.data(), 1024);
      frames += got;
      peak = std::max(peak, held());
      if (got < 1024) break;
    }
    EXPECT_EQ(stream->getUnderruns(), 0u);
  }
  memSetTrackingLevel(previousLevel);
  // A minute resampled to 48 kHz, about 23 MB of floats, went through.
  EXPECT_NEAR(static_cast<double>(frames), 48000.0 * kSeconds, 48.0);
  const int64_t bound = static_cast<int64_t>(AudioStream::bufferBytes(2)) + (int64_t{1} << 20);
  EXPECT_LT(peak - baseline, bound) << "peak growth " << (peak - baseline) << " bytes";
}

struct OggTrackCase {
  const char* what;
  uint64_t streamThreshold;
  bool fromFile;
  bool streamed;
};

// Loaded whole or streamed, from memory or from the file, a track plays on a
// 16-bit device exactly the samples of the reference decoder.
TEST(OggTrack, PlaysTheReferenceDecodersSamplesWholeOrStreamed) {
  NEED_VORBIS_TOOLS();
  const OggTrackCase cases[] = {
      {"decoded whole, from memory", AudioTrackMgr::kDefaultStreamThreshold, false, false},
      {"streamed, from memory", 0, false, true},
      {"streamed, from the file", 0, true, true},
  };
  auto ogg = makeOgg(testing::DiskOutput::kFrequency, 2, 13000);
  const std::vector<int16_t> reference = oggdecSamples(ogg->path);
  ASSERT_EQ(reference.size(), 26000u);
  for (const OggTrackCase& c : cases) {
    SCOPED_TRACE(c.what);
    KitSession kit;
    ConfigMgr* config = kit.main()->getConfigMgr();
    AudioTrackMgr* tracks = kit.main()->getAudioTrackMgr();
    testing::DiskOutput disk(*config);
    ASSERT_TRUE(disk.opened()) << kit.text();
    tracks->setStreamThreshold(c.streamThreshold);
    const int id = c.fromFile
                       ? tracks->load("music", ogg->path.c_str())
                       : tracks->loadFromMemory("music", ogg->bytes.data(), ogg->bytes.size());
    ASSERT_GT(id, 0) << kit.text();
    AudioTrack* track = tracks->get(id);
    EXPECT_EQ(track->isStreamed(), c.streamed);
    EXPECT_EQ(track->getChannels(), 2);
    EXPECT_EQ(track->getFrequency(), 44100);
    EXPECT_EQ(track->getDuration(), 13000 * 1000 / 44100);
    EXPECT_GT(track->getBitrate(), 16);
    EXPECT_LT(track->getBitrate(), 400);
    kit.clear();
    track->info(0);
    EXPECT_TRUE(contains(kit.text(), c.streamed ? "(Stream):" : "(Loaded):")) << kit.text();

    ASSERT_TRUE(track->play()) << kit.text();
    ASSERT_TRUE(waitFor([&] { return !track->isPlaying(); }));
    const uint64_t at = config->getMixer()->getStats().outputFrames;
    ASSERT_TRUE(waitFor([&] { return config->getMixer()->getStats().outputFrames > at + 2048; }));
    EXPECT_EQ(track->getUnderruns(), 0u);
    const std::vector<int16_t> out = disk.finish();
    // Both begin at the first frame with sound.
    auto firstSound = [](const std::vector<int16_t>& s) {
      size_t i = 0;
      while (i + 1 < s.size() && s[i] == 0 && s[i + 1] == 0) i += 2;
      return i;
    };
    const size_t from = firstSound(out);
    const size_t refFrom = firstSound(reference);
    ASSERT_GE(out.size(), from + reference.size() - refFrom);
    for (size_t i = refFrom; i < reference.size(); ++i) {
      ASSERT_EQ(out[from + i - refFrom], reference[i]) << "sample " << i;
    }
    tracks->close(0);
  }
}

// A caller hammering a streamed track: every play() starts it over on a new
// decoder, seeks land between them, and the track is closed while it plays.
// Each restart must wait for the decoder it replaces, and the last playback
// still ends on its own.
TEST(OggTrack, RestartsSeeksAndACloseWhilePlayingLeaveTheStreamSound) {
  NEED_VORBIS_TOOLS();
  auto ogg = makeOgg(testing::DiskOutput::kFrequency, 2, 44100);
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  AudioTrackMgr* tracks = kit.main()->getAudioTrackMgr();
  testing::DiskOutput disk(*config);
  ASSERT_TRUE(disk.opened()) << kit.text();
  tracks->setStreamThreshold(0);
  const int id = tracks->load("music", ogg->path.c_str());
  ASSERT_GT(id, 0) << kit.text();
  AudioTrack* track = tracks->get(id);
  ASSERT_TRUE(track->isStreamed());
  kit.clear();
  for (int round = 0; round < 60; ++round) {
    ASSERT_TRUE(track->play()) << "round " << round << kit.text();
    if (round % 3 == 0) EXPECT_TRUE(track->seek(static_cast<uint32_t>(round * 13 % 900)));
  }
  EXPECT_FALSE(track->seek(5000)) << "a place past the end";
  ASSERT_TRUE(waitFor([&] { return !track->isPlaying(); })) << "the last playback never ended";
  EXPECT_FALSE(contains(kit.text(), "Warning")) << kit.text();

  ASSERT_TRUE(track->play());
  EXPECT_TRUE(tracks->close(id));
  EXPECT_EQ(tracks->get(id), nullptr);
  disk.finish();
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected, over the
// page with its checksum field zeroed.
void fixPageChecksum(std::vector<uint8_t>& bytes, size_t page) {
  const size_t length = 27 + bytes[page + 26] + [&] {
    size_t body = 0;
    for (int i = 0; i < bytes[page + 26]; ++i) body += bytes[page + 27 + i];
    return body;
  }();
  std::memset(&bytes[page + 22], 0, 4);
  uint32_t crc = 0;
  for (size_t i = page; i < page + length; ++i) {
    crc ^= static_cast<uint32_t>(bytes[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

size_t lastPage(const std::vector<uint8_t>& bytes) {
  size_t last = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], "OggS", 4) == 0) last = i;
  }
  return last;
}

TEST(OggTrack, HostileFilesGiveACodeAndOneWarning) {
  NEED_VORBIS_TOOLS();
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  AudioTrackMgr* tracks = kit.main()->getAudioTrackMgr();
  ASSERT_TRUE(config->openAudio()) << kit.text();
  auto ogg = makeOgg(44100, 2, 4 * 44100);  // several pages of audio
  const std::vector<uint8_t>& good = ogg->bytes;
  std::vector<uint8_t> garbage(good.begin(), good.begin() + 58);
  for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<uint8_t>(i * 37));
  std::vector<uint8_t> otherCodec = good;
  otherCodec[27 + otherCodec[26] + 6] = 'z';  // "vorbiz"

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t maxDecoded;  // 0: the default
    int code;
    const char* why;
  };
  const std::vector<Case> cases{
      {"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + 200), 0,
       ATR_UNDECODABLE, ""},
      {"identification header, then garbage", garbage, 0, ATR_UNDECODABLE, ""},
      {"another codec", otherCodec, 0, ATR_UNDECODABLE, "no decoder recognises"},
      {"beyond the decoded-track limit", good, 64 * 1024, ATR_TOO_LARGE,
       "decoded-track limit of 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tracks->setMaxDecodedBytes(c.maxDecoded);
    tracks->setStreamThreshold(uint64_t{1} << 40);  // decode whole
    kit.clear();
    EXPECT_EQ(tracks->loadFromMemory("bad", c.bytes.data(), c.bytes.size()), c.code);
    const std::string text = kit.text();
    EXPECT_EQ(text.rfind("\n[AudioTrack] Warning: couldn't load track 'bad': ", 0), 0u) << text;
    EXPECT_EQ(text.find("Warning", 20), std::string::npos) << "more than one warning: " << text;
    EXPECT_TRUE(contains(text, c.why)) << text;
    EXPECT_EQ(tracks->getCount(), 0);
    // Streamed, the headers are checked at load just the same.
    if (c.code == ATR_UNDECODABLE) {
      tracks->setStreamThreshold(0);
      EXPECT_EQ(tracks->loadFromMemory("bad", c.bytes.data(), c.bytes.size()), c.code);
    }
  }
  tracks->setMaxDecodedBytes(0);

  // Cut after some pages: what is there loads.
  tracks->setStreamThreshold(AudioTrackMgr::kDefaultStreamThreshold);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() * 2 / 3);
  kit.clear();
  const int cutId = tracks->loadFromMemory("cut", cut.data(), cut.size());
  ASSERT_GT(cutId, 0) << kit.text();
  EXPECT_GT(tracks->get(cutId)->getDuration(), 1000);
  EXPECT_LT(tracks->get(cutId)->getDuration(), 4000);
  tracks->close(cutId);

  // A last page claiming 2^40 frames (eight months): streamed for the length
  // it claims, it plays the 1.5 seconds it holds and ends. (High quality
  // spreads them over several pages, so the first page's count stays true.)
  auto second = makeOgg(44100, 2, 66150, 10);
  std::vector<uint8_t> claiming = second->bytes;
  const size_t page = lastPage(claiming);
  for (int i = 0; i < 8; ++i) claiming[page + 6 + i] = i == 5 ? 0x01 : 0;
  fixPageChecksum(claiming, page);
  kit.clear();
  const int id = tracks->loadFromMemory("claiming", claiming.data(), claiming.size());
  ASSERT_GT(id, 0) << kit.text();
  AudioTrack* track = tracks->get(id);
  EXPECT_TRUE(track->isStreamed());
  EXPECT_EQ(track->getDuration(), INT32_MAX);
  ASSERT_TRUE(track->play()) << kit.text();
  EXPECT_TRUE(waitFor([&] { return !track->isPlaying(); }));
  EXPECT_EQ(kit.text(), "");
  tracks->close(id);
  EXPECT_EQ(tracks->getCount(), 0);
}

// Cut at every sixteenth of its length and with a byte flipped at every
// twenty-fourth, a real file loads or gives a load code with one warning,
// whole and streamed; so do the inputs the fuzzer once broke on
// (fuzz_inputs_ogg). A streamed sound is checked only up to its headers at
// load, so damage past them plays as far as it can instead of being refused.
TEST(OggTrack, DamagedCopiesAndKeptFuzzFindingsLoadOrGiveACode) {
  NEED_VORBIS_TOOLS();
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  AudioTrackMgr* tracks = kit.main()->getAudioTrackMgr();
  ASSERT_TRUE(config->openAudio()) << kit.text();
  auto ogg = makeOgg(22050, 2, 16 * 22050, 5);  // headers, then about ten pages of audio
  const std::vector<uint8_t>& good = ogg->bytes;
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t i = 1; i < 16; ++i) {
    inputs.emplace_back(good.begin(),
                        good.begin() + static_cast<std::ptrdiff_t>(good.size() * i / 16));
  }
  for (size_t at = 0; at < good.size(); at += good.size() / 24 + 1) {
    inputs.push_back(good);
    inputs.back()[at] ^= 0x5A;
  }
  const std::filesystem::path kept =
      std::filesystem::path(HALVEX_AUDIO_TEST_DIR) / "fuzz_inputs_ogg";
  if (std::filesystem::exists(kept)) {
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
      inputs.push_back(readBytes(entry.path().string()));
    }
  }
  int loaded = 0;
  for (uint64_t threshold : {uint64_t{1} << 40, uint64_t{0}}) {
    tracks->setStreamThreshold(threshold);
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("input " + std::to_string(i) + (threshold ? ", whole" : ", streamed"));
      kit.clear();
      const int id = tracks->loadFromMemory("damaged", inputs[i].data(), inputs[i].size());
      const std::string text = kit.text();
      if (id > 0) {
        ++loaded;
        EXPECT_EQ(text, "");
        EXPECT_TRUE(tracks->get(id)->play()) << kit.text();
        tracks->close(id);
      } else {
        EXPECT_TRUE(id == ATR_UNDECODABLE || id == ATR_TOO_LARGE) << id;
        EXPECT_EQ(text.find("Warning", text.find("Warning") + 1), std::string::npos) << text;
      }
      EXPECT_EQ(tracks->getCount(), 0);
    }
  }
  // Past the headers, cuts and flips keep enough to play.
  EXPECT_GT(loaded, 40);
}

}  // namespace
}  // namespace Halvex
