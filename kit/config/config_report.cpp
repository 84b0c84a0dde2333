// The sections of the configuration report that ask the platform what it
// offers: displays and renderer drivers, audio devices, drivers and output.
#include <SDL3/SDL.h>

#include "audio/mixer.h"
#include "config/config_pimpl.h"
#include "core/report.h"
#include "log/log.h"

namespace Halvex {

namespace {

// Fills `text` with the name of a sample format.
const char* audioFormatName(uint32_t format, char* text, size_t size) {
  // Only the three formats in the switch get a fixed word; any other value is written as its
  // number into the caller's buffer, so the returned pointer may point into `text` and is valid
  // only while that buffer is.
  switch (format) {
    case SDL_AUDIO_U8:
      return "8bits";
    case SDL_AUDIO_S16LE:
      return "16bits";
    case SDL_AUDIO_F32LE:
      return "32bits floating point";
    default:
      SDL_snprintf(text, size, "Format %d", static_cast<int>(format));
      return text;
  }
}

const char* channelLayoutName(int channels, char* text, size_t size) {
  static constexpr const char* kLayouts[] = {"Mono",         "Stereo",       "Surround 2.1",
                                             "Quad",         "Surround 4.1", "Surround 5.1",
                                             "Surround 6.1", "Surround 7.1"};
  // Counts 1 to 8 index the table at channels - 1, so 2 gives "Stereo" and 6 gives "Surround 5.1";
  // 0, negatives and counts above 8 are written into `text` as a number.
  if (channels >= 1 && channels <= 8) return kLayouts[channels - 1];
  SDL_snprintf(text, size, "Mode %d (channels)", channels);
  return text;
}

void reportDisplays(Log& log) {
  int count = 0;
  SDL_DisplayID* displays = SDL_GetDisplays(&count);
  // An empty list and a failed query both take the "No displays" branch; the list is freed after
  // either branch.
  if (count != 0 && displays) {
    log.msg(LL_INFO, "- Available displays:\n");
    IndentScope indent;
    // The number printed is the position in this list, not the SDL display id.
    for (int i = 0; i < count; ++i) {
      SDL_Rect bounds{};
      // Bounds start zeroed, so a display whose bounds query fails reports 0x0 at 0,0.
      SDL_GetDisplayBounds(displays[i], &bounds);
      const char* name = SDL_GetDisplayName(displays[i]);
      log.msg(LL_INFO, "Display %d '%s' - %dx%d at %d,%d\n", i, name ? name : "", bounds.w,
              bounds.h, bounds.x, bounds.y);
    }
  } else {
    log.msg(LL_INFO, "No displays available.\n");
  }
  SDL_free(displays);
}

void reportRenderDrivers(Log& log) {
  const int count = SDL_GetNumRenderDrivers();
  if (count < 1) {
    log.msg(LL_INFO, "No built-in renderer drivers.\n");
    return;
  }
  log.msg(LL_INFO, "- Available renderer drivers:\n");
  IndentScope indent;
  for (int i = 0; i < count; ++i) log.msg(LL_INFO, "'%s'\n", SDL_GetRenderDriver(i));
}

void reportAudioDevices(Log& log) {
  int count = 0;
  SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
  // Only a null list counts as no devices; a list with zero entries still prints the heading, with
  // nothing under it.
  if (!devices) {
    log.msg(LL_INFO, "No audio devices available.\n");
    return;
  }
  log.msg(LL_INFO, "- Available audio devices:\n");
  {
    IndentScope indent;
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(devices[i]);
      // Each device prints its SDL device id, not its position in the list.
      log.msg(LL_INFO, "Device '%d' '%s'\n", static_cast<int>(devices[i]), name ? name : "");
    }
  }
  SDL_free(devices);
}

void reportAudioDrivers(Log& log) {
  const int count = SDL_GetNumAudioDrivers();
  if (count < 1) {
    log.msg(LL_INFO, "No built-in audio drivers.\n");
    return;
  }
  log.msg(LL_INFO, "- Available audio drivers:\n");
  IndentScope indent;
  for (int i = 0; i < count; ++i) log.msg(LL_INFO, "'%s'\n", SDL_GetAudioDriver(i));
}

void reportAudioOutput(Log& log, const ConfigMgr::PIMPL& config) {
  // An audioState of 0 reports the output as not initialized; any other value goes on to the
  // mixer.
  if (config.audioState == 0) {
    log.msg(LL_INFO, "Audio output is not initialized.\n");
    return;
  }
  log.msg(LL_INFO, "- Audio output:\n");
  IndentScope indent;
  // A nonzero state without a mixer reports an error under the heading instead of a format.
  if (!config.mixer) {
    log.msg(LL_INFO, "Error querying mixer format.\n");
    return;
  }
  const SDL_AudioSpec& output = config.mixer->getFormat();
  // These buffers take the fallback text of the two name helpers and must live until the message
  // that prints it.
  char formatText[32];
  char layoutText[32];
  const char* driver = SDL_GetCurrentAudioDriver();
  log.msg(LL_INFO, "Driver '%s' - %dHz - %s - %s\n", driver ? driver : "", output.freq,
          audioFormatName(output.format, formatText, sizeof(formatText)),
          channelLayoutName(output.channels, layoutText, sizeof(layoutText)));
  // The gains are the stored settings, printed with two decimals, not values read back from the
  // mixer.
  log.msg(
      LL_INFO,
      "Master gain %.2f - Music gain %.2f - SFX gain %.2f - Voice gain %.2f - Custom gain %.2f\n",
      config.masterGain, config.musicGain, config.sfxGain, config.voiceGain, config.customGain);
}

}  // namespace

// Without the kit's log, returns before asking SDL anything; the displays and renderer drivers are
// indented under "Graphics:".
void reportGraphics() {
  Log* log = kitLog();
  if (!log) return;
  log->msg(LL_INFO, "Graphics:\n");
  IndentScope indent;
  reportDisplays(*log);
  log->msg(LL_INFO, "\n");
  reportRenderDrivers(*log);
}

// Without a log, returns before any SDL query; the three audio subsections share one indentation
// under "Audio:", with empty lines between them.
void reportAudio(const ConfigMgr::PIMPL& config) {
  Log* log = kitLog();
  if (!log) return;
  log->msg(LL_INFO, "\n");
  log->msg(LL_INFO, "Audio:\n");
  IndentScope indent;
  reportAudioDevices(*log);
  log->msg(LL_INFO, "\n");
  reportAudioDrivers(*log);
  log->msg(LL_INFO, "\n");
  reportAudioOutput(*log, config);
}

}  // namespace Halvex
