// window_sound: the smallest program that shows and sounds. It opens a window
// with the default screen, plays a tone it generates itself, lets the kit's
// loop draw a few seconds of frames while the tone fades, and closes
// everything cleanly.
//
//   window_sound [seconds] [frame.bmp]
//
// seconds    how long to run (default 3); closing the window ends sooner.
// frame.bmp  saves the last frame drawn, handy on a machine without a screen.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "input/game_loop.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "timer/timer.h"

using namespace Halvex;

namespace {

// A WAV file in memory: a 440 Hz tone over a fifth, fading out over `seconds`.
Vector<uint8_t> makeTone(int frequency, float seconds) {
  const uint32_t frames = static_cast<uint32_t>(frequency * seconds);
  const uint32_t dataSize = frames * 2;  // mono, 16-bit
  Vector<uint8_t> wav;
  auto put32 = [&wav](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&wav](uint16_t v) {
    wav.push_back(static_cast<uint8_t>(v));
    wav.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto text = [&wav](const char* s) { wav.insert(wav.end(), s, s + 4); };
  text("RIFF");
  put32(36 + dataSize);
  text("WAVE");
  // Format: PCM, one channel, the rate, bytes per second, bytes per frame, bits.
  text("fmt ");
  put32(16);
  put16(1);
  put16(1);
  put32(static_cast<uint32_t>(frequency));
  put32(static_cast<uint32_t>(frequency) * 2);
  put16(2);
  put16(16);
  text("data");
  put32(dataSize);  // then the samples
  for (uint32_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / frequency;
    const double envelope = 1.0 - static_cast<double>(f) / frames;
    const double v =
        0.3 * envelope *
        (std::sin(2 * std::numbers::pi * 440 * t) + 0.5 * std::sin(2 * std::numbers::pi * 660 * t));
    put16(static_cast<uint16_t>(static_cast<int16_t>(v * 32767)));
  }
  return wav;
}

struct Scene {
  AudioTrack* track = nullptr;
  const char* framePath = nullptr;
  bool lastFrame = false;
};

// A frame: a bar that pulses while the tone is playing.
void draw(Screen& screen, Scene* scene) {
  SDL_Renderer* renderer = screen.getRenderer();
  const float w = static_cast<float>(screen.getWidth());
  const float h = static_cast<float>(screen.getHeight());
  const bool sounding = scene->track && scene->track->isPlaying();
  const float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(screen.getRenderedFrames()) * 0.2f);
  const SDL_FRect bar{w * 0.1f, h * 0.4f, w * 0.8f * (sounding ? pulse : 0.05f), h * 0.2f};
  SDL_SetRenderDrawColor(renderer, 240, 180, 40, 255);
  SDL_RenderFillRect(renderer, &bar);
  if (scene->lastFrame && scene->framePath) {
    if (SDL_Surface* frame = SDL_RenderReadPixels(renderer, nullptr)) {
      SDL_SaveBMP(frame, scene->framePath);
      SDL_DestroySurface(frame);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  Scene scene;
  scene.framePath = argc > 2 ? argv[2] : nullptr;

  Main* kit = Main::Instance();
  if (!kit) return 1;
  kit->getLogMgr()->get(0)->setup("window_sound", LL_INFO, LM_STDOUT, "", "", "", "");

  ConfigMgr* config = kit->getConfigMgr();
  Screen* screen = config->get(0);
  screen->setTitle("Halvex GDK - window and sound");
  screen->setSize(640, 360);
  screen->setVsync(true);
  GameLoop loop;
  loop.setClearColor(16, 24, 48);
  if (!loop.start()) {
    Main::Terminate();
    return 1;
  }

  // Sound is a bonus: without an audio device the window still runs.
  AudioTrackMgr* tracks = kit->getAudioTrackMgr();
  if (config->openAudio()) {
    scene.track = tracks->get(tracks->create("tone", AudioTrackMgr::kLoaderVersion));
    const Vector<uint8_t> tone = makeTone(22050, static_cast<float>(seconds));
    if (scene.track && scene.track->loadFromMemory(tone.data(), tone.size())) scene.track->play();
  }

  // The loop ends when the window closes or the time is up; that frame is the
  // one saved.
  Timer& timer = *kit->getTimer();
  const uint64_t end = timer.getTicks() + static_cast<uint64_t>(seconds * 1000);
  loop.run([&](double) { scene.lastFrame = timer.getTicks() >= end; },
           [&](float) {
             if (!loop.isRunning()) scene.lastFrame = true;
             draw(*screen, &scene);
             if (scene.lastFrame) loop.stop();
           });

  // What the kit saw, then everything closed in order: nothing is left open.
  config->info(0);
  tracks->info(0);
  tracks->close(0);
  config->closeAudio();
  screen->closeWindow();
  Main::Terminate();
  return 0;
}
