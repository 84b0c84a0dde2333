#include "window.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "audio/audio_track.h"
#include "audio/audio_track_mgr.h"
#include "config/config_mgr.h"
#include "config/screen.h"
#include "core/main.h"
#include "game_layout.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "gui/console.h"
#include "gui/gui_mgr.h"
#include "gui/panel.h"
#include "gui/widget.h"
#include "input/game_loop.h"
#include "input/input.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "net/net_tcp.h"
#include "session.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "timer/timer.h"

namespace Quillmoor {

namespace {

using namespace Layout;

constexpr int kFrame = 16;           // one frame of the player sheet
constexpr int kWalkFrames = 4;
constexpr int kHudLines = 4;
constexpr float kLabelScale = 0.6f;  // players' names over their heads
constexpr int kScreenshotFrames = 60;  // frames drawn in the game before a screenshot
constexpr const char* kScreenshotSay = "hello from the screenshot";
constexpr const char* kScreenshotSayLine = "say hello from the screenshot";

// Where a player's sprite is drawn: it glides after the position the server
// sends at every tick, instead of jumping a step at a time.
struct Shown {
  float x = 0, y = 0;
  bool placed = false;
};

// The game as the window shows it, and its part of the kit's loop. Logic
// steps run at the server's tick rate and send the walking keys; each frame
// takes the client's traffic in, moves the sprites and the HUD on, and draws.
// Tab starts and ends typing into the chat console; Escape ends typing, or the
// game.
struct GameView final : Halvex::Game {
  void handleEvent(const SDL_Event& event) override;
  void update(double step) override;
  void render(float alpha) override;

  Halvex::Main* kit = nullptr;
  Halvex::GameLoop* loop = nullptr;
  Halvex::NetTCP* net = nullptr;  // the client's connection
  GameClient* client = nullptr;
  Halvex::TileEngine* level = nullptr;
  Halvex::Console* console = nullptr;
  Halvex::Panel* hud = nullptr;
  int sheet = 0;                     // the player sheet, shared by every sprite as a child
  std::map<std::string, int> sprites;  // player name -> sprite id
  std::map<std::string, Shown> shown;  // player name -> where its sprite is drawn
  int stepSound = 0, chatSound = 0, spawnSound = 0;
  uint32_t soundsPlayed = 0;
  double seconds = 0;                // ends after that long (0: when closed)
  uint64_t start = 0;                // the timer's ticks when the loop began
  bool typing = false;
  int framesInGame = 0, stepTicks = 0;
  uint32_t spawnsSeen = 0;
  const char* screenshot = nullptr;
  bool saidBack = false;  // our own chat line came back from the server
  int startX = 0;         // where the player appeared
  bool saveThisFrame = false;
  bool saved = false;
  bool timedOut = false;
};

GameView* gGame = nullptr;  // for the console commands, which get no data pointer

void play(GameView& game, int track) {
  if (track <= 0) return;
  Halvex::AudioTrack* sound = game.kit->getAudioTrackMgr()->get(track);
  if (sound && sound->play()) ++game.soundsPlayed;
}

int loadSound(Halvex::Main* kit, const std::string& assets, const char* file) {
  Halvex::AudioTrackMgr* tracks = kit->getAudioTrackMgr();
  const int id = tracks->create(file, Halvex::AudioTrackMgr::kLoaderVersion);
  Halvex::AudioTrack* track = tracks->get(id);
  if (!track) return 0;
  if (!track->loadFromFile(Halvex::String((assets + "/" + file).c_str()))) {
    tracks->close(id);
    return 0;
  }
  return id;
}

// A sprite for one player: four rows of the sheet (facing down, left, right,
// up), four walking frames each, the hotspot in the middle of the frame.
int makeSprite(GameView& game, const std::string& name) {
  Halvex::ImageMgr* images = game.kit->getImageMgr();
  // A child image shares the sheet's pixels and textures: one sheet in memory
  // and on the screen whatever the number of players.
  const int image = images->createChild(game.sheet, Halvex::String(("player_" + name).c_str()));
  if (image <= 0) return 0;
  Halvex::SpriteAnimation rows[4];
  const uint16_t states[4] = {Halvex::SSC_DOWN, Halvex::SSC_LEFT, Halvex::SSC_RIGHT, Halvex::SSC_UP};
  for (int row = 0; row < 4; ++row) {
    Halvex::SpriteAnimation& a = rows[row];
    a = Halvex::SpriteAnimation{};
    a.state = states[row];
    a.type = Halvex::SAT_LOOP;
    a.frames = kWalkFrames;
    a.firstFrame = 0;
    a.lastFrame = kWalkFrames - 1;
    a.hotX = a.hotY = kFrame / 2;
    for (int k = 0; k < kWalkFrames; ++k) a.durations[k] = 110;
  }
  Halvex::SpriteMgr* sprites = game.kit->getSpriteMgr();
  const int id = sprites->create(Halvex::String(("player " + name).c_str()), 10);
  Halvex::Sprite* sprite = sprites->get(id);
  if (!sprite || sprite->setSheet(image, kFrame, kFrame, rows, 4) != 0) {
    if (sprite) sprites->close(id);
    images->close(image);
    return 0;
  }
  sprite->selectAnimation(0);
  return id;
}

// Brings the sprites in line with the players the client sees: new players
// get one, players gone lose theirs, and each follows its player's position,
// facing and walking.
void syncSprites(GameView& game, uint64_t elapsedNs) {
  Halvex::SpriteMgr* sprites = game.kit->getSpriteMgr();
  const auto& players = game.client->world().players();
  for (auto it = game.sprites.begin(); it != game.sprites.end();) {
    if (players.count(it->first)) {
      ++it;
      continue;
    }
    sprites->close(it->second);
    game.shown.erase(it->first);
    it = game.sprites.erase(it);
  }
  for (const auto& [name, p] : players) {
    int& id = game.sprites[name];
    if (id <= 0) id = makeSprite(game, name);
    Halvex::Sprite* sprite = sprites->get(id);
    if (!sprite) continue;
    sprite->selectAnimation(p.facing);
    sprite->setAnimationEnabled(p.moving != 0);
    sprite->update(elapsedNs);
    // A little faster than walking, so it keeps up; a jump (a respawn) is
    // not glided.
    Shown& at = game.shown[name];
    const float reach = 1.25f * kStepPixels * kTickRate * static_cast<float>(elapsedNs) / 1e9f;
    auto follow = [reach](float& shown, int target) {
      const float d = static_cast<float>(target) - shown;
      shown += std::clamp(d, -reach, reach);
    };
    if (!at.placed || std::abs(at.x - p.x) > kFrame * 2 || std::abs(at.y - p.y) > kFrame * 2) {
      at = {static_cast<float>(p.x), static_cast<float>(p.y), true};
    } else {
      follow(at.x, p.x);
      follow(at.y, p.y);
    }
    sprite->setPosition(at.x, at.y, 0);
  }
}

// The game's part of a frame; the kit's loop has cleared the screen and draws
// the GUI (the HUD and the chat console) over it.
void draw(GameView& game) {
  game.level->draw(0, static_cast<float>(kLevel.x), static_cast<float>(kLevel.y));
  Halvex::SpriteMgr* sprites = game.kit->getSpriteMgr();
  for (const auto& [name, id] : game.sprites)
    if (Halvex::Sprite* sprite = sprites->get(id)) sprite->render(0);
  // Every player's name over its head, in the GUI font at a smaller size.
  if (Halvex::Font* font = game.kit->getFontMgr()->get(game.kit->getGUIMgr()->getFont())) {
    for (const auto& [name, at] : game.shown) {
      const float width = static_cast<float>(font->getTextWidth(name)) * kLabelScale;
      const float height = static_cast<float>(font->getHeight()) * kLabelScale;
      font->setPosition({at.x - width / 2, Halvex::POS_ABSOLUTE},
                        {at.y - kFrame / 2 - height, Halvex::POS_ABSOLUTE});
      font->drawTextEx(name, false, 0, 0, kLabelScale, kLabelScale);
    }
  }
}

// Saves the frame about to be shown, GUI included, when the scene is over.
void saveShot(Halvex::Screen& screen, void* data) {
  auto& game = *static_cast<GameView*>(data);
  if (!game.saveThisFrame || game.saved) return;
  if (SDL_Surface* shot = SDL_RenderReadPixels(screen.getRenderer(), nullptr)) {
    game.saved = SDL_SaveBMP(shot, game.screenshot);
    SDL_DestroySurface(shot);
  }
}

// ---- the screenshot's scene ----

void pushKey(SDL_EventType type, SDL_Keycode key) {
  SDL_Event event;
  SDL_zero(event);
  event.type = type;
  event.key.key = key;
  event.key.down = type == SDL_EVENT_KEY_DOWN;
  SDL_PushEvent(&event);
}

void pushText(const char* text) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_TEXT_INPUT;
  event.text.text = text;  // a literal: valid for the whole run
  SDL_PushEvent(&event);
}

// What a person does before the screenshot, through SDL's event queue: walk
// left for a moment, then type "who" and a chat line into the console.
void playScene(int frame) {
  switch (frame) {
    case 5: pushKey(SDL_EVENT_KEY_DOWN, SDLK_LEFT); break;
    case 25: pushKey(SDL_EVENT_KEY_UP, SDLK_LEFT); break;
    case 30: case 33: case 36: case 39: pushKey(SDL_EVENT_KEY_DOWN, SDLK_TAB); break;  // typing on, off
    case 31: pushText("who"); break;
    case 37: pushText(kScreenshotSayLine); break;
    case 32: case 38: pushKey(SDL_EVENT_KEY_DOWN, SDLK_RETURN); break;
    default: break;
  }
}

// ---- console commands ----

int commandSay(Halvex::Console& console, const Halvex::ConsoleCommandLine& line) {
  std::string text(line.subcommand.c_str());
  for (const Halvex::String& word : line.arguments) {
    text += ' ';
    text.append(word.data(), word.size());
  }
  if (text.empty()) return -1;
  if (text.size() > kChatMax) {
    console.print("\nToo long: a chat line has at most %u bytes.\n", kChatMax);
    return 0;
  }
  if (!gGame->client->chat(text)) console.print("\nThe server cannot be reached.\n");
  return 0;
}

int commandWho(Halvex::Console& console, const Halvex::ConsoleCommandLine&) {
  const auto& players = gGame->client->world().players();
  console.print("\n%zu player%s online:\n", players.size(), players.size() == 1 ? "" : "s");
  for (const auto& [name, p] : players)
    console.print("  %s at (%d, %d)%s\n", name.c_str(), p.x, p.y,
                  name == gGame->client->name() ? " (you)" : "");
  return 0;
}

int commandSpawn(Halvex::Console& console, const Halvex::ConsoleCommandLine&) {
  if (!gGame->client->spawn()) console.print("\nThe server cannot be reached.\n");
  return 0;
}

// ---- the HUD ----

Halvex::Panel* makeHud(Halvex::GUIMgr& gui) {
  Halvex::Panel* panel = gui.getPanel(static_cast<uint32_t>(gui.create("HUD", Halvex::GUI_PANEL)));
  if (!panel) return nullptr;
  Halvex::Widget& body = *panel->getWidget();
  body.setSize(kHud.w, kHud.h);
  body.setPosition({kHud.x, Halvex::POS_ABSOLUTE}, {kHud.y, Halvex::POS_ABSOLUTE});
  body.setBackgroundColor(kHudColor.r, kHudColor.g, kHudColor.b, -1);
  body.setBorderColor(150, 160, 190, 255, -1);
  body.setBorderStyle(1, 6, -1);
  body.setStatus(Halvex::WS_SHOWN);
  for (int i = 0; i < kHudLines; ++i) {
    Halvex::Widget& line = *panel->addChild(static_cast<uint32_t>(i + 1));
    line.setSize(kHud.w - 16, 24);
    line.setPosition({8, Halvex::POS_ABSOLUTE}, {static_cast<float>(8 + 30 * i), Halvex::POS_ABSOLUTE});
    line.setFeature(Halvex::WF_BGDISABLE, true);
    line.setBorderColor(0, 0, 0, 0, -1);
    line.setText("-", {0, Halvex::POS_LEFT}, {0, Halvex::POS_CENTER});
    line.setStatus(Halvex::WS_SHOWN);
  }
  return panel;
}

void setHudLine(Halvex::Panel& hud, int line, const std::string& text) {
  Halvex::Widget* widget = hud.getChild(static_cast<uint32_t>(line + 1));
  if (!widget) return;
  Halvex::String shown;
  widget->getText(shown);
  if (shown == text.c_str()) return;  // placing text measures it: only on a change
  widget->setText(Halvex::String(text.c_str()), {0, Halvex::POS_LEFT}, {0, Halvex::POS_CENTER});
}

void updateHud(GameView& game, int online, double fps) {
  const Player* me = game.client->self();
  char text[96];
  setHudLine(*game.hud, 0, "Name: " + game.client->name());
  if (me)
    std::snprintf(text, sizeof(text), "Position: %d, %d", me->x, me->y);
  else
    std::snprintf(text, sizeof(text), "Position: joining...");
  setHudLine(*game.hud, 1, text);
  std::snprintf(text, sizeof(text), "Online: %d", online);
  setHudLine(*game.hud, 2, text);
  std::snprintf(text, sizeof(text), "Frame rate: %.0f", fps);
  setHudLine(*game.hud, 3, text);
}

void GameView::handleEvent(const SDL_Event& event) {
  Halvex::Input& input = *kit->getInput();
  const bool keyDown = event.type == SDL_EVENT_KEY_DOWN;
  if (keyDown && event.key.key == SDLK_TAB) {
    typing = !typing;
    if (typing)
      input.startTextInput();
    else
      input.stopTextInput();
  } else if (keyDown && event.key.key == SDLK_ESCAPE) {
    if (!typing) loop->stop();
    typing = false;
    input.stopTextInput();
  } else if (typing && (keyDown || event.type == SDL_EVENT_KEY_UP || event.type == SDL_EVENT_TEXT_INPUT)) {
    console->handleEvent(event);
  }
}

void GameView::update(double) {
  Halvex::Input& input = *kit->getInput();
  auto held = [&input](SDL_Keycode a, SDL_Keycode b) { return input.isKeyHeld(a) || input.isKeyHeld(b); };
  const int dx = typing ? 0 : held(SDLK_RIGHT, SDLK_D) - held(SDLK_LEFT, SDLK_A);
  const int dy = typing ? 0 : held(SDLK_DOWN, SDLK_S) - held(SDLK_UP, SDLK_W);
  if (dx || dy) {
    client->input(dx, dy);
    if (++stepTicks % 8 == 1) play(*this, stepSound);
  } else {
    stepTicks = 0;
  }
}

void GameView::render(float) {
  client->pump();
  if (client->loggedOut() || !net->isLoggedIn()) {
    kit->getLogMgr()->get(0)->msg(Halvex::LL_WARNING, "\n[quillmoor] Warning: the server is gone.\n");
    loop->stop();
  }
  for (const ChatLine& line : client->takeChatLines()) {
    console->print("\n<%s> %s\n", line.name.c_str(), line.text.c_str());
    if (line.name == client->name() && line.text == kScreenshotSay) saidBack = true;
    play(*this, chatSound);
  }
  if (const Player* me = client->self()) {
    if (me->spawns != spawnsSeen || framesInGame == 0) play(*this, spawnSound);
    spawnsSeen = me->spawns;
    ++framesInGame;
  }
  Halvex::Timer& timer = *kit->getTimer();
  level->update(timer.getFrameTime());
  syncSprites(*this, static_cast<uint64_t>(timer.getFrameTime() * 1e9));
  updateHud(*this, static_cast<int>(client->world().players().size()), timer.getRenderFramesLastSecond());

  const double elapsed = static_cast<double>(timer.getTicks() - start) / 1000.0;
  if (seconds > 0 && elapsed >= seconds) loop->stop();
  if (screenshot) {
    if (framesInGame == 1 && client->self()) startX = client->self()->x;
    playScene(framesInGame);
    saveThisFrame = framesInGame >= kScreenshotFrames && saidBack;
    if (saveThisFrame) loop->stop();
    if (elapsed > 20) {
      std::printf("quillmoor: no screenshot: the game did not start, or the chat line did not come back, in time\n");
      timedOut = true;
      loop->stop();
    }
  }
  draw(*this);
}

}  // namespace

int runWindow(const std::string& assets, const WindowOptions& options) {
  GameView game;
  gGame = &game;
  game.kit = Halvex::Main::Instance();
  Halvex::Main* kit = game.kit;
  if (!kit) return 1;
  Halvex::Log* log = kit->getLogMgr()->get(0);
  log->setup("quillmoor", Halvex::LL_INFO, Halvex::LM_STDOUT | Halvex::LM_CONSOLE, "", "", "", "");
  game.screenshot = options.screenshot;

  Halvex::Screen* screen = kit->getConfigMgr()->get(0);
  screen->setTitle("quillmoor");
  screen->setSize(kWidth, kHeight);
  screen->setVsync(true);
  if (game.screenshot) screen->setRenderCallback(saveShot, &game);
  Halvex::GameLoop loop;
  loop.setRates(60, kTickRate);  // a logic step per server tick
  loop.setClearColor(kBackground.r, kBackground.g, kBackground.b);
  int result = 1;
  Halvex::TileEngineMgr* engines = kit->getTileEngineMgr();
  int levelId = 0;
  Level level;
  std::unique_ptr<ServerThread> server;
  std::vector<std::unique_ptr<Halvex::NetTCP>> botNets;
  std::vector<std::unique_ptr<BotThread>> bots;
  std::unique_ptr<Halvex::NetTCP> clientNet;
  std::unique_ptr<GameClient> client;
  Halvex::NetTCP* serverNet = kit->getNetTCP();
  bool hosting = false;

  do {
    if (!loop.start()) break;  // opens the window
    levelId = engines->load(Halvex::String((assets + "/moor.tmx").c_str()));
    game.level = engines->get(levelId);
    if (!game.level) {
      std::printf("quillmoor: the level %s/moor.tmx cannot be loaded (%d)\n", assets.c_str(), levelId);
      break;
    }
    const std::string problem = readLevel(*game.level, level);
    if (!problem.empty()) {
      std::printf("quillmoor: %s\n", problem.c_str());
      break;
    }
    game.level->setViewport(0, 0, kLevel.w, kLevel.h);

    // Hosting: the server on this process's own thread, and the bots asked for.
    // On a port of its own choosing it is for this machine only; on a port
    // given, others may join from anywhere.
    uint16_t port = options.port;
    if (options.host.empty()) {
      const int bound = serverNet->startServer(options.port ? nullptr : "127.0.0.1", options.port);
      if (bound <= 0) {
        std::printf("quillmoor: the server cannot start on port %u (%d)\n", options.port, bound);
        break;
      }
      hosting = true;
      port = static_cast<uint16_t>(bound);
      server = std::make_unique<ServerThread>(serverNet, &level);
      server->start();
      log->msg(Halvex::LL_INFO, "\n[quillmoor] Info: serving on port %d.\n", bound);
    }
    const char* host = options.host.empty() ? "127.0.0.1" : options.host.c_str();
    clientNet.reset(new Halvex::NetTCP());
    const int login = clientNet->startClient(host, port, options.name.c_str());
    if (login != 0) {
      std::printf("quillmoor: cannot join %s:%u as %s (%d)\n", host, port, options.name.c_str(), login);
      break;
    }
    client = std::make_unique<GameClient>(clientNet.get(), options.name, &level);
    game.client = client.get();
    client->hello();
    bool botsReady = true;
    for (int i = 1; i <= options.bots; ++i) {
      const std::string name = "bot" + std::to_string(i);
      botNets.emplace_back(new Halvex::NetTCP());
      if (botNets.back()->startClient(host, port, name.c_str()) != 0) {
        botsReady = false;
        break;
      }
      bots.emplace_back(new BotThread(botNets.back().get(), name, &level, 2000u + i));
      bots.back()->start();
    }
    if (!botsReady) break;

    Halvex::GUIMgr& gui = *kit->getGUIMgr();
    game.hud = makeHud(gui);
    // The chat: a console of the game's own, always shown under the level.
    // (The kit console, with the log, opens on the backquote key.)
    game.console = gui.getConsole(static_cast<uint32_t>(gui.create("chat", Halvex::GUI_CONSOLE)));
    if (!game.hud || !game.console) break;
    Halvex::Widget& consoleWindow = *game.console->getWidget();
    consoleWindow.setSize(kConsole.w, kConsole.h);
    consoleWindow.setPosition({kConsole.x, Halvex::POS_ABSOLUTE}, {kConsole.y, Halvex::POS_ABSOLUTE});
    consoleWindow.setBackgroundColor(kConsoleColor.r, kConsoleColor.g, kConsoleColor.b, -1);
    consoleWindow.setAlpha(255);
    consoleWindow.setStatus(Halvex::WS_SHOWN);
    game.console->addCommand("say", "say <text>: a line to every player", commandSay);
    game.console->addCommand("who", "who: the players online and where they are", commandWho);
    game.console->addCommand("spawn", "spawn: back to a spawn point", commandSpawn);
    game.console->print(
        "\nArrows or WASD walk; Tab types into this console (try help, say, who, spawn); "
        "Escape quits.\n");

    // The player sheet, and the sounds when there is audio output.
    game.sheet = kit->getImageMgr()->loadFromFile((assets + "/player.png").c_str(), "player_sheet");
    if (game.sheet <= 0) {
      std::printf("quillmoor: %s/player.png cannot be read\n", assets.c_str());
      break;
    }
    if (kit->getConfigMgr()->openAudio()) {
      game.stepSound = loadSound(kit, assets, "step.wav");
      game.chatSound = loadSound(kit, assets, "chat.wav");
      game.spawnSound = loadSound(kit, assets, "spawn.wav");
    }

    game.loop = &loop;
    game.net = clientNet.get();
    game.seconds = options.seconds;
    game.start = kit->getTimer()->getTicks();
    loop.run(game);
    result = game.timedOut ? 1 : 0;
    if (game.screenshot && !game.saved) result = 1;
    // The scene's commands did their work, and the sounds reached the mixer.
    if (game.screenshot && game.soundsPlayed == 0) {
      std::printf("quillmoor: no sound was played\n");
      result = 1;
    }
    const Player* me = client->self();
    if (game.screenshot && (!me || me->x >= game.startX)) {
      std::printf("quillmoor: the player did not walk left\n");
      result = 1;
    }
    bool whoListed = false;
    for (const Halvex::String& line : game.console->getLines())
      whoListed = whoListed || line.find("(you)") != Halvex::String::npos;
    if (game.screenshot && !whoListed) {
      std::printf("quillmoor: \"who\" did not list this player\n");
      result = 1;
    }
    std::printf("quillmoor: %u frames, %u sounds played, %zu players seen at the end\n",
                screen->getRenderedFrames(), game.soundsPlayed, client->world().players().size());
  } while (false);

  // Down in order: the players' sprites, the clients, the server, then the
  // kit's own objects, so nothing is left open.
  for (const auto& [name, id] : game.sprites) kit->getSpriteMgr()->close(id);
  if (game.sheet > 0) kit->getImageMgr()->close(game.sheet);
  for (auto& bot : bots) bot->stop();
  for (auto& bot : bots) bot->join();
  for (auto& net : botNets) net->close();
  if (clientNet) clientNet->close();
  if (server) server->stop();
  if (hosting) serverNet->close();
  bots.clear();
  botNets.clear();
  client.reset();
  clientNet.reset();
  kit->getAudioTrackMgr()->close(0);
  kit->getConfigMgr()->closeAudio();
  if (levelId > 0) engines->close(levelId);
  kit->getGUIMgr()->close(0);
  screen->closeWindow();
  gGame = nullptr;
  Halvex::Main::Terminate();
  return result;
}

}  // namespace Quillmoor
