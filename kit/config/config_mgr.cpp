/*
 * Keeps the table of screens through the shared manager helpers, driven by the kConfigManager
 * descriptor, and keeps the audio settings and the Mixer. A default screen is created on
 * construction and on every reset or close of all screens, so the table is never left without one
 * after those calls. The per-type gains and the output format are only stored here. Only the
 * master gain is passed to the mixer, both when the mixer opens and on each later change. Before a
 * screen is closed, the textures of its images are released while its renderer still exists.
 */
#include "config/config_mgr.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <new>

#include "audio/mixer.h"
#include "config/config_pimpl.h"
#include "config/screen.h"
#include "config/screen_pimpl.h"
#include "core/report.h"
#include "gfx/screen_textures.h"
#include "log/log.h"

namespace Halvex {

namespace {
// Passed to the element table as its tag; get maps id 0 to this key.
constexpr uint32_t kConfigTag = 0x04000000;
constexpr int kNoMemoryCode = CFR_NO_MEMORY;
}  // namespace

const ManagerDescriptor kConfigManager = {
    .className = "ConfigMgr",
    .kindWord = "screen",
    .reportHeading = "Configuration Manager",
    .emptyLine = "- There is not any screen created.\n",
    .renameOrder = RenameOrder::NameInUseFirst,
};

ConfigMgr::PIMPL::PIMPL() : PIMPL_M(kConfigTag) {}

ConfigMgr::PIMPL::~PIMPL() {
  // The mixer goes first, before any screen or the video hold it may depend on is torn down.
  closeAudioOutput();
  // Windows go while video is still up; then video goes with the configuration.
  for (auto& entry : elements) delete entry.second;
  elements.clear();
  video.release();
}

void ConfigMgr::PIMPL::closeAudioOutput() {
  delete mixer;
  mixer = nullptr;
  // Checking the state makes repeated calls harmless: the audio subsystem is quit only once for
  // each successful openAudio.
  if (audioState == 1) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioState = 0;
}

ConfigMgr::ConfigMgr() : ManagerBase(nullptr) {
  // reset(0) builds the PIMPL and then the default screen.
  reset(0);
}

ConfigMgr::~ConfigMgr() {
  // A failed allocation in reset leaves pimpl null, and then there is nothing to check.
  if (!pimpl) return;
  // The default screen is not counted as left open.
  if (pimpl->currentOpened > 1) {
    --pimpl->currentOpened;
    // For example, the default screen plus two others open gives a warning about 2.
    warnLeaks(*this, kConfigManager, pimpl->currentOpened);
  }
  if (impl()->audioState == 1) {
    kitMsg(LL_WARNING, "\n[ConfigMgr] Warning: audio subsystem is still opened, closing it now.\n");
    impl()->closeAudioOutput();
  }
}

ConfigMgr::PIMPL* ConfigMgr::impl() {
  return static_cast<PIMPL*>(pimpl);
}

int ConfigMgr::create(const String& name, unsigned) {
  VideoHold* video = &impl()->video;
  return createObject(*pimpl, kConfigManager, name,
                      [video](uint32_t id, const String& screenName, int& code) -> ObjectBase* {
                        auto* screen = new (std::nothrow) Screen(id, screenName);
                        if (!screen) {
                          code = kNoMemoryCode;
                          return nullptr;
                        }
                        screen->impl()->video = video;
                        return screen;
                      });
}

bool ConfigMgr::close(int id) {
  // Images drop their textures while the screens' renderers still exist.
  for (const auto& entry : pimpl->elements) {
    if (id == 0 || entry.first == static_cast<uint32_t>(id)) releaseScreenTextures(entry.first);
  }
  closeObjects(*pimpl, id);
  // Closing everything recreates the default screen, so the return value is true in every case.
  if (id == 0) reset(1);
  return true;
}

int ConfigMgr::setName(uint32_t id, const String& name) {
  return renameObject(*pimpl, kConfigManager, id, name);
}

int ConfigMgr::reset(int mode) {
  if (mode == 0) {
    delete pimpl;
    // When this allocation fails, pimpl is left null and the error code is returned without
    // creating a screen.
    pimpl = new (std::nothrow) PIMPL();
    multithreadFriendly = 0;
    if (!pimpl) return kNoMemoryCode;
  } else {
    // Screens closed here count as closed, so the open count stays true.
    closeObjects(*pimpl, 0);
  }
  return create("default", 0);
}

Screen* ConfigMgr::get(int id) {
  // Id 0 stands for the screen registered under kConfigTag.
  const uint32_t key = id == 0 ? kConfigTag : static_cast<uint32_t>(id);
  return static_cast<Screen*>(pimpl->find(key));
}

Screen* ConfigMgr::findScreen(SDL_Window* window) {
  if (!window) return nullptr;
  // Linear search over the screens; the first whose window matches wins.
  for (auto& entry : pimpl->elements) {
    auto* screen = static_cast<Screen*>(entry.second);
    if (screen->getWindow() == window) return screen;
  }
  return nullptr;
}

float ConfigMgr::getMasterGain() {
  return impl()->masterGain;
}

float ConfigMgr::getGain(int type) {
  switch (type) {
    case AT_MUSIC:
      return impl()->musicGain;
    case AT_SFX:
      return impl()->sfxGain;
    case AT_VOICE:
      return impl()->voiceGain;
    case AT_CUSTOM:
      return impl()->customGain;
    default:
      return 1.0f;
  }
}

void ConfigMgr::setMasterGain(float gain) {
  // std::max(0.0f, NaN) returns 0, so NaN becomes 0 as well as negative values. The value is kept
  // for a mixer opened later.
  impl()->masterGain = std::max(0.0f, gain);
  if (impl()->mixer) impl()->mixer->setMasterGain(impl()->masterGain);
}

bool ConfigMgr::setGain(int type, float gain) {
  PIMPL* c = impl();
  // Only stored here: the mixer is not told of these gains.
  float* slot = type == AT_MUSIC    ? &c->musicGain
                : type == AT_SFX    ? &c->sfxGain
                : type == AT_VOICE  ? &c->voiceGain
                : type == AT_CUSTOM ? &c->customGain
                                    : nullptr;
  if (!slot) return false;
  *slot = std::max(0.0f, gain);
  return true;
}

bool ConfigMgr::setAudioOutput(int frequency, uint32_t format, int channels) {
  // Only the frequency and the channel count are range-checked here. Whether the format is
  // supported is decided by Mixer::open at the next openAudio.
  if (frequency < 1 || format == 0 || channels < 1) return false;
  impl()->audioFrequency = frequency;
  impl()->audioFormat = format;
  impl()->audioChannels = channels;
  return true;
}

bool ConfigMgr::openAudio() {
  PIMPL* c = impl();
  if (c->audioState == 1) return true;
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    kitMsg(LL_WARNING, "\n[ConfigMgr] Warning: couldn't start the audio subsystem: %s\n",
           SDL_GetError());
    return false;
  }
  // The fields are in SDL_AudioSpec's order: format, channels, frequency.
  const SDL_AudioSpec output{static_cast<SDL_AudioFormat>(c->audioFormat), c->audioChannels,
                             c->audioFrequency};
  c->mixer = Mixer::open(output);
  if (!c->mixer) {
    kitMsg(LL_WARNING, "\n[ConfigMgr] Warning: couldn't open the audio output: %s\n",
           SDL_GetError());
    // Balances the SDL_InitSubSystem above, since audioState stays 0 and closeAudioOutput would
    // not quit it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  c->mixer->setMasterGain(c->masterGain);
  c->audioState = 1;
  return true;
}

void ConfigMgr::closeAudio() {
  impl()->closeAudioOutput();
}

Mixer* ConfigMgr::getMixer() {
  return impl()->mixer;
}

bool ConfigMgr::getAudioSpec(int* frequency, uint32_t* format, int* channels) {
  const PIMPL* c = impl();
  // Fails while no mixer is open. Any null output pointer is skipped.
  if (c->audioState != 1 || !c->mixer) return false;
  const SDL_AudioSpec& output = c->mixer->getFormat();
  if (frequency) *frequency = output.freq;
  if (format) *format = output.format;
  if (channels) *channels = output.channels;
  return true;
}

void ConfigMgr::setMultithreadFriendly(uint8_t value) {
  multithreadFriendly = value;
}

bool ConfigMgr::info(int mode) {
  ReportScope scope(kConfigManager.reportHeading);
  Log* log = kitLog();
  // Without a log there is nothing to write, and the call still counts as a success.
  if (!log) return true;
  log->msg(LL_INFO, "General:\n");
  {
    IndentScope indent;
    if (multithreadFriendly != 0) {
      log->msg(LL_INFO, "- Multithread friendly: enabled (%d)\n", multithreadFriendly);
    } else {
      log->msg(LL_INFO, "- Multithread friendly: disabled\n");
    }
  }
  log->msg(LL_INFO, "\n");
  reportGraphics();
  {
    IndentScope indent;
    reportObjects(*pimpl, kConfigManager, mode);
  }
  reportAudio(*impl());
  return true;
}

}  // namespace Halvex
