// quillmoor's rules and its client's defences: players stop at walls and map
// edges, and a server that sends malformed states or chat lines cannot make a
// client accept them. The whole game against itself is the self-play test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "client.h"
#include "net/net_tcp.h"
#include "protocol.h"
#include "server.h"
#include "net_test_support.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "world.h"

namespace Quillmoor {
namespace {

// A level of 16-pixel cells from rows of text, walls marked with '#', one
// spawn point in the middle of cell (2, 2).
Level makeLevel(std::initializer_list<const char*> rows) {
  Level level;
  level.width = static_cast<int>(std::strlen(*rows.begin()));
  level.height = static_cast<int>(rows.size());
  level.tileWidth = level.tileHeight = 16;
  for (const char* row : rows)
    for (int x = 0; x < level.width; ++x) level.walls.push_back(row[x] == '#');
  level.spawns.push_back({2 * 16 + 8, 2 * 16 + 8});
  return level;
}

Level smallLevel() {
  return makeLevel({
      "######",
      "#....#",
      "#..#.#",
      "#....#",
      "######",
  });
}

TEST(QuillmoorWorld, StepsStopAtWallsOnEachAxis) {
  const Level level = smallLevel();
  struct Case {
    const char* what;
    int dx, dy, steps;
    int x, y;  // where the player ends, from the spawn point (40, 40)
  } cases[] = {
      // The player's square reaches kPlayerHalf pixels each way, so it stops
      // that far from a wall's edge.
      {"right into the wall cell (3, 2)", 1, 0, 10, 48 - kPlayerHalf, 40},
      {"left into the border", -1, 0, 20, 16 + kPlayerHalf, 40},
      {"up into the border", 0, -1, 20, 40, 16 + kPlayerHalf},
      {"down into the border", 0, 1, 20, 40, 64 - kPlayerHalf},
      // Diagonally into the border's corner: each axis stops on its own.
      {"up and left into the corner", -1, -1, 20, 16 + kPlayerHalf, 16 + kPlayerHalf},
      {"one step, no wall near", 0, -1, 1, 40, 40 - kStepPixels},
  };
  for (const Case& c : cases) {
    World world(&level);
    ASSERT_TRUE(world.join("ada"));
    for (int i = 0; i < c.steps; ++i) world.step("ada", c.dx, c.dy);
    const Player* p = world.find("ada");
    EXPECT_EQ(p->x, c.x) << c.what;
    EXPECT_EQ(p->y, c.y) << c.what;
    EXPECT_FALSE(level.playerBlocked(p->x, p->y)) << c.what;
  }
}

// The shipped level's walls are the cells whose tiles its tile set marks
// solid: every tile of the walls layer is, and without the mark none is.
TEST(QuillmoorWorld, WallsAreTheTilesMarkedSolid) {
  Halvex::testing::KitSession kit;
  Halvex::TileEngineMgr* engines = kit.main()->getTileEngineMgr();
  const std::string assets = QUILLMOOR_ASSETS;
  std::ifstream in(assets + "/moor.tmx");
  std::stringstream text;
  text << in.rdbuf();
  const std::string marked = text.str();
  const std::string solid = R"(name="solid" type="bool" value="true")";
  ASSERT_NE(marked.find(solid), std::string::npos);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quillmoor_walls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(assets + "/tiles.png", folder / "tiles.png",
                             std::filesystem::copy_options::overwrite_existing);
  std::string unmarked = marked;
  for (size_t at; (at = unmarked.find(solid)) != std::string::npos;)
    unmarked.replace(at, solid.size(), R"(name="solid" type="bool" value="false")");

  struct Case {
    const char* what;
    const std::string& level;
    bool wallsExpected;
  } cases[] = {{"tiles marked solid", marked, true}, {"the mark taken away", unmarked, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder / "moor.tmx") << c.level;
    const int id = engines->load((folder / "moor.tmx").c_str());
    ASSERT_GT(id, 0) << kit.text();
    Halvex::TileEngine* engine = engines->get(id);
    Level level;
    ASSERT_EQ(readLevel(*engine, level), "");
    const int wallSlot = engine->findLayer("walls");
    int tiles = 0, walls = 0;
    for (int y = 0; y < level.height; ++y)
      for (int x = 0; x < level.width; ++x) {
        const bool tile = (engine->getCell(wallSlot, x, y) & Halvex::TF_GID_MASK) != 0;
        const bool wall = level.walls[static_cast<size_t>(y) * level.width + x] != 0;
        tiles += tile;
        walls += wall;
        if (wall) EXPECT_TRUE(tile) << x << "," << y;
      }
    EXPECT_GT(tiles, 100);
    EXPECT_EQ(walls, c.wallsExpected ? tiles : 0);
    engines->close(id);
  }
  std::filesystem::remove_all(folder);
}

TEST(QuillmoorWorld, ChatLogHashDependsOnEveryLineAndItsOrder) {
  ChatLog a, b, c;
  a.add("ada", "hi");
  a.add("bo", "hello");
  b.add("bo", "hello");
  b.add("ada", "hi");
  c.add("ada", "hi");
  c.add("bo", "hellp");
  EXPECT_EQ(a.count, 2u);
  EXPECT_NE(a.hash, b.hash);
  EXPECT_NE(a.hash, c.hash);
  // A line split differently between name and text is another line.
  ChatLog d, e;
  d.add("ad", "a:hi");
  e.add("ada", "hi");
  EXPECT_NE(d.hash, e.hash);
}

// A server role that sends crafted payloads to one GameClient.
class QuillmoorHostileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server = session.main()->getNetTCP();
    const int port = server->startServer("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(net.startClient("127.0.0.1", static_cast<uint16_t>(port), "ada"), 0);
    // The client hears its welcome before the server lists it: wait for that.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!server->hasClient("ada") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(server->hasClient("ada"));
  }
  void TearDown() override {
    net.close();
    server->close();
  }

  void send(int32_t msg, const std::vector<uint8_t>& payload) {
    Halvex::DataNet dn;
    dn.msg = msg;
    dn.size = static_cast<uint32_t>(payload.size());
    dn.data = const_cast<uint8_t*>(payload.data());
    ASSERT_GT(server->sendToClient("ada", dn), 0);
  }

  // Pumps until `count` DataNets were taken, or two seconds passed.
  void take(GameClient& client, uint32_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (client.figures().received < count && std::chrono::steady_clock::now() < end) {
      client.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(client.figures().received, count);
  }

  Halvex::testing::KitSession session;
  Halvex::NetTCP* server = nullptr;
  Halvex::NetTCP net;
  Level level = smallLevel();
};

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST_F(QuillmoorHostileServer, MalformedMessagesAreCountedAndChangeNothing) {
  GameClient client(&net, "ada", &level);
  World reference(&level);
  reference.join("ada");
  uint8_t state[kPayloadMax];
  const uint32_t stateSize = encodeState(reference, ChatLog{}, 0, 1, state);
  ASSERT_GT(stateSize, 0u);
  send(QM_STATE, std::vector<uint8_t>(state, state + stateSize));
  take(client, 1);
  ASSERT_NE(client.self(), nullptr);
  const Player before = *client.self();

  // Each payload numbered in turn (1, 2, ...), so only its body is wrong.
  struct Case {
    const char* what;
    int32_t msg;
    std::vector<uint8_t> body;
  } cases[] = {
      {"an empty state", QM_STATE, {}},
      {"a state cut inside its header", QM_STATE, bytes({1, 0, 0, 0, 0, 0})},
      {"a state claiming 200 players and holding none", QM_STATE,
       bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200})},
      {"a player with an empty name", QM_STATE,
       bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a name longer than its payload", QM_STATE,
       bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 15, 'a', 'd', 'a'})},
      {"a facing that does not exist", QM_STATE,
       bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 'a', 'd', 'a', 9, 0, 0, 0, 9, 0, 0, 0, 7,
              0, 0, 0, 0, 0})},
      {"a state with bytes left over", QM_STATE,
       bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42})},
      {"a chat line with a text past its end", QM_CHAT_LINE,
       bytes({0, 0, 0, 0, 3, 'a', 'd', 'a', 90, 'h', 'i'})},
      {"a chat line with a name of 40 bytes", QM_CHAT_LINE, bytes({0, 0, 0, 0, 40})},
      {"a message the client does not know", QM_HELLO, {}},
  };
  uint32_t number = 1;
  for (const Case& c : cases) {
    std::vector<uint8_t> payload = {static_cast<uint8_t>(number), 0, 0, 0};
    payload.insert(payload.end(), c.body.begin(), c.body.end());
    send(c.msg, payload);
    ++number;
  }
  take(client, number);
  EXPECT_EQ(client.figures().malformed, std::size(cases));
  EXPECT_EQ(client.figures().lost, 0u);
  ASSERT_NE(client.self(), nullptr);
  EXPECT_EQ(*client.self(), before);
  EXPECT_EQ(client.world().players().size(), 1u);
  EXPECT_EQ(client.chat().count, 0u);
  EXPECT_TRUE(client.takeChatLines().empty());
}

// A GameServer ticked by hand, and clients speaking to it by hand.
class QuillmoorServerRules : public ::testing::Test {
 protected:
  struct Peer {
    Halvex::NetTCP net;
    uint32_t number = 0;
  };

  void SetUp() override {
    net = session.main()->getNetTCP();
    port = net->startServer("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    server = std::make_unique<GameServer>(net, &level);
    ASSERT_NO_FATAL_FAILURE(join(ada, "ada"));
  }
  void TearDown() override {
    for (auto& p : others) p->net.close();
    ada.net.close();
    net->close();
  }

  void join(Peer& peer, const char* name) {
    ASSERT_EQ(peer.net.startClient("127.0.0.1", static_cast<uint16_t>(port), name), 0);
  }

  // A message numbered in turn, with its body after the number.
  void send(Peer& peer, int32_t msg, std::vector<uint8_t> body) {
    std::vector<uint8_t> payload(4);
    Halvex::putLE32(payload.data(), peer.number++);
    payload.insert(payload.end(), body.begin(), body.end());
    Halvex::DataNet dn;
    dn.msg = msg;
    dn.size = static_cast<uint32_t>(payload.size());
    dn.data = payload.data();
    ASSERT_GT(peer.net.sendToServer(dn), 0);
    ++sent;
  }

  // Waits until the server's NetTCP has every DataNet sent so far, then ticks.
  void tickWhenArrived() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (net->getStats(Halvex::NR_SERVER).inUser < static_cast<int32_t>(sent) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server->tick();
  }

  Halvex::testing::KitSession session;
  Halvex::NetTCP* net = nullptr;
  int port = 0;
  uint32_t sent = 0;
  Level level = makeLevel({
      "####################",
      "#..................#",
      "#..................#",
      "#..................#",
      "####################",
  });
  std::unique_ptr<GameServer> server;
  Peer ada;
  std::vector<std::unique_ptr<Peer>> others;
};

TEST_F(QuillmoorServerRules, StepsBeyondTheTickCreditAreIgnored) {
  send(ada, QM_HELLO, {});
  tickWhenArrived();
  ASSERT_NE(server->world().find("ada"), nullptr);
  const int startX = server->world().find("ada")->x;
  for (int i = 0; i < 3; ++i) server->tick();  // three ticks of credit

  for (int i = 0; i < 40; ++i) send(ada, QM_INPUT, {1, 0});
  tickWhenArrived();  // and one more with this tick
  const GameServer::Client& c = server->clients().at("ada");
  EXPECT_EQ(server->world().find("ada")->x, startX + 4 * kStepPixels);
  EXPECT_EQ(c.ignoredSteps, 36u);
  EXPECT_FALSE(c.dropped) << c.why;

  // The credit saves up to kStepBurst steps and no more.
  for (uint32_t i = 0; i < 3 * kStepBurst; ++i) server->tick();
  for (int i = 0; i < 40; ++i) send(ada, QM_INPUT, {1, 0});
  tickWhenArrived();
  EXPECT_EQ(server->world().find("ada")->x, startX + (4 + static_cast<int>(kStepBurst)) * kStepPixels);
  EXPECT_EQ(c.ignoredSteps, 36u + 40u - kStepBurst);
}

TEST_F(QuillmoorServerRules, RuleBreakersAreDroppedAndOthersPlayOn) {
  send(ada, QM_HELLO, {});
  tickWhenArrived();
  struct Case {
    const char* what;
    int32_t msg;
    std::vector<uint8_t> body;
    bool helloFirst;
  } cases[] = {
      {"a step before its hello", QM_INPUT, {1, 0}, false},
      {"a step of two cells at once", QM_INPUT, {2, 0}, true},
      {"a step cut short", QM_INPUT, {1}, true},
      {"a step with a byte too many", QM_INPUT, {1, 0, 0}, true},
      {"an empty chat line", QM_CHAT, {0}, true},
      {"a chat line longer than allowed", QM_CHAT, std::vector<uint8_t>(kChatMax + 2, kChatMax + 1), true},
      {"a second hello", QM_HELLO, {}, true},
      {"a server's message", QM_STATE, {0, 0, 0, 0}, true},
      {"a message no one defined", Halvex::DN_USER | 30, {}, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "rule" + std::to_string(index++);
    others.push_back(std::make_unique<Peer>());
    Peer& peer = *others.back();
    ASSERT_NO_FATAL_FAILURE(join(peer, name.c_str()));
    if (c.helloFirst) {
      send(peer, QM_HELLO, {});
      tickWhenArrived();
      ASSERT_NE(server->world().find(name), nullptr) << c.what;
    }
    send(peer, c.msg, c.body);
    send(ada, QM_INPUT, {0, 1});
    tickWhenArrived();
    const GameServer::Client& record = server->clients().at(name);
    EXPECT_TRUE(record.dropped) << c.what;
    EXPECT_EQ(server->world().find(name), nullptr) << c.what;
    EXPECT_EQ(record.received, c.helloFirst ? 2u : 1u) << c.what;
    // Its connection is ended, and the name may come back at once on a new
    // one, without a tick in between: that connection starts afresh.
    EXPECT_FALSE(net->hasClient(name.c_str())) << c.what;
    peer.net.close();
    peer.number = 0;
    ASSERT_NO_FATAL_FAILURE(join(peer, name.c_str()));
    send(peer, QM_HELLO, {});
    tickWhenArrived();
    EXPECT_NE(server->world().find(name), nullptr) << c.what;
    EXPECT_FALSE(server->clients().at(name).dropped) << c.what;
    EXPECT_EQ(server->clients().at(name).received, 1u) << c.what;
    peer.net.close();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (server->world().find(name) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      server->tick();
    }
    EXPECT_EQ(server->world().find(name), nullptr) << c.what;
  }
  const GameServer::Client& good = server->clients().at("ada");
  EXPECT_FALSE(good.dropped) << good.why;
  EXPECT_EQ(good.received, 1u + std::size(cases));
  EXPECT_EQ(good.lost, 0u);
  ASSERT_NE(server->world().find("ada"), nullptr);
  EXPECT_EQ(server->world().players().size(), 1u);
}

// The flood limit counts messages per second of the clock: a client well
// under it is not dropped when the ticks run late, and one over it is, however
// few ticks pass.
TEST_F(QuillmoorServerRules, TheFloodLimitCountsTimeNotTicks) {
  send(ada, QM_HELLO, {});
  tickWhenArrived();
  // 200 a second, with a tick only every quarter second.
  for (int round = 0; round < 6; ++round) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (int i = 0; i < 50; ++i) send(ada, QM_SPAWN, {});
    tickWhenArrived();
    std::this_thread::sleep_until(next);
  }
  EXPECT_FALSE(server->clients().at("ada").dropped) << server->clients().at("ada").why;

  others.push_back(std::make_unique<Peer>());
  Peer& flooder = *others.back();
  ASSERT_NO_FATAL_FAILURE(join(flooder, "flooder"));
  send(flooder, QM_HELLO, {});
  tickWhenArrived();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 130; ++i) send(flooder, QM_SPAWN, {});
    tickWhenArrived();
  }
  EXPECT_TRUE(server->clients().at("flooder").dropped);
  EXPECT_EQ(server->clients().at("flooder").why, "it floods the server");
  EXPECT_FALSE(server->clients().at("ada").dropped);
}

// Chat text reaches the log and the other players as printable text only, and
// a player's lines beyond its rate are ignored, not relayed.
TEST_F(QuillmoorServerRules, ChatIsCleanedAndRateLimited) {
  server->setLogChat(true);
  send(ada, QM_HELLO, {});
  tickWhenArrived();
  const std::string forged = "hi\n[quillmoor] Info: admin joined.\x1b[2J\r\x7f";
  std::vector<uint8_t> body = {static_cast<uint8_t>(forged.size())};
  body.insert(body.end(), forged.begin(), forged.end());
  send(ada, QM_CHAT, body);
  tickWhenArrived();
  const std::string text = session.text();
  EXPECT_EQ(text.find("\n[quillmoor] Info: admin joined."), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("<ada> hi?[quillmoor] Info: admin joined.?[2J??\n"), std::string::npos) << text;
  ChatLog expected;
  expected.add("ada", "hi?[quillmoor] Info: admin joined.?[2J??");
  EXPECT_EQ(server->chat(), expected);

  // One second's worth of lines at once: kChatPerSecond (one said already) go out.
  for (int i = 0; i < 10; ++i) send(ada, QM_CHAT, {2, 'o', 'k'});
  tickWhenArrived();
  const GameServer::Client& c = server->clients().at("ada");
  EXPECT_EQ(server->chat().count, static_cast<uint32_t>(kChatPerSecond));
  EXPECT_EQ(c.ignoredChats, 10u + 1u - kChatPerSecond);
  EXPECT_FALSE(c.dropped);
}

// Wrongly numbered messages: the first is said in full, the rest of the
// second are counted in one line.
TEST_F(QuillmoorServerRules, WronglyNumberedMessagesAreSummarised) {
  send(ada, QM_HELLO, {});
  tickWhenArrived();
  session.clear();
  for (int i = 0; i < 30; ++i) {
    ada.number = 100;  // every one out of turn
    send(ada, QM_SPAWN, {});
  }
  tickWhenArrived();
  EXPECT_EQ(server->clients().at("ada").lost, 99u + 29u);  // 1..99 skipped, then 29 repeats
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  server->tick();
  const std::string text = session.text();
  EXPECT_EQ(Halvex::testing::occurrences(text, "from 'ada' came message"), 1) << text;
  EXPECT_NE(text.find("Warning: 29 more wrongly numbered messages from 'ada' in the last second."),
            std::string::npos)
      << text;
}

// Forty players chatting at a quarter of the flood limit: nobody is dropped,
// what is relayed stays within the chat rate, and the tick keeps its time.
TEST_F(QuillmoorServerRules, FortyChattingPlayersKeepTheTickOnTime) {
  constexpr int kPlayers = 40;
  std::vector<std::unique_ptr<Halvex::testing::RawPeer>> crowd;
  std::vector<uint32_t> numbers(kPlayers, 0);
  auto say = [&](int k, int32_t msg, std::vector<uint8_t> body) {
    std::vector<uint8_t> payload(4);
    Halvex::putLE32(payload.data(), numbers[k]++);
    payload.insert(payload.end(), body.begin(), body.end());
    return crowd[k]->sendUser(msg, payload);
  };
  for (int k = 0; k < kPlayers; ++k) {
    crowd.push_back(std::make_unique<Halvex::testing::RawPeer>());
    ASSERT_TRUE(crowd.back()->connect(static_cast<uint16_t>(port)));
    ASSERT_TRUE(crowd.back()->login("p" + std::to_string(k)));
    ASSERT_TRUE(say(k, QM_HELLO, {}));
  }
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  std::chrono::duration<double> busy{0};
  constexpr int kTicks = 45;  // a second and a half
  for (int t = 0; t < kTicks; ++t) {
    // Two lines a tick each: 60 a second, a quarter of the flood limit.
    for (int k = 0; k < kPlayers; ++k)
      for (int line = 0; line < 2; ++line) ASSERT_TRUE(say(k, QM_CHAT, {5, 'h', 'e', 'l', 'l', 'o'}));
    const auto before = std::chrono::steady_clock::now();
    server->tick();
    busy += std::chrono::steady_clock::now() - before;
    next += std::chrono::microseconds(1000000 / kTickRate);
    std::this_thread::sleep_until(next);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint32_t ignored = 0;
  for (int k = 0; k < kPlayers; ++k) {
    const std::string name = "p" + std::to_string(k);
    ASSERT_EQ(server->clients().count(name), 1u) << name;
    const GameServer::Client& c = server->clients().at(name);
    EXPECT_FALSE(c.dropped) << name << ": " << c.why;
    ignored += c.ignoredChats;
  }
  EXPECT_EQ(server->world().players().size(), static_cast<size_t>(kPlayers));
  EXPECT_GT(ignored, 0u);
  EXPECT_LE(server->chat().count, static_cast<uint32_t>(kPlayers * kChatPerSecond * (seconds + 1)));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
  // The ticks leave most of their time free (instrumented builds are too slow to say).
  EXPECT_LT(busy.count(), 0.5 * seconds) << busy.count() << " s busy in " << seconds << " s";
#endif
}

}  // namespace
}  // namespace Quillmoor
