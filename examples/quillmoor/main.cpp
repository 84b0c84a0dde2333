// quillmoor: a small networked top-down game made with the kit. Players walk
// a walled moor (a Tiled level), chat and respawn; the server decides where
// everybody is and tells every client.
//
//   quillmoor [--name N] [--bots N] [--port P]      host and play in one window
//                                                    (--port: others may join)
//   quillmoor --connect HOST PORT [--name N]         join a server
//   quillmoor --server PORT [--seconds S]            a server without a window
//   quillmoor --headless [--bots N] [--seconds S] [--hostile]
//
// --headless starts a server and N bot clients on loopback, lets them walk and
// chat for S seconds, goes quiet and checks that the server's world and every
// client's agree and that no message was lost; it prints a summary and exits 0
// only when all agree. --hostile adds two clients that break the rules, which
// the server must drop while the others play on.
//
// Window options: --seconds S ends after S seconds; --screenshot frame.bmp
// plays a moment, runs a few console commands and saves the frame. --assets DIR
// reads the level, sheets and sounds from DIR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/main.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "session.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "window.h"

#ifndef QUILLMOOR_ASSETS
#define QUILLMOOR_ASSETS "assets"
#endif

using namespace Quillmoor;

namespace {

struct Options {
  enum Mode { PLAY, CONNECT, SERVER, HEADLESS } mode = PLAY;
  std::string assets = QUILLMOOR_ASSETS;
  WindowOptions window;
  SelfPlayOptions selfPlay;
  bool botsGiven = false;
};

void usage(const char* program) {
  std::printf(
      "usage: %s [--name N] [--bots N] [--port P] [--seconds S] [--screenshot frame.bmp]\n"
      "       %s --connect HOST PORT [--name N] [--seconds S]\n"
      "       %s --server PORT [--seconds S]\n"
      "       %s --headless [--bots N] [--seconds S] [--hostile]\n"
      "  every mode: --assets DIR (default %s)\n",
      program, program, program, program, QUILLMOOR_ASSETS);
}

bool number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == 0 && out >= low && out <= high;
}

bool parse(int argc, char** argv, Options& o) {
  long n = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--headless") {
      o.mode = Options::HEADLESS;
    } else if (arg == "--hostile") {
      o.selfPlay.hostile = true;
    } else if (arg == "--server" && hasValue && number(argv[++i], 1, 65535, n)) {
      o.mode = Options::SERVER;
      o.window.port = static_cast<uint16_t>(n);
    } else if (arg == "--port" && hasValue && number(argv[++i], 0, 65535, n)) {
      o.window.port = static_cast<uint16_t>(n);
    } else if (arg == "--connect" && i + 2 < argc && number(argv[i + 2], 1, 65535, n)) {
      o.mode = Options::CONNECT;
      o.window.host = argv[i + 1];
      o.window.port = static_cast<uint16_t>(n);
      i += 2;
    } else if (arg == "--name" && hasValue) {
      o.window.name = argv[++i];
      if (o.window.name.empty() || o.window.name.size() > kNameMax) return false;
    } else if (arg == "--bots" && hasValue && number(argv[++i], 0, 64, n)) {
      o.window.bots = o.selfPlay.bots = static_cast<int>(n);
      o.botsGiven = true;
    } else if (arg == "--seconds" && hasValue) {
      const double s = std::atof(argv[++i]);
      if (!(s > 0 && s < 3600)) return false;
      o.window.seconds = o.selfPlay.seconds = s;
    } else if (arg == "--screenshot" && hasValue) {
      o.window.screenshot = argv[++i];
    } else if (arg == "--assets" && hasValue) {
      o.assets = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// Loads the level for a mode without a window: only its walls and spawn
// points are needed, so the engine is closed again at once.
bool loadLevel(const std::string& assets, Level& level) {
  Halvex::TileEngineMgr* engines = Halvex::Main::Instance()->getTileEngineMgr();
  const int id = engines->load(Halvex::String((assets + "/moor.tmx").c_str()));
  Halvex::TileEngine* engine = engines->get(id);
  if (!engine) {
    std::printf("quillmoor: the level %s/moor.tmx cannot be loaded (%d)\n", assets.c_str(), id);
    return false;
  }
  const std::string problem = readLevel(*engine, level);
  engines->close(id);
  if (!problem.empty()) std::printf("quillmoor: %s\n", problem.c_str());
  return problem.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    usage(argv[0]);
    return 2;
  }
  if (o.mode == Options::PLAY || o.mode == Options::CONNECT) return runWindow(o.assets, o.window);

  Halvex::Main* kit = Halvex::Main::Instance();
  if (!kit) return 1;
  // The self-play prints its own summary: only the kit's warnings besides.
  const int level = o.mode == Options::SERVER ? Halvex::LL_INFO : Halvex::LL_WARNING;
  kit->getLogMgr()->get(0)->setup("quillmoor", level, Halvex::LM_STDOUT, "", "", "", "");
  Level map;
  int result = 1;
  if (loadLevel(o.assets, map)) {
    result = o.mode == Options::SERVER ? runDedicatedServer(map, o.window.port, o.window.seconds)
                                       : runSelfPlay(map, o.selfPlay);
  }
  Halvex::Main::Terminate();
  return result;
}
