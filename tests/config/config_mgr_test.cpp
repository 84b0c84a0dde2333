// The configuration manager: its screen registry (the "default" screen, codes,
// renaming, closing all), gains, the audio output it opens, its report and
// what it says when destroyed with screens or audio still open.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "config/config_mgr.h"
#include "config/screen.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

using testing::KitSession;

// Id of the screen named "default" in a fresh configuration. Screens created later get this value
// ORed with a counter, so the first is kDefaultId | 1 and the second kDefaultId | 2, as the tests
// below check.
constexpr int kDefaultId = 0x04000000;

using testing::contains;

// Looking up 0 and looking up the full id both reach the one screen a new session starts with. It
// has no window, keeps the stored size 800x600 and has a render driver of -1.
TEST(ConfigMgr, StartsWithOnlyTheWindowlessDefaultScreen) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->getCount(), 1u);
  Screen* screen = config->get(0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen, config->get(kDefaultId));
  EXPECT_EQ(screen->getID(), static_cast<uint32_t>(kDefaultId));
  EXPECT_EQ(screen->getName(), "default");
  EXPECT_EQ(screen->getWindow(), nullptr);
  EXPECT_EQ(screen->getWidth(), 800);
  EXPECT_EQ(screen->getHeight(), 600);
  EXPECT_EQ(screen->getRenderDriver(), -1);
}

TEST(ConfigMgr, CreateCodes) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  const std::string longName(70, 'x');
  struct Case {
    std::string name;
    int expected;
    const char* warning;
  };
  // Run in order: each row sees the screens the rows before it made.
  const Case cases[] = {
      {"", -511, nullptr},
      {"default", -255,
       "\n[ConfigMgr] Warning: couldn't create new screen 'default' as its name is already in "
       "use.\n"},
      {"second", kDefaultId | 1, nullptr},
      {longName, kDefaultId | 2, nullptr},
      // Same first 63 characters as the row before.
      {longName + "yy", -255, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log on each row keeps one row's warning from satisfying a later row's check.
    kit.clear();
    // An empty name returns -511 and a name in use returns -255; a free name returns the new
    // screen's id.
    EXPECT_EQ(config->create(c.name.c_str(), 0), c.expected);
    if (c.warning) {
      EXPECT_TRUE(contains(kit.text(), c.warning)) << kit.text();
    }
  }
  // Names are cut to 63 characters. That is why the 72-character row above collided with the
  // 70-character one: both store 63 'x'.
  EXPECT_EQ(config->get(kDefaultId | 2)->getName(), String(63, 'x'));
  EXPECT_EQ(config->getCount(), 3u);
}

TEST(ConfigMgr, CloseAllRecreatesDefaultWithTheNextId) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  config->create("one", 0);
  config->create("two", 0);
  // close(0) removes every screen and builds a new "default". The counter is not reset, so after
  // one (| 1) and two (| 2) the new screen takes kDefaultId | 3, and looking up 0 no longer finds
  // it.
  EXPECT_TRUE(config->close(0));
  EXPECT_EQ(config->getCount(), 1u);
  EXPECT_EQ(config->get(0), nullptr);
  Screen* fresh = config->get(kDefaultId | 3);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getName(), "default");
}

TEST(ConfigMgr, ClosingTheDefaultScreenByIdLeavesNone) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  // Unlike close(0), closing the default screen by its id does not rebuild it.
  EXPECT_TRUE(config->close(kDefaultId));
  EXPECT_EQ(config->getCount(), 0u);
  EXPECT_EQ(config->get(0), nullptr);
  EXPECT_TRUE(config->close(kDefaultId));  // nothing matches: still true
}

TEST(ConfigMgr, SetNameRules) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  const int other = config->create("other", 0);
  struct Case {
    int id;
    std::string name;
    int expected;
    bool warns;
  };
  const Case cases[] = {
      {kDefaultId, "", -511, false},
      // The name check comes first, so a screen's own name counts as in use.
      {kDefaultId, "default", -255, true},
      {kDefaultId, "other", -255, true},
      {kDefaultId | 0x99, "free", -1791, false},
      {other, "renamed", 0, false},
      {other, std::string(70, 'n'), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit.clear();
    // An empty name gives -511 and an id with no screen gives -1791, neither with a warning. A
    // successful rename returns 0, even when the name is cut to 63 characters.
    EXPECT_EQ(config->setName(static_cast<uint32_t>(c.id), c.name.c_str()), c.expected);
    const std::string warning = "\n[ConfigMgr] Warning: couldn't modify the screen name to '" +
                                c.name + "' as it is already in use.\n";
    EXPECT_EQ(contains(kit.text(), warning), c.warns) << kit.text();
  }
  EXPECT_EQ(config->get(other)->getName(), String(63, 'n'));
}

TEST(ConfigMgr, GainsByAudioTag) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  EXPECT_TRUE(config->setGain(AT_MUSIC, 0.25f));
  EXPECT_TRUE(config->setGain(AT_SFX, 0.5f));
  EXPECT_TRUE(config->setGain(AT_VOICE, 0.75f));
  // A negative gain is stored as 0, as the AT_CUSTOM row below reads.
  EXPECT_TRUE(config->setGain(AT_CUSTOM, -3.0f));  // clamped
  // Tag 3 is refused, and the table shows tags 3, 0 and 16 reading as 1.0.
  EXPECT_FALSE(config->setGain(3, 0.1f));
  // The master gain is kept apart from the per-tag gains: getGain still returns 0.25 for music
  // after this call.
  config->setMasterGain(0.6f);
  struct Case {
    int type;
    float expected;
  };
  const Case cases[] = {{AT_MUSIC, 0.25f}, {AT_SFX, 0.5f}, {AT_VOICE, 0.75f}, {AT_CUSTOM, 0.0f},
                        {3, 1.0f},         {0, 1.0f},      {16, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(config->getGain(c.type), c.expected) << c.type;
  EXPECT_FLOAT_EQ(config->getMasterGain(), 0.6f);
}

TEST(ConfigMgr, AudioSpecOnlyWhileOutputIsOpen) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  // These are sentinel values: a call that fails while output is closed must leave all three
  // outputs unwritten.
  int frequency = -7;
  uint32_t format = 7;
  int channels = -7;
  EXPECT_FALSE(config->getAudioSpec(&frequency, &format, &channels));
  EXPECT_EQ(frequency, -7);
  EXPECT_EQ(format, 7u);
  EXPECT_EQ(channels, -7);
  EXPECT_EQ(config->getMixer(), nullptr);

  ASSERT_TRUE(config->openAudio());
  // Null outputs are allowed; the result still says whether output is open.
  EXPECT_TRUE(config->getAudioSpec(nullptr, nullptr, nullptr));
  EXPECT_TRUE(config->getAudioSpec(&frequency, &format, &channels));
  // With no setAudioOutput call, output opens at 22050 Hz, signed 16-bit little-endian, stereo.
  EXPECT_EQ(frequency, 22050);
  EXPECT_EQ(format, static_cast<uint32_t>(SDL_AUDIO_S16LE));
  EXPECT_EQ(channels, 2);
  ASSERT_NE(config->getMixer(), nullptr);

  // New settings reach the mixer at the next opening.
  EXPECT_FALSE(config->setAudioOutput(0, SDL_AUDIO_F32, 1));
  // A frequency of 0 is refused above, while these values are accepted even with output open.
  EXPECT_TRUE(config->setAudioOutput(48000, SDL_AUDIO_F32, 1));
  config->closeAudio();
  EXPECT_FALSE(config->getAudioSpec(nullptr, nullptr, nullptr));
  ASSERT_TRUE(config->openAudio());
  EXPECT_TRUE(config->getAudioSpec(&frequency, &format, &channels));
  EXPECT_EQ(frequency, 48000);
  EXPECT_EQ(format, static_cast<uint32_t>(SDL_AUDIO_F32));
  EXPECT_EQ(channels, 1);
  config->closeAudio();
}

TEST(ConfigMgr, OpeningAnOutputTheMixerCannotWriteFails) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  // setAudioOutput stores this format without checking it against the mixer. The failure only
  // shows at openAudio, which warns and leaves output closed.
  ASSERT_TRUE(config->setAudioOutput(22050, 0x1234, 2));
  EXPECT_FALSE(config->openAudio());
  EXPECT_TRUE(contains(kit.text(), "\n[ConfigMgr] Warning: couldn't open the audio output: "))
      << kit.text();
  EXPECT_FALSE(config->getAudioSpec(nullptr, nullptr, nullptr));
}

TEST(ConfigMgr, ReportSections) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  struct Case {
    const char* what;
    int mode;
    bool audioOpen;
    uint8_t multithread;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The rows share one configuration. Mode 0 and the default id both list the default screen,
  // while -1 lists no screen.
  const Case cases[] = {
      {"fresh",
       0,
       false,
       0,
       {"\n[Configuration Manager] Info:\n", "General:\n", "- Multithread friendly: disabled\n",
        "Graphics:\n", "- Available renderer drivers:\n", "'software'\n",
        "- Screen id 0x4000000 'default': \n", "Audio:\n", "- Available audio drivers:\n",
        "'dummy'\n", "Audio output is not initialized.\n"},
       {"- Audio output:\n"}},
      {"no screens listed for -1",
       -1,
       false,
       3,
       {"- Multithread friendly: enabled (3)\n"},
       {"- Screen id"}},
      {"audio open",
       kDefaultId,
       true,
       0,
       {"- Screen id 0x4000000 'default': \n", "- Available audio devices:\n", "- Audio output:\n",
        "Driver 'dummy' - 22050Hz - 16bits - Stereo\n",
        "Master gain 1.00 - Music gain 1.00 - SFX gain 0.50 - Voice gain 1.00 - Custom gain "
        "1.00\n"},
       {"Audio output is not initialized."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set on every row, because the configuration carries it over. 0 prints as disabled and 3 as
    // enabled (3).
    config->setMultithreadFriendly(c.multithread);
    if (c.audioOpen) {
      // Set before opening, so the report's gain line shows SFX at 0.50 while the other gains stay
      // 1.00.
      config->setGain(AT_SFX, 0.5f);
      ASSERT_TRUE(config->openAudio());
    }
    kit.clear();
    EXPECT_TRUE(config->info(c.mode));
    const std::string text = kit.text();
    for (const std::string& part : c.present)
      EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    for (const std::string& part : c.absent)
      EXPECT_FALSE(contains(text, part)) << part << "\n" << text;
    // Called on every row, including rows that never opened output, so the next row starts with
    // output closed.
    config->closeAudio();
  }
}

TEST(ConfigMgr, EmptyRegistryReportsNoScreen) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  config->close(kDefaultId);
  kit.clear();
  config->info(0);
  EXPECT_TRUE(contains(kit.text(), "- There is not any screen created.\n")) << kit.text();
}

TEST(ConfigMgr, ResetRebuildsSettingsOrOnlyScreens) {
  KitSession kit;
  ConfigMgr* config = kit.main()->getConfigMgr();
  // extra takes kDefaultId | 1, so reset(1) gives the rebuilt default screen the next id, | 2.
  config->create("extra", 0);
  config->setGain(AT_MUSIC, 0.1f);
  config->setMultithreadFriendly(2);
  // Mode 1: screens only; ids keep counting.
  EXPECT_EQ(config->reset(1), kDefaultId | 2);
  EXPECT_EQ(config->getCount(), 1u);
  EXPECT_FLOAT_EQ(config->getGain(AT_MUSIC), 0.1f);
  // Mode 0: everything, ids start over.
  EXPECT_EQ(config->reset(0), kDefaultId);
  EXPECT_FLOAT_EQ(config->getGain(AT_MUSIC), 1.0f);
  kit.clear();
  // Mode -1 prints no screen list; only the General section matters here, to see that reset(0)
  // cleared the multithread value.
  config->info(-1);
  EXPECT_TRUE(contains(kit.text(), "- Multithread friendly: disabled\n")) << kit.text();
}

TEST(ConfigMgr, DestructionWarnsAboutScreensAndAudioLeftOpen) {
  const char* kScreensLeft =
      "\n[ConfigMgr] Warning: your application has left %d elements opened.\n";
  const char* kAudioLeft =
      "\n[ConfigMgr] Warning: audio subsystem is still opened, closing it now.\n";
  struct Case {
    int extraScreens;
    bool audioOpen;
    int level;
    bool fullReport;
  };
  const Case cases[] = {
      {0, false, LL_INFO, false},
      {1, false, LL_INFO, false},
      {2, true, LL_INFO, false},
      {2, false, LL_DEBUG, true},
  };
  for (const Case& c : cases) {
    // The leading :: picks GoogleTest's namespace, since inside Halvex the name testing means
    // Halvex::testing.
    SCOPED_TRACE(::testing::Message() << c.extraScreens << " screens, level " << c.level);
    // Each row needs its own session, since Main::Terminate below destroys the configuration the
    // session uses.
    KitSession kit(c.level);
    ConfigMgr* config = kit.main()->getConfigMgr();
    for (int i = 0; i < c.extraScreens; ++i) config->create(("s" + std::to_string(i)).c_str(), 0);
    if (c.audioOpen) {
      ASSERT_TRUE(config->openAudio());
    }
    kit.clear();
    // Destroying the kit here, while the session still captures the log, lets the test read the
    // configuration's messages on destruction.
    Main::Terminate();
    const std::string text = kit.text();
    char screensLeft[128];
    // The count covers only the extra screens, not the default one: with two extra screens the
    // expected line says 2.
    std::snprintf(screensLeft, sizeof(screensLeft), kScreensLeft, c.extraScreens);
    EXPECT_EQ(contains(text, screensLeft), c.extraScreens > 0) << text;
    // This also checks that no such warning appears, with any count, when no extra screen was
    // created.
    EXPECT_EQ(contains(text, "[ConfigMgr] Warning: your application has left"), c.extraScreens > 0)
        << text;
    EXPECT_EQ(contains(text, kAudioLeft), c.audioOpen) << text;
    // The full configuration report is printed on destruction only at LL_DEBUG, the level of the
    // last row.
    EXPECT_EQ(contains(text, "[Configuration Manager] Info:"), c.fullReport) << text;
  }
}

}  // namespace
}  // namespace Halvex
