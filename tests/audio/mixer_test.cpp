// The kit's mixer: decoding WAV data, playing tagged tracks on SDL's audio
// thread, stopping them by tag or all at once (with or without a fade), and
// what actually reaches the device.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_data.h"
#include "audio/mixer.h"
#include "audio/disk_output.h"
#include "audio/wav_fixture.h"
#include "config/config_mgr.h"
#include "core/memory.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::makeWav;
using testing::waitFor;

// The decoded-size limit the tests decode under: far above what they need.
constexpr uint64_t kLimit = uint64_t{256} << 20;

// A kit with audio output open; the mixer runs on SDL's dummy driver.
struct MixerKit {
  MixerKit() {
    config = kit.main()->getConfigMgr();
    opened = config->openAudio();
    mixer = config->getMixer();
  }
  AudioData* decode(const std::vector<uint8_t>& wav) {
    return AudioData::decode(wav.data(), wav.size(), 22050, 2, kLimit);
  }
  KitSession kit;
  ConfigMgr* config = nullptr;
  bool opened = false;
  Mixer* mixer = nullptr;
};

TEST(AudioData, DecodesWavIntoTheMixerFormat) {
  KitSession kit;
  EXPECT_EQ(AudioData::getDecoderCount(), 2);
  EXPECT_STREQ(AudioData::getDecoderName(0), "WAVE");
  EXPECT_STREQ(AudioData::getDecoderName(1), "OGG");
  EXPECT_EQ(AudioData::getDecoderName(2), nullptr);

  struct Case {
    int frequency;
    int channels;
    int bits;
    int frames;
    uint32_t expectedFrames;  // at 22050 Hz
  };
  const Case cases[] = {
      {22050, 2, 16, 2205, 2205},
      {22050, 1, 8, 1000, 1000},
      {44100, 1, 16, 4410, 2205},
      {11025, 2, 8, 1102, 2204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.frequency << " Hz " << c.bits << " bits " << c.channels << " ch");
    const std::vector<uint8_t> wav = makeWav(c.frequency, c.channels, c.bits, c.frames);
    AudioData* data = AudioData::decode(wav.data(), wav.size(), 22050, 2, kLimit);
    ASSERT_NE(data, nullptr) << SDL_GetError();
    EXPECT_STREQ(data->getDecoder(), "WAVE");
    EXPECT_EQ(data->getSourceSpec().freq, c.frequency);
    EXPECT_EQ(data->getSourceSpec().channels, c.channels);
    EXPECT_EQ(static_cast<int>(SDL_AUDIO_BITSIZE(data->getSourceSpec().format)), c.bits);
    EXPECT_EQ(data->getSourceFrames(), static_cast<uint64_t>(c.frames));
    EXPECT_EQ(data->getFrequency(), 22050);
    EXPECT_EQ(data->getChannels(), 2);
    EXPECT_NEAR(static_cast<double>(data->getFrames()), c.expectedFrames, 2.0);
    delete data;
  }
}

TEST(AudioData, KeepsTheSamplesOfAWavAlreadyInTheMixerFormat) {
  KitSession kit;
  const int frames = 500;
  const std::vector<uint8_t> wav = makeWav(22050, 2, 16, frames);
  AudioData* data = AudioData::decode(wav.data(), wav.size(), 22050, 2, kLimit);
  ASSERT_NE(data, nullptr) << SDL_GetError();
  ASSERT_EQ(data->getFrames(), static_cast<uint32_t>(frames));
  for (int f : {0, 7, 250, 499}) {
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(data->getSamples()[f * 2 + c], testing::wavSample(f, c, 22050, 440.0, 0.5), 1e-3)
          << f << "/" << c;
    }
  }
  delete data;
}

// Every refusal leaves a reason in SDL's error text, also where SDL's own
// loader gives none.
TEST(AudioData, RefusesWhatNoDecoderReads) {
  KitSession kit;
  const std::vector<uint8_t> wav = makeWav(22050, 2, 16, 100);
  auto patched = [&wav](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out = wav;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  std::vector<uint8_t> truncated = wav;
  truncated.resize(30);
  const std::vector<uint8_t> headerOnly(wav.begin(), wav.begin() + 12);
  const std::vector<uint8_t> noise(64, 0x5a);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated WAV", truncated},
      {"RIFF header only", headerOnly},
      {"not audio", noise},
      {"unknown encoding", patched(20, {0x34, 0x12})},
      {"no channels", patched(22, {0, 0})},
      {"rate 0", patched(24, {0, 0, 0, 0})},
      {"0-bit samples", patched(34, {0, 0})},
      {"no data chunk", patched(36, {'j', 'u', 'n', 'k'})},
  };
  for (const auto& c : cases) {
    SDL_ClearError();
    EXPECT_EQ(AudioData::decode(c.bytes.data(), c.bytes.size(), 22050, 2, kLimit), nullptr)
        << c.what;
    EXPECT_STRNE(SDL_GetError(), "") << c.what;
  }
}

// A WAV whose chunks claim more than the file holds is read as what it holds:
// its claims never become allocations.
TEST(AudioData, ChunkLengthsPastTheBytesAreNotAllocated) {
  KitSession kit;
  for (const uint32_t claim : {100000000u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(claim);
    std::vector<uint8_t> wav = makeWav(22050, 2, 16, 1500);
    std::memcpy(&wav[4], &claim, 4);   // RIFF length
    std::memcpy(&wav[40], &claim, 4);  // data chunk length
    // The allocator keeps the peak of its big blocks (above 512 KiB) since
    // the process began; each test runs in its own process under CTest.
    const uint64_t peakBefore = memGetBlockStats().bigPeakBytes;
    AudioData* data = AudioData::decode(wav.data(), wav.size(), 22050, 2, kLimit);
    EXPECT_LE(memGetBlockStats().bigPeakBytes, std::max<uint64_t>(peakBefore, 16 * wav.size()));
    ASSERT_NE(data, nullptr) << SDL_GetError();
    EXPECT_EQ(data->getFrames(), 1500u);
    delete data;
  }
}

TEST(Mixer, AStoppedTrackProducesNoMoreSamples) {
  MixerKit m;
  ASSERT_TRUE(m.opened) << m.kit.text();
  AudioData* data = m.decode(makeWav(22050, 2, 16, 2205));
  ASSERT_NE(data, nullptr);
  const Vector<String> tags{"music", "ATT_20000000"};
  const MixerPlayback playback = m.mixer->play(*data, tags, 1.0f, -1);
  ASSERT_NE(playback, 0u);
  EXPECT_TRUE(m.mixer->isPlaying(playback));
  ASSERT_TRUE(waitFor([&] { return m.mixer->getStats().trackFrames > 0; }));

  EXPECT_EQ(m.mixer->stopTag("ATT_20000000", 0), 1);
  const MixerStats atStop = m.mixer->getStats();
  EXPECT_EQ(atStop.activeTracks, 0);
  EXPECT_FALSE(m.mixer->isPlaying(playback));
  // The output keeps running; the track adds nothing to it any more.
  ASSERT_TRUE(
      waitFor([&] { return m.mixer->getStats().outputFrames > atStop.outputFrames + 2048; }));
  EXPECT_EQ(m.mixer->getStats().trackFrames, atStop.trackFrames);
  m.mixer->destroyAudio(data);
}

TEST(Mixer, StopByTagLeavesOtherTracksPlaying) {
  MixerKit m;
  ASSERT_TRUE(m.opened);
  AudioData* data = m.decode(makeWav(22050, 2, 16, 2205));
  ASSERT_NE(data, nullptr);
  const MixerPlayback a = m.mixer->play(*data, Vector<String>{"a", "shared"}, 1.0f, -1);
  const MixerPlayback b = m.mixer->play(*data, Vector<String>{"b", "shared"}, 1.0f, -1);
  EXPECT_EQ(m.mixer->stopTag("missing", 0), 0);
  EXPECT_EQ(m.mixer->stopTag("a", 0), 1);
  EXPECT_FALSE(m.mixer->isPlaying(a));
  EXPECT_TRUE(m.mixer->isPlaying(b));
  EXPECT_EQ(m.mixer->stopTag("shared", 0), 1);
  EXPECT_FALSE(m.mixer->isPlaying(b));
  m.mixer->destroyAudio(data);
}

TEST(Mixer, StopAllWithAFadeEndsAfterTheFade) {
  MixerKit m;
  ASSERT_TRUE(m.opened);
  AudioData* data = m.decode(makeWav(22050, 2, 16, 2205));
  ASSERT_NE(data, nullptr);
  const MixerPlayback a = m.mixer->play(*data, Vector<String>{"a"}, 1.0f, -1);
  const MixerPlayback b = m.mixer->play(*data, Vector<String>{"b"}, 1.0f, -1);
  EXPECT_EQ(m.mixer->stopAll(100), 2);
  const MixerStats atStop = m.mixer->getStats();
  EXPECT_TRUE(m.mixer->isPlaying(a));  // still fading
  ASSERT_TRUE(waitFor([&] { return m.mixer->getStats().activeTracks == 0; }));
  EXPECT_FALSE(m.mixer->isPlaying(b));
  // Each track played at most its 100 ms of fade after the stop.
  const uint64_t faded = m.mixer->getStats().trackFrames - atStop.trackFrames;
  EXPECT_GT(faded, 0u);
  EXPECT_LE(faded, 2u * 2205u);
  m.mixer->destroyAudio(data);
}

TEST(Mixer, OneShotTrackEndsOnItsOwn) {
  MixerKit m;
  ASSERT_TRUE(m.opened);
  AudioData* data = m.decode(makeWav(22050, 2, 16, 441));
  ASSERT_NE(data, nullptr);
  const MixerPlayback once = m.mixer->play(*data, Vector<String>{"once"}, 1.0f, 1);  // two passes
  ASSERT_TRUE(waitFor([&] { return !m.mixer->isPlaying(once); }));
  EXPECT_EQ(m.mixer->getStats().trackFrames, 2u * 441u);
  m.mixer->destroyAudio(data);
}

TEST(Mixer, RefusesDataOfAnotherFormatAndMoreTracksThanItHas) {
  MixerKit m;
  ASSERT_TRUE(m.opened);
  const std::vector<uint8_t> wav = makeWav(22050, 2, 16, 2205);
  AudioData* other = AudioData::decode(wav.data(), wav.size(), 44100, 2, kLimit);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(m.mixer->play(*other, Vector<String>{}, 1.0f), 0u);
  delete other;

  AudioData* data = m.decode(wav);
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < Mixer::kMaxTracks; ++i) {
    EXPECT_NE(m.mixer->play(*data, Vector<String>{"busy"}, 1.0f, -1), 0u) << i;
  }
  EXPECT_EQ(m.mixer->play(*data, Vector<String>{"busy"}, 1.0f, -1), 0u);
  // Destroying the data stops every track that plays it.
  m.mixer->destroyAudio(data);
  EXPECT_EQ(m.mixer->getStats().activeTracks, 0);
}

// The mixer's buffers and the decoded samples are audio memory of the kit
// allocator, and all of it is returned (tracking level 4 charges frees to the
// category of the allocation).
TEST(Mixer, ItsMemoryIsAudioMemory) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  const std::vector<uint8_t> wav = makeWav(22050, 2, 16, 2205);
  memSetTrackingLevel(4);
  const MemCategoryStats before = memGetCategoryStats(MC_AUDIO);
  ASSERT_TRUE(config->openAudio());
  AudioData* data = AudioData::decode(wav.data(), wav.size(), 22050, 2, kLimit);
  ASSERT_NE(data, nullptr);
  const MemCategoryStats held = memGetCategoryStats(MC_AUDIO);
  config->getMixer()->destroyAudio(data);
  config->closeAudio();
  const MemCategoryStats after = memGetCategoryStats(MC_AUDIO);
  memSetTrackingLevel(0);
  // Three mixing buffers, the samples, and the copy of the bytes SDL's loader
  // reads, which is already returned.
  EXPECT_EQ(held.allocations - before.allocations, 5u);
  EXPECT_EQ(held.frees - before.frees, 1u);
  EXPECT_GE(held.netBytes - before.netBytes, static_cast<int64_t>(2205 * 2 * sizeof(float)));
  EXPECT_EQ(after.frees - held.frees, 4u);
  EXPECT_EQ(after.netBytes, before.netBytes);
}

// With SDL's disk driver the device writes what it receives to a file, so the
// samples themselves can be checked: the track at its gains while it plays,
// exactly as many frames of it as the mixer counted up to the stop, then
// silence. (The file may begin with silence the device played before the
// stream was bound, so positions in it are not the mixer's.)
TEST(Mixer, TheDeviceReceivesTheTrackUntilItIsStopped) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  testing::DiskOutput disk(*config);
  ASSERT_TRUE(disk.opened()) << kit.text();
  config->setMasterGain(0.5f);
  Mixer* mixer = config->getMixer();

  // A constant level of 0.5 at master gain 0.5 and track gain 0.5.
  const std::vector<uint8_t> wav = makeWav(44100, 2, 16, 4410, 0.0, 0.5);
  AudioData* data = AudioData::decode(wav.data(), wav.size(), 44100, 2, kLimit);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(mixer->play(*data, Vector<String>{"level"}, 0.5f, -1), 0u);
  ASSERT_TRUE(waitFor([&] { return mixer->getStats().trackFrames > 8192; }));
  ASSERT_EQ(mixer->stopTag("level", 0), 1);
  const MixerStats atStop = mixer->getStats();
  ASSERT_TRUE(waitFor([&] { return mixer->getStats().outputFrames > atStop.outputFrames + 8192; }));
  mixer->destroyAudio(data);

  const std::vector<int16_t> samples = disk.finish();
  const std::vector<testing::SoundRun> runs = testing::soundRuns(samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length, atStop.trackFrames);
  for (uint64_t f = runs[0].first; f < runs[0].first + runs[0].length; ++f) {
    ASSERT_NEAR(samples[f * 2], 0.125 * 32768, 1) << "frame " << f;
    ASSERT_NEAR(samples[f * 2 + 1], 0.125 * 32768, 1) << "frame " << f;
  }
  EXPECT_GE(samples.size() / 2 - (runs[0].first + runs[0].length), 8192u);
}

// A source of the caller's plugs into the mixer like decoded data: it is read
// block by block on the audio thread and rewound for each loop.
TEST(Mixer, PlaysASourceOfTheCallerAndRewindsItForLoops) {
  MixerKit m;
  ASSERT_TRUE(m.opened);
  constexpr uint32_t kLength = 3000;
  struct Counting final : MixerSource {
    uint32_t read(float* out, uint32_t frames) override {
      const uint32_t count = std::min(frames, kLength - position);
      std::fill(out, out + count * 2, 0.25f);
      position += count;
      read_ += count;
      return count;
    }
    bool rewind() override {
      position = 0;
      ++rewinds;
      return true;
    }
    uint32_t position = 0;
    uint32_t read_ = 0;
    int rewinds = 0;
  } source;
  MixerVoice voice;
  voice.loops = 2;
  const MixerPlayback playback = m.mixer->play(source, Vector<String>{"fed"}, voice);
  ASSERT_NE(playback, 0u);
  ASSERT_TRUE(waitFor([&] { return !m.mixer->isPlaying(playback); }));
  EXPECT_EQ(source.rewinds, 2);
  EXPECT_EQ(source.read_, 3 * kLength);
  EXPECT_EQ(m.mixer->getStats().trackFrames, 3u * kLength);
}

}  // namespace
}  // namespace Halvex
