// What audio tracks sound like, read back from SDL's disk driver: pitch 1
// passes the source through sample for sample, gains, pan and pitch shape the
// output, pause holds a track's place; and tracks sharing one decoded sound.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "audio/disk_output.h"
#include "audio/mixer.h"
#include "audio/wav_fixture.h"
#include "config/config_mgr.h"
#include "core/memory.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::DiskOutput;
using testing::KitSession;
using testing::makeWav;
using testing::SoundRun;
using testing::soundRuns;
using testing::waitFor;

constexpr int kRate = DiskOutput::kFrequency;

// A kit playing on the disk driver.
struct AudioPlayback : ::testing::Test {
  AudioPlayback()
      : config(kit.main()->getConfigMgr()), tracks(kit.main()->getAudioTrackMgr()), disk(*config) {}
  void SetUp() override { ASSERT_TRUE(disk.opened()) << kit.text(); }
  // A track of `frames` frames of a tone (or, for 0 Hz, a constant level).
  AudioTrack* load(const char* name, int frames, double toneHz, double level) {
    wav = makeWav(kRate, 2, 16, frames, toneHz, level);
    AudioTrack* track = tracks->get(tracks->loadFromMemory(name, wav.data(), wav.size()));
    if (!track) ADD_FAILURE() << kit.text();
    return track;
  }
  // Plays the track to its end, then lets the device play `silence` frames.
  void playToEnd(AudioTrack& track, uint64_t silence = 2048) {
    ASSERT_TRUE(track.play()) << kit.text();
    ASSERT_TRUE(waitFor([&] { return !track.isPlaying(); }));
    const uint64_t at = config->getMixer()->getStats().outputFrames;
    ASSERT_TRUE(waitFor([&] { return config->getMixer()->getStats().outputFrames > at + silence; }));
  }
  KitSession kit;
  ConfigMgr* config;
  AudioTrackMgr* tracks;
  DiskOutput disk;
  std::vector<uint8_t> wav;  // of the last track loaded
};

// The 16-bit samples of a WAV made by makeWav (after its 44-byte header).
std::vector<int16_t> wavSamples(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  return samples;
}

TEST_F(AudioPlayback, PitchOnePlaysTheSourceSampleForSample) {
  AudioTrack* track = load("tone", 4410, 440.0, 0.8);
  ASSERT_NE(track, nullptr);
  playToEnd(*track);
  const std::vector<int16_t> out = disk.finish();
  const std::vector<int16_t> source = wavSamples(wav);
  const std::vector<SoundRun> runs = soundRuns(out);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].length, 4410u);
  for (size_t i = 0; i < source.size(); ++i) {
    ASSERT_EQ(out[runs[0].first * 2 + i], source[i]) << "sample " << i;
  }
}

// Each case plays a constant level of 0.5 once; the device receives it at the
// master gain times the tag's gain times the track's volume, split by the pan.
TEST_F(AudioPlayback, GainsAndPanShapeTheOutput) {
  struct Case {
    uint32_t tag;
    float tagGain;
    float volume;
    float pan;
    float master;
    double left;
    double right;
  };
  const Case cases[] = {
      {AT_SFX, 1.0f, 1.0f, 0.0f, 1.0f, 0.5, 0.5},
      {AT_MUSIC, 0.5f, 1.0f, 0.0f, 1.0f, 0.25, 0.25},
      {AT_VOICE, 0.5f, 0.5f, 0.0f, 1.0f, 0.125, 0.125},
      {AT_CUSTOM, 1.0f, 1.0f, -0.5f, 1.0f, 0.5, 0.25},
      {AT_SFX, 1.0f, 0.5f, 0.75f, 1.0f, 0.0625, 0.25},
      {AT_MUSIC, 1.0f, 1.0f, 0.0f, 0.5f, 0.25, 0.25},
  };
  constexpr int kFrames = 2205;
  AudioTrack* track = load("level", kFrames, 0.0, 0.5);
  ASSERT_NE(track, nullptr);
  for (const Case& c : cases) {
    for (int tag : {AT_MUSIC, AT_SFX, AT_VOICE, AT_CUSTOM}) config->setGain(tag, 1.0f);
    ASSERT_TRUE(config->setGain(static_cast<int>(c.tag), c.tagGain));
    config->setMasterGain(c.master);
    ASSERT_TRUE(track->setTag(c.tag));
    track->setVolume(c.volume);
    track->setPan(c.pan);
    playToEnd(*track);
  }
  const std::vector<int16_t> out = disk.finish();
  const std::vector<SoundRun> runs = soundRuns(out);
  ASSERT_EQ(runs.size(), std::size(cases));
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    EXPECT_EQ(runs[i].length, uint64_t{kFrames});
    const uint64_t middle = runs[i].first + kFrames / 2;
    EXPECT_NEAR(out[middle * 2], cases[i].left * 32768, 1);
    EXPECT_NEAR(out[middle * 2 + 1], cases[i].right * 32768, 1);
  }
}

TEST_F(AudioPlayback, PitchResamplesTheSound) {
  constexpr int kFrames = 4410;
  AudioTrack* track = load("tone", kFrames, 440.0, 0.5);
  ASSERT_NE(track, nullptr);
  const float pitches[] = {2.0f, 0.5f, 1.5f};
  for (float pitch : pitches) {
    track->setPitch(pitch);
    playToEnd(*track);
  }
  const std::vector<int16_t> out = disk.finish();
  const std::vector<SoundRun> runs = soundRuns(out);
  ASSERT_EQ(runs.size(), std::size(pitches));
  for (size_t i = 0; i < runs.size(); ++i) {
    const double pitch = pitches[i];
    SCOPED_TRACE(::testing::Message() << "pitch " << pitch);
    // Output frame k lies at source position k * pitch; the sound lasts its
    // length divided by the pitch, the last frame held to the end.
    EXPECT_EQ(runs[i].length, static_cast<uint64_t>(std::ceil(kFrames / pitch)));
    for (uint64_t k = 0; k < runs[i].length; ++k) {
      for (int c = 0; c < 2; ++c) {
        // The tone itself at that position, which linear steps follow closely.
        const double at = std::min(static_cast<double>(k) * pitch, kFrames - 1.0);
        const double wanted = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * at / kRate + c);
        ASSERT_NEAR(out[(runs[i].first + k) * 2 + c], wanted * 32768, 24) << "frame " << k;
      }
    }
  }
  EXPECT_FLOAT_EQ(track->getPitch(), 1.5f);
  track->setPitch(100.0f);
  EXPECT_FLOAT_EQ(track->getPitch(), Mixer::kMaxPitch);
}

// A paused track keeps its place: the sound goes on after the gap where it
// stopped, and nothing of it is lost or repeated.
TEST_F(AudioPlayback, PauseHoldsTheTracksPlace) {
  // Two seconds: long enough that a slow machine still pauses it mid-way.
  constexpr int kFrames = 2 * kRate;
  AudioTrack* track = load("level", kFrames, 0.0, 0.5);
  ASSERT_NE(track, nullptr);
  EXPECT_FALSE(track->pause());  // nothing plays yet
  Mixer* mixer = config->getMixer();
  ASSERT_TRUE(track->play());
  ASSERT_TRUE(waitFor([&] { return mixer->getStats().trackFrames > 1000; }));
  ASSERT_TRUE(track->pause());
  EXPECT_TRUE(track->isPaused());
  EXPECT_TRUE(track->isPlaying());
  const MixerStats atPause = mixer->getStats();
  EXPECT_EQ(atPause.pausedTracks, 1);
  ASSERT_TRUE(
      waitFor([&] { return mixer->getStats().outputFrames > atPause.outputFrames + 4096; }));
  EXPECT_EQ(mixer->getStats().trackFrames, atPause.trackFrames);
  ASSERT_TRUE(track->resume());
  EXPECT_FALSE(track->isPaused());
  ASSERT_TRUE(waitFor([&] { return !track->isPlaying(); }));
  const std::vector<int16_t> out = disk.finish();
  const std::vector<SoundRun> runs = soundRuns(out);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].length, atPause.trackFrames);
  EXPECT_EQ(runs[0].length + runs[1].length, uint64_t{kFrames});
  EXPECT_GE(runs[1].first - (runs[0].first + runs[0].length), 4096u);
}

// Tracks sharing one decoded sound count their holders; the sound plays on
// for the others when one goes, and is freed with the last.
TEST_F(AudioPlayback, SharedAudioGoesWithItsLastHolder) {
  tracks->setKeepSourceData(true);
  memSetTrackingLevel(4);
  const MemCategoryStats before = memGetCategoryStats(MC_AUDIO);
  AudioTrack* original = load("first", 22050, 0.0, 0.5);
  ASSERT_NE(original, nullptr);
  const auto first = static_cast<int>(original->getID());
  const MemCategoryStats loaded = memGetCategoryStats(MC_AUDIO);
  const int second = tracks->share("second", first);
  const int third = tracks->share("third", second);
  ASSERT_GT(second, 0) << kit.text();
  ASSERT_GT(third, 0) << kit.text();
  AudioTrack* kept = tracks->get(third);
  EXPECT_EQ(kept->getShareCount(), 3);
  EXPECT_EQ(kept->getDuration(), 500);
  kit.clear();
  tracks->info(third);
  EXPECT_TRUE(testing::contains(kit.text(), "KB (Refs: 3)\n")) << kit.text();

  ASSERT_TRUE(kept->play(-1));
  EXPECT_TRUE(tracks->close(first));
  EXPECT_TRUE(tracks->close(second));
  EXPECT_EQ(kept->getShareCount(), 1);
  // Sharing only counted: the samples stay allocated once, and still play.
  EXPECT_LE(memGetCategoryStats(MC_AUDIO).netBytes - loaded.netBytes, 64);
  const uint64_t mixed = config->getMixer()->getStats().trackFrames;
  ASSERT_TRUE(waitFor([&] { return config->getMixer()->getStats().trackFrames > mixed + 4096; }));
  EXPECT_TRUE(kept->isPlaying());
  kit.clear();
  tracks->info(third);
  EXPECT_FALSE(testing::contains(kit.text(), "Refs")) << kit.text();

  EXPECT_TRUE(tracks->close(third));
  EXPECT_EQ(memGetCategoryStats(MC_AUDIO).netBytes, before.netBytes);
  memSetTrackingLevel(0);
  EXPECT_EQ(config->getMixer()->getStats().activeTracks, 0);
}

}  // namespace
}  // namespace Halvex
