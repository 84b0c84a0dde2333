// gui_console: the kit's GUI at work. A window shows a panel you can drag by
// its body, with a button that writes a line to the log, and the kit console,
// which receives every log line and carries out what you type ("help", "con
// list", "cur status", ...). The kit's loop runs it: the backquote key or
// Escape closes the console (the backquote opens it again), Escape with the
// console closed or closing the window ends it.
//
//   gui_console [seconds] [frame.bmp] [--script]
//
// seconds    how long to run (default: until closed).
// frame.bmp  saves the last frame drawn, handy on a machine without a screen.
// --script   plays a short scene through SDL's event queue, as a user would:
//            drags the panel, clicks the button and types "help".
#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>

#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "gui/console.h"
#include "gui/gui_mgr.h"
#include "gui/panel.h"
#include "gui/widget.h"
#include "input/game_loop.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "timer/timer.h"

using namespace Halvex;

namespace {

constexpr int kWindowWidth = 800, kWindowHeight = 600;
constexpr uint32_t kButtonKey = 1;

// Saves the frame about to be shown, GUI included, when asked to.
void saveFrame(Screen& screen, void* path) {
  if (SDL_Surface* frame = SDL_RenderReadPixels(screen.getRenderer(), nullptr)) {
    SDL_SaveBMP(frame, static_cast<const char*>(path));
    SDL_DestroySurface(frame);
  }
}

// A panel with a title, draggable by its body, and one button.
Panel* makePanel(GUIMgr& gui) {
  Panel* panel = gui.getPanel(static_cast<uint32_t>(gui.create("Tools", GUI_PANEL)));
  if (!panel) return nullptr;
  Widget& body = *panel->getWidget();
  body.setFeature(WF_DRAGDROP, true);
  body.setSize(240, 110);
  body.setPosition({40, POS_ABSOLUTE}, {40, POS_ABSOLUTE});
  body.setBackgroundColor(60, 70, 90, -1);
  body.setBorderColor(200, 200, 220, 255, -1);
  body.setBorderStyle(2, 8, -1);
  body.setText("Drag me around", {0, POS_CENTER}, {8, POS_TOP});
  body.setStatus(WS_SHOWN);

  Widget& button = *panel->addChild(kButtonKey);
  button.setFeature(WF_EVENTS, true);
  button.setSize(140, 28);
  button.setPosition({0, POS_CENTER}, {-16, POS_BOTTOM});
  button.setBackgroundColor(40, 110, 60, WT_NORMAL);
  button.setBackgroundColor(60, 150, 80, WT_HOVERED);
  button.setBackgroundColor(30, 80, 40, WT_PRESSED);
  button.setBackgroundColor(30, 80, 40, WT_ACTION);
  button.setBorderStyle(1, 6, -1);
  button.setText("Log a line", {0, POS_CENTER}, {0, POS_CENTER});
  button.setStatus(WS_SHOWN);
  return panel;
}

// ---- the scripted scene ----

void pushMouse(SDL_EventType type, float x, float y) {
  SDL_Event event;
  SDL_zero(event);
  event.type = type;
  if (type == SDL_EVENT_MOUSE_MOTION) {
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = SDL_BUTTON_LMASK;
  } else {
    event.button.button = SDL_BUTTON_LEFT;
    event.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
  }
  SDL_PushEvent(&event);
}

void pushText(const char* text) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_TEXT_INPUT;
  event.text.text = text;  // a literal: valid for the whole run
  SDL_PushEvent(&event);
}

void pushKey(SDL_Keycode key) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = key;
  event.key.down = true;
  SDL_PushEvent(&event);
}

// Plays step `step` of the scene; returns the step to play next.
int playScript(int step) {
  switch (step) {
    case 0: pushMouse(SDL_EVENT_MOUSE_MOTION, 60, 60); break;
    case 1: pushMouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 60, 60); break;  // grab the panel's body
    case 2: case 3: case 4: case 5:
      pushMouse(SDL_EVENT_MOUSE_MOTION, 60.0f + 30.0f * static_cast<float>(step - 1), 60.0f + 8.0f * static_cast<float>(step - 1));
      break;
    case 6: pushMouse(SDL_EVENT_MOUSE_BUTTON_UP, 180, 92); break;
    // The panel now sits at (160, 72): its button at (210, 138) to (350, 166).
    case 7: pushMouse(SDL_EVENT_MOUSE_MOTION, 260, 150); break;
    case 8: pushMouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 260, 150); break;
    case 9: pushMouse(SDL_EVENT_MOUSE_BUTTON_UP, 260, 150); break;
    case 10: pushText("hel"); break;
    case 11: pushText("p"); break;
    case 12: pushKey(SDLK_RETURN); break;
    case 13: pushText("con list"); break;
    case 14: pushKey(SDLK_RETURN); break;
    case 15: pushText("cur st"); break;  // left half typed
    default: return step;
  }
  return step + 1;
}

// What the program does besides the GUI: the button's line, a tick every two
// seconds, the scripted scene and the end, whose frame is saved when asked.
class Demo : public Game {
 public:
  Demo(GameLoop& loop, Log& log, Panel& panel, Timer& timer, Screen& screen)
      : loop_(loop), log_(log), panel_(panel), timer_(timer), screen_(screen) {}

  void handleEvent(const SDL_Event& event) override {
    if ((event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE) || event.type == SDL_EVENT_QUIT ||
        event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
      finish();
    }
    // The panel's body posts no actions (no WF_EVENTS): any action on the
    // panel's id is its button's.
    if (event.type == GUI_WIDGET_EVENT && event.user.code == WE_ACTION &&
        *static_cast<uint32_t*>(event.user.data1) == panel_.getID()) {
      log_.msg(LL_INFO, "\n[gui_console] Info: the button was pressed.\n");
    }
  }

  void update(double) override {
    const uint64_t now = timer_.getTicks();
    if (now >= nextTick) {
      log_.msg(LL_INFO, "\n[gui_console] Info: tick %d, %llu ms running.\n", ++tick,
               static_cast<unsigned long long>(now));
      nextTick += 2000;
    }
    if (scripted && now >= nextScriptStep) {
      scriptStep = playScript(scriptStep);
      nextScriptStep = now + 120;
    }
    if (seconds > 0 && now >= static_cast<uint64_t>(seconds * 1000)) finish();
  }

  bool scripted = false;
  double seconds = 0.0;
  char* framePath = nullptr;

 private:
  GameLoop& loop_;
  Log& log_;
  Panel& panel_;
  Timer& timer_;
  Screen& screen_;
  uint64_t nextTick = 2000;
  int tick = 0;
  int scriptStep = 0;
  uint64_t nextScriptStep = 400;

  // The frame under way is the last one.
  void finish() {
    loop_.stop();
    if (framePath) screen_.setRenderCallback(saveFrame, framePath);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Main* kit = Main::Instance();
  if (!kit) return 1;
  Log* log = kit->getLogMgr()->get(0);
  log->setup("gui_console", LL_INFO, LM_STDOUT | LM_CONSOLE, "", "", "", "");

  Screen* screen = kit->getConfigMgr()->get(0);
  screen->setTitle("Halvex GDK - GUI and console");
  screen->setSize(kWindowWidth, kWindowHeight);
  screen->setVsync(true);
  GameLoop loop;
  loop.setClearColor(24, 28, 36);
  GUIMgr& gui = *kit->getGUIMgr();
  Panel* panel = loop.start() ? makePanel(gui) : nullptr;
  if (!panel) {
    Main::Terminate();
    return 1;
  }
  // The kit console, placed and opened: it fades in, takes what is typed.
  Widget& consoleWindow = *gui.getConsole(kKitConsoleId)->getWidget();
  consoleWindow.setSize(560, 330);
  consoleWindow.setPosition({-20, POS_RIGHT}, {-20, POS_BOTTOM});
  consoleWindow.setAlpha(220);
  gui.setConsoleOpen(true);
  log->msg(LL_INFO, "\n[gui_console] Info: type help and press Return; drag the panel; Escape quits.\n");

  Demo demo(loop, *log, *panel, *kit->getTimer(), *screen);
  demo.seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
  demo.framePath = argc > 2 ? argv[2] : nullptr;
  demo.scripted = argc > 3 && std::strcmp(argv[3], "--script") == 0;
  loop.run(demo);

  gui.close(0);
  screen->closeWindow();
  Main::Terminate();
  return 0;
}
