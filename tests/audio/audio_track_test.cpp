// Audio tracks: the manager's codes, renaming and report, loading a track from
// WAV bytes or a file, and playing it on the mixer under its mixer tag.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "archive/archive_mgr.h"
#include "audio/mixer.h"
#include "audio/disk_output.h"
#include "audio/wav_fixture.h"
#include "config/config_mgr.h"
#include "core/memory.h"
#include "support/archive_files.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;
using testing::makeWav;
using testing::waitFor;

// Id the manager gives the first track it creates; the next ids are this value ORed with 1, 2 and
// so on, and each track's mixer tag is 'ATT_' followed by its id in eight hex digits.
constexpr int kFirstTrack = 0x20000000;

using testing::contains;

// A kit with audio output open on SDL's dummy driver.
struct TrackKit {
  // The log level goes to the session. The result of openAudio is kept in opened, so each test
  // asserts it before touching tracks.
  explicit TrackKit(int level = LL_INFO) : kit(level) {
    config = kit.main()->getConfigMgr();
    tracks = kit.main()->getAudioTrackMgr();
    opened = config->openAudio();
  }
  // The output's frequency and channel count.
  std::pair<int, int> outputFormat() {
    // Both values start at zero. The format argument is passed as nullptr because only the rate
    // and channel count are needed.
    int frequency = 0;
    int channels = 0;
    config->getAudioSpec(&frequency, nullptr, &channels);
    return {frequency, channels};
  }
  // Clears the captured log first, so the text holds only what info printed. Id 0 prints the
  // manager part and every track, -1 prints the manager part alone, and a track id prints that
  // track.
  std::string report(int id) {
    kit.clear();
    tracks->info(id);
    return kit.text();
  }
  KitSession kit;
  ConfigMgr* config = nullptr;
  AudioTrackMgr* tracks = nullptr;
  bool opened = false;
};

// Even the empty name gets the not-initialized code rather than the empty-name one, so the audio
// check runs before the name is looked at.
TEST(AudioTrackMgr, CreateNeedsOpenAudioOutputBeforeAnyOtherCheck) {
  KitSession kit;
  AudioTrackMgr* tracks = kit.main()->getAudioTrackMgr();
  ASSERT_NE(tracks, nullptr);
  for (const char* name : {"", "track"}) {
    kit.clear();
    EXPECT_EQ(tracks->create(name, 10), -224) << name;
    EXPECT_TRUE(
        contains(kit.text(), "\n[AudioTrackMgr] Warning: Audio system is not initialized.\n"));
  }
  // A refused create leaves no track behind.
  EXPECT_EQ(tracks->getCount(), 0u);
}

TEST(AudioTrackMgr, CreateCodes) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  struct Case {
    const char* name;
    unsigned version;
    int expected;
    const char* warning;
  };
  // Rows run in order: the duplicate 'first' row depends on the row before it. The refused rows
  // take no id, so 'second' gets kFirstTrack | 1 after two failures.
  const Case cases[] = {
      {"", 10, -511, nullptr},
      {"first", 10, kFirstTrack, nullptr},
      {"first", 10, -255,
       "\n[AudioTrackMgr] Warning: couldn't create new track 'first' as its name is already in "
       "use.\n"},
      {"newer", 11, -240,
       "\n[AudioTrackMgr] Warning: requested audio version '11' is not supported.\n"},
      {"second", 10, kFirstTrack | 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.kit.clear();
    EXPECT_EQ(t.tracks->create(c.name, c.version), c.expected);
    if (c.warning) {
      EXPECT_TRUE(contains(t.kit.text(), c.warning)) << t.kit.text();
    }
  }
  // Five calls made only two tracks.
  EXPECT_EQ(t.tracks->getCount(), 2u);
  EXPECT_EQ(t.tracks->get(kFirstTrack)->getMixerTag(), "ATT_20000000");
  EXPECT_EQ(t.tracks->get(kFirstTrack | 1)->getMixerTag(), "ATT_20000001");
}

TEST(AudioTrackMgr, NewTrackReport) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  t.tracks->create("blip", 10);
  const std::string text = t.report(kFirstTrack);
  // A track with nothing loaded reports zeros, the state Stream and the source 'Memory/Archive'.
  const char* lines[] = {
      "- Track id 0x20000000 'blip' [SFX] (Stream):\n",
      "Duration: 0.0s - Channels: 0 - Freq: 0Hz - Bitrate: 0 Kbps\n",
      "Pitch: 1.00 - Type: 'unknown' - Status: Stopped\n",
      "Source: 'Memory/Archive' - Format: '' - Raw data: None\n",
  };
  for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

TEST(AudioTrackMgr, ManagerReport) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  // Setting the SFX gain to 0.5 is what the Tag Gains line below must show as 0.50.
  t.config->setGain(AT_SFX, 0.5f);
  std::string text = t.report(0);
  const char* lines[] = {
      "\n[AudioTrack Manager] Info:\n",
      "Total unique elements opened: 0\n",
      "Maximum unique elements opened: 0\n",
      "Current unique elements opened: 0\n",
      "Keep Source Data: No\n",
      "Tag Gains: Music 1.00 - SFX 0.50 - Voice 1.00 - Custom 1.00\n",
      "Decoders: WAVE - OGG\n",
      "- There is not any AudioTrack created.\n",
  };
  for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;

  // Turning the setting on before the create shows up as Yes in the next report.
  t.tracks->setKeepSourceData(true);
  t.tracks->create("one", 10);
  text = t.report(-1);
  EXPECT_TRUE(contains(text, "Keep Source Data: Yes\n")) << text;
  EXPECT_TRUE(contains(text, "Total unique elements opened: 1\n")) << text;
  // Id -1 gives the manager part without any track lines, while id 0 below lists the tracks too.
  EXPECT_FALSE(contains(text, "- Track id")) << text;
  EXPECT_TRUE(contains(t.report(0), "- Track id 0x20000000 'one'"));
}

TEST(AudioTrackMgr, SetNameRules) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  const int first = t.tracks->create("first", 10);
  t.tracks->create("second", 10);
  const std::string longName(70, 'z');
  struct Case {
    int id;
    std::string name;
    int expected;
    bool warns;
  };
  // The cases are: an empty name gives -511, an unknown id gives -1791, and a track's own name is
  // accepted without a warning. Another track's name gives -254 with a warning, and a 70-character
  // name is accepted.
  const Case cases[] = {
      {first, "", -511, false},      {kFirstTrack | 0x55, "free", -1791, false},
      {first, "first", 0, false},                                  // its own name
      {first, "second", -254, true}, {first, longName, 0, false},  // stored whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.kit.clear();
    EXPECT_EQ(t.tracks->setName(static_cast<uint32_t>(c.id), c.name.c_str()), c.expected);
    // Built for every case; c.warns decides whether it must appear or must be absent.
    const std::string warning = "\n[AudioTrackMgr] Warning: couldn't modify name to '" + c.name +
                                "' as it is already in use.\n";
    EXPECT_EQ(contains(t.kit.text(), warning), c.warns) << t.kit.text();
  }
  // The last accepted rename was the 70-character one, and all of it was kept.
  EXPECT_EQ(t.tracks->get(first)->getName(), String(longName.c_str()));
  // The mixer tag never follows the name.
  EXPECT_EQ(t.tracks->get(first)->getMixerTag(), "ATT_20000000");
}

TEST(AudioTrackMgr, CloseOneAllOrAMissingTrack) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  const int a = t.tracks->create("a", 10);
  t.tracks->create("b", 10);
  t.tracks->create("c", 10);
  // Closing an id that was never made fails.
  EXPECT_FALSE(t.tracks->close(kFirstTrack | 0x77));
  EXPECT_TRUE(t.tracks->close(a));
  // A second close of the same id fails, because it is gone.
  EXPECT_FALSE(t.tracks->close(a));
  EXPECT_EQ(t.tracks->getCount(), 2u);
  // Id 0 closes every track that remains.
  EXPECT_TRUE(t.tracks->close(0));
  EXPECT_EQ(t.tracks->getCount(), 0u);
  const std::string text = t.report(-1);
  // The total and the maximum count what was opened, so closing does not lower them.
  EXPECT_TRUE(contains(text, "Total unique elements opened: 3\n")) << text;
  EXPECT_TRUE(contains(text, "Maximum unique elements opened: 3\n")) << text;
  EXPECT_TRUE(contains(text, "Current unique elements opened: 0\n")) << text;
}

TEST(AudioTrack, PlaysUnderItsMixerTagAndStopsByIt) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  AudioTrack* track = t.tracks->get(t.tracks->create("tone", 10));
  ASSERT_NE(track, nullptr);
  // play fails while no audio is loaded.
  EXPECT_FALSE(track->play());  // nothing loaded yet
  // One second of mono 16-bit audio: 44100 frames at 44100 Hz give 1000 ms. The bitrate is 44100 ×
  // 16 × 1 = 705600 bits/s, shown as 705 Kbps.
  const std::vector<uint8_t> wav = makeWav(44100, 1, 16, 44100);
  ASSERT_TRUE(track->loadFromMemory(wav.data(), wav.size())) << t.kit.text();
  EXPECT_EQ(track->getDuration(), 1000);
  std::string text = t.report(kFirstTrack);
  EXPECT_TRUE(contains(text, "- Track id 0x20000000 'tone' [SFX] (Loaded):\n")) << text;
  EXPECT_TRUE(contains(text, "Duration: 1.0s - Channels: 1 - Freq: 44100Hz - Bitrate: 705 Kbps\n"))
      << text;
  // A load from memory keeps the source 'Memory/Archive' and an empty format.
  EXPECT_TRUE(contains(text, "Source: 'Memory/Archive' - Format: '' - Raw data: None\n")) << text;

  Mixer* mixer = t.config->getMixer();
  // -1 keeps the track looping until it is stopped. The wait makes sure the mixer produced frames
  // of it before the stop.
  ASSERT_TRUE(track->play(-1));
  EXPECT_TRUE(track->isPlaying());
  EXPECT_TRUE(contains(t.report(kFirstTrack), "Status: Playing (Instance Active)\n"));
  ASSERT_TRUE(waitFor([&] { return mixer->getStats().trackFrames > 0; }));

  // A fade of 0 stops at once. The return value is the number of playbacks stopped under the tag.
  EXPECT_EQ(mixer->stopTag(track->getMixerTag().c_str(), 0), 1);
  const MixerStats atStop = mixer->getStats();
  EXPECT_FALSE(track->isPlaying());
  // The output keeps running for more than 2048 frames, while the track's frame count stays where
  // it was at the stop.
  ASSERT_TRUE(waitFor([&] { return mixer->getStats().outputFrames > atStop.outputFrames + 2048; }));
  EXPECT_EQ(mixer->getStats().trackFrames, atStop.trackFrames);
  EXPECT_TRUE(contains(t.report(kFirstTrack), "Status: Stopped\n"));

  // The track's own stop, and closing a playing track, silence it as well.
  ASSERT_TRUE(track->play(-1));
  // Right after the track's own stop, the mixer has no active track left.
  EXPECT_TRUE(track->stop());
  EXPECT_EQ(mixer->getStats().activeTracks, 0);
  ASSERT_TRUE(track->play(-1));
  // Closing a playing track also removes its playback from the mixer.
  EXPECT_TRUE(t.tracks->close(kFirstTrack));
  EXPECT_EQ(mixer->getStats().activeTracks, 0);
}

TEST(AudioTrack, LoadsFromAFileAndKeepsItsBytesWhenAsked) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  t.tracks->setKeepSourceData(true);
  // Three seconds of stereo audio: 66150 frames at 22050 Hz. The bitrate is 22050 × 2 × 16 =
  // 705600 bits/s, again 705 Kbps.
  const std::vector<uint8_t> wav = makeWav(22050, 2, 16, 22050 * 3);
  const std::string path = testing::scratchPath("track") + ".wav";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  AudioTrack* track = t.tracks->get(t.tracks->create("file", 10));
  ASSERT_TRUE(track->loadFromFile(path.c_str())) << t.kit.text();
  // The file is deleted before the report, so the Source line is the stored path, not a fresh read
  // of the file.
  std::remove(path.c_str());
  const std::string text = t.report(kFirstTrack);
  // Because keep-source-data is on, Raw data shows the WAV's size in whole KB, rounded down by
  // integer division.
  const std::string lines[] = {
      "Duration: 3.0s - Channels: 2 - Freq: 22050Hz - Bitrate: 705 Kbps\n",
      "Pitch: 1.00 - Type: 'wav' - Status: Stopped\n",
      "Source: '" + path + "' - Format: 'WAV' - Raw data: " + std::to_string(wav.size() / 1024) +
          " KB\n",
  };
  for (const std::string& line : lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

TEST(AudioTrack, LoadFailuresLeaveTheTrackAsItWas) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  AudioTrack* track = t.tracks->get(t.tracks->create("broken", 10));
  // 100 bytes that no decoder accepts.
  const std::vector<uint8_t> noise(100, 0x33);
  t.kit.clear();
  EXPECT_FALSE(track->loadFromMemory(noise.data(), noise.size()));
  EXPECT_TRUE(contains(t.kit.text(), "\n[AudioTrack] Warning: couldn't load track 'broken': "))
      << t.kit.text();
  t.kit.clear();
  EXPECT_FALSE(track->loadFromFile(testing::scratchPath("missing").c_str()));
  EXPECT_TRUE(
      contains(t.kit.text(), "\n[AudioTrack] Warning: couldn't read the file of track 'broken': "))
      << t.kit.text();
  // A folder reads as nothing; the warning still gives a reason.
  t.kit.clear();
  // Clears any earlier SDL error, so the reason in the warning cannot come from a stale message.
  SDL_ClearError();
  EXPECT_FALSE(track->loadFromFile(std::filesystem::temp_directory_path().c_str()));
  EXPECT_TRUE(contains(t.kit.text(), "\n[AudioTrack] Warning: couldn't read the file of track "
                                     "'broken': ")) << t.kit.text();
  // The text after the colon must not be empty.
  EXPECT_FALSE(contains(t.kit.text(), ": \n")) << t.kit.text();
  // After three failed loads the track is still unloaded, with no channels.
  EXPECT_TRUE(contains(t.report(kFirstTrack), "(Stream):\n"));
  EXPECT_EQ(track->getChannels(), 0);
}

// Decoded audio is converted to the mixer's rate in memory: a few KB that
// declare a rate of 1 Hz would become gigabytes. Such a track is refused
// before the conversion, with a warning that names the limit.
TEST(AudioTrack, ADecodedTrackOverTheLimitIsRefused) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  // The output's rate and channel count set the size that decoded audio is converted to.
  const auto [frequency, channels] = t.outputFormat();
  AudioTrack* track = t.tracks->get(t.tracks->create("huge", 10));
  EXPECT_EQ(t.tracks->getMaxDecodedBytes(), AudioTrackMgr::kDefaultMaxDecodedBytes);

  // 6000 frames that declare a rate of 1 Hz, in an input of only a few KB.
  const std::vector<uint8_t> slow = makeWav(1, 1, 8, 6000, 0.0);
  // At 44100 Hz stereo this is (264600000 + 1) × 2 × 4 = 2116800008 bytes, far above the default
  // limit in the expected message.
  const uint64_t needed = (6000ull * static_cast<uint64_t>(frequency) + 1) *
                          static_cast<uint64_t>(channels) * sizeof(float);
  // The big-block peak is read before the load. Afterwards it may not rise past the larger of this
  // peak and 16 times the input size.
  const uint64_t peakBefore = memGetBlockStats().bigPeakBytes;
  t.kit.clear();
  EXPECT_FALSE(track->loadFromMemory(slow.data(), slow.size()));
  // SDL's own buffers come from the kit allocator too: nothing near the
  // converted size was taken.
  EXPECT_LE(memGetBlockStats().bigPeakBytes, std::max<uint64_t>(peakBefore, 16 * slow.size()));
  // Equality, not contains: this one warning line is the whole log.
  EXPECT_EQ(t.kit.text(), "\n[AudioTrack] Warning: couldn't load track 'huge': its decoded audio "
                          "would take " +
                              std::to_string(needed) +
                              " bytes, more than the decoded-track limit of 268435456 bytes\n");
  // The refusal leaves the track unloaded.
  EXPECT_TRUE(contains(t.report(kFirstTrack), "(Stream):\n"));

  // The limit is a setting; 0 brings the default back.
  const std::vector<uint8_t> second = makeWav(frequency, channels, 16, frequency);
  t.tracks->setMaxDecodedBytes(100000);
  EXPECT_EQ(t.tracks->getMaxDecodedBytes(), 100000u);
  t.kit.clear();
  EXPECT_FALSE(track->loadFromMemory(second.data(), second.size()));
  EXPECT_TRUE(contains(t.kit.text(), "more than the decoded-track limit of 100000 bytes\n"))
      << t.kit.text();
  // 0 brings back the default limit, and the same sound then loads.
  t.tracks->setMaxDecodedBytes(0);
  EXPECT_EQ(t.tracks->getMaxDecodedBytes(), AudioTrackMgr::kDefaultMaxDecodedBytes);
  EXPECT_TRUE(track->loadFromMemory(second.data(), second.size())) << t.kit.text();
  EXPECT_EQ(track->getDuration(), 1000);
}

// A sound within the limit is converted into the kit's buffer a slice at a
// time: the whole converted sound is never held twice (once by SDL's converter
// and once by the kit), which doubled the peak of a slow-rate file.
TEST(AudioTrack, ConversionNeverHoldsTwoConvertedCopies) {
#if defined(HALVEX_SYSTEM_ALLOCATOR)
  // Without the kit allocator there are no block statistics to check.
  GTEST_SKIP() << "sanitizer builds serve kit memory from the C library: no block figures";
#endif
  TrackKit t;
  ASSERT_TRUE(t.opened);
  const auto [frequency, channels] = t.outputFormat();
  AudioTrack* track = t.tracks->get(t.tracks->create("slow", 10));
  constexpr int kFrames = 240;  // at 1 Hz: four minutes of a constant level
  const std::vector<uint8_t> slow = makeWav(1, 1, 8, kFrames, 0.0, 0.25);
  // At 44100 Hz stereo: 240 × 44100 × 2 × 4 = 84672000 bytes.
  const uint64_t converted = uint64_t{kFrames} * static_cast<uint64_t>(frequency) *
                             static_cast<uint64_t>(channels) * sizeof(float);
  const MemBlockStats before = memGetBlockStats();
  // If the peak already stood above this sum, the checks below could not see this load's peak.
  ASSERT_LT(before.bigPeakBytes, before.bigBytes + converted)
      << "an earlier peak would hide this load's";
  ASSERT_TRUE(track->loadFromMemory(slow.data(), slow.size())) << t.kit.text();
  const MemBlockStats after = memGetBlockStats();
  // The converted samples are still held after the load.
  EXPECT_GE(after.bigBytes, before.bigBytes + converted);
  // The peak stays under one converted copy plus an eighth of one, while two full copies would
  // reach twice the converted size.
  EXPECT_LT(after.bigPeakBytes, before.bigBytes + converted + converted / 8);
  // 240 frames at 1 Hz last 240 seconds, which is 240000 ms.
  EXPECT_EQ(track->getDuration(), kFrames * 1000);
}

// The manager's loaders make a track only from a sound that loads: each
// hostile or missing input gives its code and one warning, and leaves no
// track and no count behind.
TEST(AudioTrackMgr, LoadersRefuseHostileInputWithACodeAndNothingLeft) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  // 2205 frames at 22050 Hz is 100 ms of stereo audio.
  const std::vector<uint8_t> good = makeWav(22050, 2, 16, 2205);
  auto bytes = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 30);  // inside the format chunk
  // Offset 40 holds the data chunk length in this fixture. The claimed 2 GB is far more than the
  // file holds.
  std::vector<uint8_t> claimsMore = good;  // a data chunk claiming 2 GB
  const uint32_t huge = 0x7ffffff0u;
  std::memcpy(claimsMore.data() + 40, &huge, 4);
  // 20000 frames at 1 Hz decode past the default limit.
  const std::vector<uint8_t> slow = makeWav(1, 1, 8, 20000, 0.0);  // decodes past the limit
  // Bytes that begin like a picture file, not a WAV.
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0');

  const std::string folder = testing::scratchPath("audio_files");
  std::filesystem::create_directories(folder);
  // Writes the content into the scratch folder and returns the path.
  auto write = [&folder](const char* name, const std::string& content) {
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
    return folder + "/" + name;
  };
  const std::string goodFile = write("good.wav", bytes(good));
  const std::string truncatedFile = write("truncated.wav", bytes(truncated));
  const std::string pngFile = write("picture.wav", png);
  ArchiveMgr* archives = t.kit.main()->getArchiveMgr();
  // The last entry carries a third field, "image". Asking for it as audio gives ATR_NO_BLOCK, like
  // a missing block.
  const int archive = testing::makeArchive(
      *archives, folder + "/sounds.cdc",
      {{"good.wav", bytes(good)},
       {"truncated.wav", bytes(truncated)},
       {"claims.wav", bytes(claimsMore)},
       {"slow.wav", bytes(slow)},
       {"picture.png", png},
       {"other.wav", bytes(good), "image"}});
  ASSERT_GT(archive, 0);
  const auto archiveId = static_cast<uint32_t>(archive);
  // A 64-character name is looked up as no block, the same as a missing one.
  const std::string longPath(64, 'a');

  struct Case {
    const char* what;
    std::function<int()> load;
    int expected;
  };
  AudioTrackMgr* m = t.tracks;
  const Case cases[] = {
      {"truncated file", [&] { return m->load("x", truncatedFile.c_str()); }, ATR_UNDECODABLE},
      {"picture file", [&] { return m->load("x", pngFile.c_str()); }, ATR_UNDECODABLE},
      {"missing file", [&] { return m->load("x", (folder + "/none.wav").c_str()); },
       ATR_FILE_UNREADABLE},
      {"folder", [&] { return m->load("x", folder.c_str()); }, ATR_FILE_UNREADABLE},
      {"truncated bytes", [&] { return m->loadFromMemory("x", truncated.data(), truncated.size()); },
       ATR_UNDECODABLE},
      {"no bytes", [&] { return m->loadFromMemory("x", nullptr, 0); }, ATR_UNDECODABLE},
      {"slow rate", [&] { return m->loadFromMemory("x", slow.data(), slow.size()); },
       ATR_TOO_LARGE},
      {"no archive", [&] { return m->loadFromArchive("x", archiveId + 7, "good.wav"); },
       ATR_NO_ARCHIVE},
      {"missing block", [&] { return m->loadFromArchive("x", archiveId, "none.wav"); },
       ATR_NO_BLOCK},
      {"block of another kind", [&] { return m->loadFromArchive("x", archiveId, "other.wav"); },
       ATR_NO_BLOCK},
      {"path too long", [&] { return m->loadFromArchive("x", archiveId, longPath.c_str()); },
       ATR_NO_BLOCK},
      {"truncated block", [&] { return m->loadFromArchive("x", archiveId, "truncated.wav"); },
       ATR_UNDECODABLE},
      {"picture block", [&] { return m->loadFromArchive("x", archiveId, "picture.png"); },
       ATR_UNDECODABLE},
      {"slow block", [&] { return m->loadFromArchive("x", archiveId, "slow.wav"); },
       ATR_TOO_LARGE},
      {"share of no track", [&] { return m->share("x", kFirstTrack | 0x99); }, ATR_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.kit.clear();
    EXPECT_EQ(c.load(), c.expected);
    const std::string text = t.kit.text();
    // Each warning begins and ends with a newline, so one warning line gives exactly two.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // one warning line
    EXPECT_TRUE(contains(text, "Warning: couldn't ")) << text;
    // Each failed load leaves the track count at zero.
    EXPECT_EQ(t.tracks->getCount(), 0u);
  }
  // A failed loader counts no opened element.
  EXPECT_TRUE(contains(t.report(-1), "Total unique elements opened: 0\n"));

  // A file or block past the decoded-track limit is refused before it is read.
  t.tracks->setMaxDecodedBytes(1000);
  EXPECT_EQ(m->load("x", goodFile.c_str()), ATR_TOO_LARGE);
  EXPECT_EQ(m->loadFromArchive("x", archiveId, "good.wav"), ATR_TOO_LARGE);
  // Restores the default limit before the loads that must succeed.
  t.tracks->setMaxDecodedBytes(0);
  EXPECT_EQ(t.tracks->getCount(), 0u);

  // What loads: a file (its path the source), a block (no source), and a
  // chunk claiming more than it holds, cut to what it really holds.
  const int fromFile = m->load("file", goodFile.c_str());
  const int fromBlock = m->loadFromArchive("block", archiveId, "good.wav");
  const int claims = m->loadFromArchive("claims", archiveId, "claims.wav");
  ASSERT_EQ(fromFile, kFirstTrack) << t.kit.text();
  ASSERT_EQ(fromBlock, kFirstTrack | 1) << t.kit.text();
  ASSERT_EQ(claims, kFirstTrack | 2) << t.kit.text();
  EXPECT_TRUE(contains(t.report(fromFile), "Source: '" + goodFile + "' - Format: 'WAV'"));
  EXPECT_TRUE(contains(t.report(fromBlock), "Source: 'Memory/Archive' - Format: ''"));
  // The oversized claim is cut to the 2205 frames really present, which is 100 ms.
  EXPECT_EQ(t.tracks->get(claims)->getDuration(), 100);
  EXPECT_EQ(t.tracks->get(fromBlock)->getLoadCode(), ATR_OK);
  // Id 0 closes every archive, so the folder can be removed.
  archives->close(0);
  std::filesystem::remove_all(folder);
}

// Tag, volume, pan and pitch are the track's own settings, shown in its
// report; a value that is not an audio tag is refused.
TEST(AudioTrack, TagVolumePanAndPitchSettings) {
  TrackKit t;
  ASSERT_TRUE(t.opened);
  AudioTrack* track = t.tracks->get(t.tracks->create("voice", 10));
  // A new track starts under AT_SFX.
  EXPECT_EQ(track->getTag(), static_cast<uint32_t>(AT_SFX));
  // Values that are not an audio tag, including 0, are refused.
  for (uint32_t bad : {0u, 3u, 16u}) EXPECT_FALSE(track->setTag(bad)) << bad;
  struct Case {
    uint32_t tag;
    const char* word;
  };
  // The last case sets SFX again, which leaves the default tag in place.
  for (const Case& c : {Case{AT_MUSIC, "Music"}, Case{AT_VOICE, "Voice"},
                        Case{AT_CUSTOM, "Custom"}, Case{AT_SFX, "SFX"}}) {
    ASSERT_TRUE(track->setTag(c.tag));
    EXPECT_TRUE(contains(t.report(kFirstTrack), std::string("'voice' [") + c.word + "]"));
  }
  track->setPitch(0.75f);
  EXPECT_TRUE(contains(t.report(kFirstTrack), "Pitch: 0.75 - "));
  const float nan = std::nanf("");
  struct Limit {
    float given;
    float volume;
    float pan;
    float pitch;
  };
  // Volume is raised to 0 from below, and 2.5 is kept as given. Pan is held in -1..1, and pitch is
  // raised to Mixer::kMinPitch. NaN gives volume 0, pan 0 and pitch 1.
  const Limit limits[] = {{-1.0f, 0.0f, -1.0f, Mixer::kMinPitch},
                          {2.5f, 2.5f, 1.0f, 2.5f},
                          {nan, 0.0f, 0.0f, 1.0f}};
  for (const Limit& l : limits) {
    track->setVolume(l.given);
    track->setPan(l.given);
    track->setPitch(l.given);
    EXPECT_EQ(track->getVolume(), l.volume) << l.given;
    EXPECT_EQ(track->getPan(), l.pan) << l.given;
    EXPECT_EQ(track->getPitch(), l.pitch) << l.given;
  }
}

TEST(AudioTrackMgr, DestructionWarnsAboutTracksLeftOpen) {
  struct Case {
    int left;
    int level;
    bool fullReport;
  };
  // With no tracks left there is no warning. With two left at info level there is only the
  // warning, and at debug level the manager's full report follows it.
  const Case cases[] = {{0, LL_INFO, false}, {2, LL_INFO, false}, {2, LL_DEBUG, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " left, level " << c.level);
    TrackKit t(c.level);
    ASSERT_TRUE(t.opened);
    for (int i = 0; i < c.left; ++i) t.tracks->create(("left" + std::to_string(i)).c_str(), 10);
    // Closing audio first keeps the configuration manager's warning out of the captured log.
    t.config->closeAudio();  // keeps the configuration manager's own warning out of the way
    t.kit.clear();
    // Terminate destroys the manager while t is still in scope, so its parting warnings land in
    // the capture.
    Main::Terminate();
    const std::string text = t.kit.text();
    EXPECT_EQ(
        contains(text, "\n[AudioTrackMgr] Warning: your application has left 2 elements opened.\n"),
        c.left == 2)
        << text;
    // Any count of tracks left open gives a warning, and none gives none.
    EXPECT_EQ(contains(text, "[AudioTrackMgr] Warning: your application has left"), c.left > 0)
        << text;
    EXPECT_EQ(contains(text, "[AudioTrack Manager] Info:"), c.fullReport) << text;
  }
}

}  // namespace
}  // namespace Halvex
