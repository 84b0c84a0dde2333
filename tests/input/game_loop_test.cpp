// The loop runner on the offscreen driver: who sees which event, when edges
// reach the logic steps, what is drawn over what, and how the loop ends.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gui/gui_mgr.h"
#include "gui/panel.h"
#include "gui/widget.h"
#include "input/game_loop.h"
#include "input/input.h"
#include "support/log_capture.h"
#include "timer/timer.h"

namespace Halvex {
namespace {

using testing::KitSession;

// Pushes a key or quit event onto SDL's queue. The key fields stay unknown for non-key events.
void push(SDL_EventType type, SDL_Keycode key = SDLK_UNKNOWN, SDL_Scancode code = SDL_SCANCODE_UNKNOWN) {
  SDL_Event event;
  SDL_zero(event);
  event.type = type;
  event.key.key = key;
  event.key.scancode = code;
  // Set from the type, so a key-up event reports a release.
  event.key.down = type == SDL_EVENT_KEY_DOWN;
  ASSERT_TRUE(SDL_PushEvent(&event));
}

// A game that plays a script, one line per logic step, and writes down what it
// saw. With both rates unlimited every frame runs exactly one step.
class ScriptedGame : public Game {
 public:
  // Keeps the kit to reach the GUI manager and the screen, and keeps the input state the script
  // polls.
  explicit ScriptedGame(Main& kit) : kit_(kit), input_(*kit.getInput()) {}

  // Records only the events that reach the game. Keys the kit console takes never show up here.
  void handleEvent(const SDL_Event& event) override {
    if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) keysSeen.push_back(event.key.key);
    if (event.type == SDL_EVENT_QUIT) sawQuit = true;
  }

  // Each step checks what the previous step's pushed events did, since those events are handled
  // before the next step runs.
  void update(double step) override {
    EXPECT_GE(step, 0.0);
    ++steps;
    GUIMgr& gui = *kit_.getGUIMgr();
    switch (steps) {
      // The grave key is the console key, so the A pushed in the next step goes to the open
      // console.
      case 1: push(SDL_EVENT_KEY_DOWN, SDLK_GRAVE, SDL_SCANCODE_GRAVE); break;
      case 2:
        consoleOpened = gui.isConsoleOpen();
        push(SDL_EVENT_KEY_DOWN, SDLK_A, SDL_SCANCODE_A);
        break;
      case 3:
        heldWhileConsoleOpen = input_.isKeyHeld(SDLK_A);
        push(SDL_EVENT_KEY_DOWN, SDLK_GRAVE, SDL_SCANCODE_GRAVE);
        break;
      case 4:
        consoleClosed = !gui.isConsoleOpen();
        push(SDL_EVENT_KEY_DOWN, SDLK_B, SDL_SCANCODE_B);
        push(SDL_EVENT_KEY_UP, SDLK_B, SDL_SCANCODE_B);
        break;
      case 5:
        // A press and release pushed in one frame must both be reported by the next step, while
        // the key is no longer held.
        tappedB = input_.wasKeyPressed(SDLK_B) && input_.wasKeyReleased(SDLK_B) && !input_.isKeyHeld(SDLK_B);
        push(SDL_EVENT_QUIT);
        break;
      // Runs in the quit frame; by now the tap from step 4 must be forgotten.
      case 6: tapSeenTwice = input_.wasKeyPressed(SDLK_B); break;
      default: break;
    }
  }

  // alpha is the blend between logic steps; any non-zero value is counted.
  void render(float alpha) override {
    ++frames;
    if (alpha != 0.0f) ++blendedFrames;
    // The game fills the frame; the GUI must come over it.
    SDL_Renderer* renderer = kit_.getConfigMgr()->get(0)->getRenderer();
    SDL_SetRenderDrawColor(renderer, 200, 0, 0, 255);
    SDL_RenderFillRect(renderer, nullptr);
  }

  int steps = 0;
  int frames = 0;
  int blendedFrames = 0;
  // Each starts at the opposite of the expected outcome, so a step that never runs fails its
  // check.
  bool consoleOpened = false, heldWhileConsoleOpen = true, consoleClosed = false;
  bool tappedB = false, tapSeenTwice = true, sawQuit = false;
  std::vector<SDL_Keycode> keysSeen;

 private:
  Main& kit_;
  Input& input_;
};

// Written by readFrame and checked after the loop ends.
SDL_Color gPanelPixel, gGamePixel;

// Reads two pixels of the frame just before it is presented.
void readFrame(Screen& screen, void*) {
  // Reads back the whole frame. (15,15) lies inside the panel, while (100,100) is covered only by
  // the game's fill.
  SDL_Surface* frame = SDL_RenderReadPixels(screen.getRenderer(), nullptr);
  if (!frame) return;
  SDL_ReadSurfacePixel(frame, 15, 15, &gPanelPixel.r, &gPanelPixel.g, &gPanelPixel.b, &gPanelPixel.a);
  SDL_ReadSurfacePixel(frame, 100, 100, &gGamePixel.r, &gGamePixel.g, &gGamePixel.b, &gGamePixel.a);
  SDL_DestroySurface(frame);
}

TEST(GameLoop, RoutesEventsRunsStepsDrawsTheGuiOverTheGameAndEndsOnQuit) {
  KitSession kit;
  // Drops events left over from session start, so only scripted events reach the loop.
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  Screen& screen = *kit.main()->getConfigMgr()->get(0);
  // Large enough that (100,100) lies on the screen.
  screen.setSize(320, 200);
  // The callback sees each frame before it is presented.
  screen.setRenderCallback(readFrame, nullptr);
  GUIMgr& gui = *kit.main()->getGUIMgr();
  Panel* panel = gui.getPanel(static_cast<uint32_t>(gui.create("hud", GUI_PANEL)));
  ASSERT_NE(panel, nullptr);
  Widget& body = *panel->getWidget();
  // A 20x20 body at (10,10) covers (15,15).
  body.setSize(20, 20);
  body.setPosition({10, POS_ABSOLUTE}, {10, POS_ABSOLUTE});
  body.setBackgroundColor(0, 0, 200, -1);
  body.setBorderColor(0, 0, 0, 0, -1);
  body.setStatus(WS_SHOWN);

  GameLoop loop;
  ASSERT_TRUE(loop.setRates(0, 0));
  loop.setGamepads(false);
  ScriptedGame game(*kit.main());
  EXPECT_EQ(loop.run(game), 0);

  EXPECT_EQ(game.frames, 6) << "the frame with the quit is the last";
  EXPECT_EQ(game.steps, 6);
  EXPECT_EQ(game.blendedFrames, 0) << "an unlimited logic rate has nothing to blend";
  EXPECT_TRUE(game.consoleOpened) << "the console key opens the kit console";
  EXPECT_FALSE(game.heldWhileConsoleOpen) << "keys typed into the console are not the game's";
  EXPECT_TRUE(game.consoleClosed);
  // Only B's press and release reach the game; the grave keys and the A went to the console.
  EXPECT_EQ(game.keysSeen, (std::vector<SDL_Keycode>{SDLK_B, SDLK_B}));
  EXPECT_TRUE(game.tappedB) << "a press and release in one frame reach the next step";
  EXPECT_FALSE(game.tapSeenTwice) << "each step starts a new input frame";
  EXPECT_TRUE(game.sawQuit);
  EXPECT_FALSE(loop.isRunning());
  EXPECT_FALSE(loop.frame(game)) << "an ended loop runs no frame";
  EXPECT_EQ(game.frames, 6);

  EXPECT_EQ(gPanelPixel.b, 200) << "the GUI is drawn over the game";
  EXPECT_EQ(gPanelPixel.r, 0);
  EXPECT_EQ(gGamePixel.r, 200);
  // The timer and the screen both counted the same 6 frames.
  EXPECT_EQ(kit.main()->getTimer()->getTotalRenderFrames(), 6u);
  EXPECT_EQ(screen.getRenderedFrames(), 6u);
  // Unhooked before the session ends, since readFrame writes the globals.
  screen.setRenderCallback(nullptr, nullptr);
  gui.close(0);
}

TEST(GameLoop, RunsCallablesUntilStoppedAndGivesTheTimerItsRates) {
  KitSession kit;
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  GameLoop loop;
  // A negative rate and a rate of 70000 are both rejected.
  EXPECT_FALSE(loop.setRates(-1, 30));
  EXPECT_FALSE(loop.setRates(60, 70000));
  ASSERT_TRUE(loop.setRates(0, 1000));
  loop.setGamepads(false);
  int renders = 0;
  double steps = 0.0;
  const int result = loop.run([&](double step) { steps += step; },
                              [&](float alpha) {
                                EXPECT_GE(alpha, 0.0f);
                                EXPECT_LT(alpha, 1.0f);
                                // Calling stop from inside the render callable ends the run after
                                // that frame.
                                if (++renders == 3) loop.stop();
                              });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(renders, 3);
  Timer& timer = *kit.main()->getTimer();
  EXPECT_EQ(timer.getPreferredRenderRate(), 0);
  EXPECT_EQ(timer.getPreferredLogicRate(), 1000);
  // Each logic step lasts 1/1000 s, so the steps handed over sum to the timer's logic frame count
  // times 0.001.
  EXPECT_DOUBLE_EQ(steps, timer.getTotalLogicFrames() * 0.001);
}

// The frame limit from a call and from HALVEX_FRAMES, which wins when it is a
// positive whole number and is left aside with a warning otherwise.
TEST(GameLoop, EndsAfterItsFrameLimitFromTheCallOrTheEnvironment) {
  // frames is also the expected number of steps, since unlimited rates run one step per frame.
  struct Case {
    uint64_t limit;
    const char* environment;  // null: unset
    int frames;               // frames run (the render callable stops at 9 anyway)
    bool warned;
  };
  // The environment value wins only when it is a positive whole number: "5" gives 5, and "1"
  // applies even with no call limit. "0", text, negatives, trailing letters and a value too big
  // for 64 bits are warned about, and the call's limit stays. With neither limit set, the render
  // callable's stop at 9 ends the run.
  const Case cases[] = {
      {3, nullptr, 3, false}, {0, nullptr, 9, false}, {3, "5", 5, false}, {0, "1", 1, false},
      {3, "0", 3, true},      {3, "abc", 3, true},    {3, "-2", 3, true}, {4, "2x", 4, true},
      {3, "99999999999999999999999", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment ? c.environment : "(unset)");
    // The variable is set or removed for this process before the session and the loop are built.
    if (c.environment)
      ASSERT_EQ(setenv("HALVEX_FRAMES", c.environment, 1), 0);
    else
      ASSERT_EQ(unsetenv("HALVEX_FRAMES"), 0);
    // A fresh session per case, so each warning check sees only its own log.
    KitSession kit;
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    GameLoop loop;
    ASSERT_TRUE(loop.setRates(0, 0));
    loop.setGamepads(false);
    loop.setFrameLimit(c.limit);
    int frames = 0, steps = 0;
    EXPECT_EQ(loop.run([&](double) { ++steps; },
                       [&](float) {
                         if (++frames == 9) loop.stop();
                       }),
              0);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(steps, c.frames);
    EXPECT_FALSE(loop.isRunning());
    EXPECT_EQ(testing::contains(kit.text(), "[GameLoop] Warning: HALVEX_FRAMES="), c.warned) << kit.text();
    // A second run counts again from its own start.
    if (c.limit > 0 && !c.environment) {
      // The second run must stop at the call limit again, so the frame count restarts instead of
      // carrying over from the first run.
      frames = 0;
      EXPECT_EQ(loop.run([](double) {}, [&](float) { ++frames; }), 0);
      EXPECT_EQ(frames, static_cast<int>(c.limit));
    }
  }
  // Leaves the variable unset for later tests.
  unsetenv("HALVEX_FRAMES");
}

TEST(GameLoop, DoesNotStartWithoutAScreen) {
  KitSession kit;
  GameLoop loop;
  // No screen has this id, so run returns -1 without calling either callable.
  loop.setScreen(0x4000777);
  int calls = 0;
  EXPECT_EQ(loop.run([&](double) { ++calls; }, [&](float) { ++calls; }), -1);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Halvex
