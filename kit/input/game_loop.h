#pragma once
// GameLoop: the loop of a game, run by the kit. The game gives what happens in
// a logic step and what a frame draws (a Game, or two callables); the loop
// does the rest, one render frame at a time:
//   1. the timer starts the frame and says how many logic steps are due;
//   2. SDL's events are pumped: mouse coordinates go to the screen's logical
//      view, the GUI takes what is its own (the kit console on its key, a
//      modal panel, the GUI object under the mouse), and the rest goes to
//      Input and to the game's handleEvent;
//   3. the GUI updates (fades, ephemeral panels, debug-window watches);
//   4. the fixed logic steps run, each followed by a new input frame, so a
//      press is seen by exactly one step even when a frame runs none;
//   5. the screen is cleared, the game draws with the interpolation share of
//      the step under way, the GUI objects are drawn over it, the frame is
//      presented, and the timer sleeps until the next frame is due.
// A quit event (or a window's close button) ends the loop after that frame.
// A frame limit ends it after that many frames, as stop() would: a smoke test
// runs an unchanged game for a few frames with HALVEX_FRAMES=N in the
// environment.
//
// Every step is a public call of the timer, Input and GUIMgr, so a game that
// keeps its own loop does the same with them (or calls frame() itself).
//
//   Halvex::GameLoop loop;              // 60 frames and 60 steps a second
//   loop.setRates(60, 30);              // or a logic step of 1/30 s
//   return loop.run([&](double step) { /* move things */ },
//                   [&](float alpha) { /* draw things */ });
//
// Threads: the main thread only.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keycode.h>

#include <cstdint>
#include <utility>

#include "core/base.h"
#include "input/input_codes.h"

namespace Halvex {

// What a game gives the loop. Every call has an empty default.
class Game {
 public:
  virtual ~Game() = default;
  // An event the GUI did not take (quit included), in logical coordinates.
  virtual void handleEvent(const SDL_Event& event) { (void)event; }
  // One fixed logic step of `step` seconds (Timer::getLogicStep).
  virtual void update(double step) { (void)step; }
  // Draws the frame; `alpha` (Main::getFrameInterpolation, 0 to below 1) is
  // how far the next logic step has come, to blend the last two states.
  virtual void render(float alpha) { (void)alpha; }
};

class GameLoop final : public CMemAllocator {
 public:
  GameLoop() = default;

  // The screen presented (0: the default screen); it is opened at start when
  // it is not. Read at start.
  void setScreen(uint32_t screenId);
  // The timer's preferred render and logic rates, set at start (0: unlimited;
  // default 60 and 60). False, unchanged, outside 0..65535.
  bool setRates(int renderRate, int logicRate);
  // The key that opens the kit console (default SDLK_GRAVE; SDLK_UNKNOWN for
  // none), given to the GUI manager at start.
  void setConsoleKey(SDL_Keycode key);
  // What the screen is cleared with before the game draws (default black).
  void setClearColor(uint8_t red, uint8_t green, uint8_t blue);
  // Whether Input follows gamepads (starts SDL's gamepad subsystem; default on).
  void setGamepads(bool enabled);
  // Frames the loop runs before it ends (0, the default: no limit), counted
  // from the next start. At start a positive whole number in the environment
  // variable HALVEX_FRAMES takes the place of the limit set here; any other
  // value there is left aside with one warning.
  void setFrameLimit(uint64_t frames);
  uint64_t getFrameLimit();

  // Gets ready: starts the timer when it was not (init(0)), sets the rates,
  // opens the screen, hands the console key to the GUI manager, starts the
  // gamepads, lets vertical sync pace the frames when the screen's renderer
  // has it on, and takes the frame limit (HALVEX_FRAMES). False (with the screen's own warning when it cannot
  // open) when the kit or the screen is missing.
  bool start();
  // Runs one frame (starting first when needed); false once the loop has
  // ended (a quit, stop(), or a failed start).
  bool frame(Game& game);
  // Starts (again) and runs frames until the loop ends: 0, or -1 when it
  // could not start.
  int run(Game& game);
  // The same with two callables: update(double step) and render(float alpha).
  template <typename Update, typename Render>
  int run(Update&& update, Render&& render);
  // Ends the loop after the frame under way.
  void stop();
  bool isRunning();

 private:
  uint32_t screenId_ = 0;
  int renderRate_ = 60;
  int logicRate_ = 60;
  SDL_Keycode consoleKey_ = SDLK_GRAVE;
  uint8_t clear_[3] = {0, 0, 0};
  bool gamepads_ = true;
  uint64_t frameLimit_ = 0;
  uint64_t framesLeft_ = 0;  // with a limit: frames still to run
  bool started_ = false;
  bool running_ = false;
};

template <typename Update, typename Render>
int GameLoop::run(Update&& update, Render&& render) {
  struct Callables final : Game {
    Callables(Update& u, Render& r) : onUpdate(u), onRender(r) {}
    void update(double step) override { onUpdate(step); }
    void render(float alpha) override { onRender(alpha); }
    Update& onUpdate;
    Render& onRender;
  } game(update, render);
  return run(game);
}

}  // namespace Halvex
