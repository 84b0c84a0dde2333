/*
 * Runs a game one frame at a time on the kit's timer, Input and GUI manager. The setters only
 * store options in members. start() checks that the kit and its screen exist, then hands the
 * rates, vsync pacing, console key and gamepads to those parts and arms the frame count. frame()
 * pumps events, runs the logic steps that are due, draws and presents. stop(), a quit event and
 * the frame limit only clear running_, so the frame under way always finishes.
 */
#include "input/game_loop.h"

#include <SDL3/SDL_render.h>
#include <SDL3/SDL_stdinc.h>

#include <cerrno>
#include <cstdlib>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "core/report.h"
#include "gui/gui_mgr.h"
#include "input/input.h"
#include "log/log.h"
#include "timer/timer.h"

namespace Halvex {

namespace {
// Upper bound that setRates accepts for both rates.
constexpr int kMaxRate = 65535;

bool endsTheLoop(const SDL_Event& event) {
  return event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED;
}

// The frame limit the environment asks for: `limit` unchanged without
// HALVEX_FRAMES, or with a value that is not a positive whole number.
uint64_t frameLimitFromEnvironment(uint64_t limit) {
  const char* text = SDL_getenv("HALVEX_FRAMES");
  if (!text) return limit;
  char* end = nullptr;
  // Reset so that an ERANGE left over from an earlier call is not taken as this value's overflow.
  errno = 0;
  const unsigned long long frames = std::strtoull(text, &end, 10);
  // strtoull would skip spaces and accept a sign, so the first character must be a digit. For
  // example "12x" stops at 'x', "" has no digit, and "0" means no limit, so each of these is
  // rejected.
  if (*text < '0' || *text > '9' || *end != '\0' || errno == ERANGE || frames == 0) {
    kitMsg(LL_WARNING, "\n[GameLoop] Warning: HALVEX_FRAMES=\"%s\" is not a number of frames; it is left aside.\n",
           text);
    return limit;
  }
  return frames;
}
}  // namespace

void GameLoop::setScreen(uint32_t screenId) { screenId_ = screenId; }

bool GameLoop::setRates(int renderRate, int logicRate) {
  // Rejects the pair as a whole: setRates(60, 70000) changes neither rate.
  if (renderRate < 0 || renderRate > kMaxRate || logicRate < 0 || logicRate > kMaxRate) return false;
  renderRate_ = renderRate;
  logicRate_ = logicRate;
  return true;
}

void GameLoop::setConsoleKey(SDL_Keycode key) { consoleKey_ = key; }

void GameLoop::setClearColor(uint8_t red, uint8_t green, uint8_t blue) {
  clear_[0] = red;
  clear_[1] = green;
  clear_[2] = blue;
}

void GameLoop::setGamepads(bool enabled) { gamepads_ = enabled; }

void GameLoop::setFrameLimit(uint64_t frames) { frameLimit_ = frames; }
uint64_t GameLoop::getFrameLimit() { return frameLimit_; }

bool GameLoop::start() {
  Main* kit = Main::Current();
  // frame() dereferences all four of these without checking, so they are required here.
  if (!kit || !kit->getTimer() || !kit->getInput() || !kit->getGUIMgr() || !kit->getConfigMgr()) return false;
  Screen* screen = kit->getConfigMgr()->get(static_cast<int>(screenId_));
  if (!screen || !screen->open()) return false;
  Timer& timer = *kit->getTimer();
  // A negative preferred logic rate is taken as a timer that has not started; a started timer is
  // not initialised again.
  if (timer.getPreferredLogicRate() < 0) timer.init(0);
  timer.setPreferredRenderRate(renderRate_);
  timer.setPreferredLogicRate(logicRate_);
  int vsync = 0;
  // A failed vsync query counts as vsync off.
  timer.setPresentPaced(SDL_GetRenderVSync(screen->getRenderer(), &vsync) && vsync != 0);
  kit->getGUIMgr()->setConsoleKey(consoleKey_);
  if (gamepads_) kit->getInput()->enableGamepads();
  // Read at every start, so the environment overrides setFrameLimit, and getFrameLimit reports the
  // value in use.
  frameLimit_ = frameLimitFromEnvironment(frameLimit_);
  framesLeft_ = frameLimit_;
  started_ = true;
  running_ = true;
  return true;
}

bool GameLoop::frame(Game& game) {
  // started_ stays false after a failed start, so each later call tries again.
  if (!started_ && !start()) return false;
  if (!running_) return false;
  Main& kit = *Main::Current();
  Timer& timer = *kit.getTimer();
  Input& input = *kit.getInput();
  GUIMgr& gui = *kit.getGUIMgr();
  // Looked up every frame; a screen that is gone or has lost its renderer ends the loop.
  Screen* screen = kit.getConfigMgr()->get(static_cast<int>(screenId_));
  if (!screen || !screen->getRenderer()) {
    running_ = false;
    return false;
  }

  const int steps = timer.beginFrame();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Mapped and tracked before the GUI sees the event, so releases and the mouse position are
    // recorded even when the GUI takes it.
    Input::toLogical(event);
    input.trackEvent(event);
    // The quit event still goes on to the GUI and the game; the loop ends after this frame.
    if (endsTheLoop(event)) running_ = false;
    if (gui.handleEvent(event)) continue;
    input.handleEvent(event);
    game.handleEvent(event);
  }
  gui.update();
  // When steps is 0, the input edges carry over to the next frame that runs a step. With 2 steps,
  // only the first step sees a press.
  for (int step = 0; step < steps; ++step) {
    game.update(timer.getLogicStep());
    input.newFrame();
  }

  SDL_Renderer* renderer = screen->getRenderer();
  // Set every frame because game.render may change the renderer's draw colour.
  SDL_SetRenderDrawColor(renderer, clear_[0], clear_[1], clear_[2], SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  game.render(kit.getFrameInterpolation());
  gui.render(static_cast<int>(screen->getID()));
  screen->present();
  timer.endFrame();
  // With a limit of 3, the third frame brings framesLeft_ to 0 and ends the loop. A count of 0 is
  // never decremented.
  if (framesLeft_ > 0 && --framesLeft_ == 0) running_ = false;
  return running_;
}

// Calls start() even after an earlier run, which resets framesLeft_ and running_.
int GameLoop::run(Game& game) {
  if (!start()) return GLR_NOT_STARTED;
  while (frame(game)) {
  }
  return 0;
}

void GameLoop::stop() { running_ = false; }
bool GameLoop::isRunning() { return running_; }

}  // namespace Halvex
