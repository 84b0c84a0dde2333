/*
 * Runs a quillmoor session inside one process. A ServerThread ticks a GameServer at kTickRate, and
 * each BotThread drives a GameClient at the same pace; both are wired to NetTCP instances that the
 * main thread starts and closes. Self-play logs every bot and rogue in, then lets them play for a
 * while. It quiets the bots before finishing the server so their done messages can reach it, and
 * joins every thread before reading any figures. It then checks each client's world and traffic
 * against the server's, and the server NetTCP's totals against the sum of the clients'. The
 * dedicated server just ticks until a signal or its time limit, then stops without a last state.
 */
#include "session.h"

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <random>

#include "core/main.h"
#include "net/net_tcp.h"

namespace Quillmoor {

namespace {

using Clock = std::chrono::steady_clock;
// Integer division truncates, so the real rate can be slightly above kTickRate. For example, a
// rate of 60 gives 16666 µs per tick.
constexpr auto kTick = std::chrono::microseconds(1000000 / kTickRate);

}  // namespace

// ---- server thread ----

ServerThread::ServerThread(Halvex::NetTCP* net, const Level* level) : server_(net, level) {}

// Uses stop() rather than finish(), so destroying a running server skips the quiet phase. The join
// also keeps a joinable std::thread from being destroyed, which would call std::terminate.
ServerThread::~ServerThread() {
  stop();
}

void ServerThread::start() {
  thread_ = std::thread([this] { run(); });
}

// quietMs_ is stored before quiet_ is set. The thread reads quietMs_ only after it sees quiet_, so
// it always picks up the new value.
void ServerThread::finish(int quietMs) {
  quietMs_ = quietMs;
  quiet_ = true;
  if (thread_.joinable()) thread_.join();
}

void ServerThread::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ServerThread::run() {
  auto next = Clock::now();
  Clock::time_point quietUntil{};
  bool quietStarted = false;
  while (!stop_) {
    server_.tick();
    if (quiet_ && !quietStarted) {
      quietStarted = true;
      // The deadline is fixed once, at the first tick that sees the quiet request, and is not
      // moved by later ticks.
      quietUntil = Clock::now() + std::chrono::milliseconds(quietMs_.load());
    }
    // Only this path calls server_.finish(); leaving through stop_ ends the loop without it.
    if (quietStarted && (server_.allDone() || Clock::now() >= quietUntil)) {
      server_.finish();
      return;
    }
    // Advancing next by a fixed step, rather than from now, keeps ticks on schedule whatever a
    // tick costs. For example, a tick that takes 3 ms does not delay the next one.
    next += kTick;
    const auto now = Clock::now();
    if (next < now) next = now;  // late: no burst of ticks to catch up
    std::this_thread::sleep_until(next);
  }
}

// ---- bot thread ----

BotThread::BotThread(Halvex::NetTCP* net, const std::string& name, const Level* level,
                     uint32_t seed)
    : client_(net, name, level), seed_(seed) {}

// stop() sets leave_, so run() returns without sending done or waiting for the final state. join()
// then waits for it to return.
BotThread::~BotThread() {
  stop();
  join();
}

void BotThread::start() {
  thread_ = std::thread([this] { run(); });
}

void BotThread::join() {
  if (thread_.joinable()) thread_.join();
}

void BotThread::run() {
  // Each bot gets its own seed, so its choices come from its own sequence of draws.
  std::mt19937 rng(seed_);
  // chance(n) is true with probability 1/n per call.
  auto chance = [&rng](int outOf) { return std::uniform_int_distribution<int>(0, outOf - 1)(rng) == 0; };
  // turnIn starts at 0, so the first pass that has a self picks a direction.
  int dx = 1, dy = 0, turnIn = 0, stuck = 0;
  Point last{-1, -1};
  client_.hello();
  auto next = Clock::now();
  while (!quiet_) {
    client_.pump();
    // self() is null until the server's state includes this player. Until then the loop only
    // pumps, and sends no input, chat or spawn.
    if (const Player* me = client_.self()) {
      // stuck counts consecutive passes without moving. Once it passes 3, a new direction is drawn
      // even if turnIn has not run out.
      stuck = (me->x == last.x && me->y == last.y) ? stuck + 1 : 0;
      last = {me->x, me->y};
      if (--turnIn <= 0 || stuck > 3) {
        // The loop rejects (0,0), leaving eight directions, diagonals included.
        do {
          dx = std::uniform_int_distribution<int>(-1, 1)(rng);
          dy = std::uniform_int_distribution<int>(-1, 1)(rng);
        } while (dx == 0 && dy == 0);
        // The new direction is kept for 8 to 40 passes, both ends inclusive.
        turnIn = std::uniform_int_distribution<int>(8, 40)(rng);
        stuck = 0;
      }
      client_.input(dx, dy);
      // chats_ is 0 only before the first chat, so every bot greets once it appears in the world.
      // After that it chats with probability 1/kTickRate per pass.
      if (chats_ == 0 || chance(kTickRate)) {  // a greeting first, then now and then
        // snprintf truncates a longer line to 63 bytes plus the terminator.
        char text[64];
        std::snprintf(text, sizeof(text), "%s here, line %u, at %d,%d", client_.name().c_str(),
                      ++chats_, me->x, me->y);
        client_.chat(text);
      }
      // The chance is 1/(4·kTickRate) per pass, so a respawn comes about once every four seconds
      // at one pass per tick.
      if (chance(4 * kTickRate)) client_.spawn();
    }
    next += kTick;
    const auto now = Clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
  if (leave_) return;
  // The quiet phase: nothing more to send; wait for the server's last word.
  client_.done();
  // Polls every 2 ms for up to 5 s. It ends early once the final state arrives or the client is
  // logged out.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!client_.finalReceived() && !client_.loggedOut() && Clock::now() < deadline) {
    client_.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- self-play ----

namespace {

// A client the server must drop: one sends a message the protocol does not
// allow, the other floods.
void runRogue(Halvex::NetTCP* net, bool flood) {
  // The 6 bytes are a little-endian 32-bit sequence number followed by dx and dy.
  uint8_t payload[6];
  uint32_t number = 0;
  // Numbers go up by one per send, starting at 0. size picks how many payload bytes go out, so the
  // hello carries only the number.
  auto send = [&](int32_t msg, int8_t dx, int8_t dy, uint32_t size) {
    Halvex::putLE32(payload, number++);
    payload[4] = static_cast<uint8_t>(dx);
    payload[5] = static_cast<uint8_t>(dy);
    Halvex::DataNet dn;
    dn.msg = msg;
    dn.size = size;
    dn.data = payload;
    net->sendToServer(dn);
  };
  send(QM_HELLO, 0, 0, 4);
  // The pause gives the hello time to reach the server before any input.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (flood) {
    // Far past the game's limit, for half a second. NetTCP keeps the flood to
    // its share of the reception queue and drops the rest, so the other
    // clients lose nothing; what gets through still breaks the game's limit,
    // and once the game ends its connection the rest of its sends fail.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
      // 50 sends every 5 ms is about 10000 per second, before overhead.
      for (int i = 0; i < 50; ++i) send(QM_INPUT, 1, 0, 6);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    send(QM_INPUT, 1, 0, 6);
    send(QM_INPUT, 7, -9, 6);  // a step no player can take
    // A size of 5 cuts off the dy byte.
    send(QM_INPUT, 1, 0, 5);   // and a short one, after it
  }
}

// Collects mismatches: each fail() prints one prefixed line and increments problems.
struct Report {
  int problems = 0;
  // The format attribute has the compiler check arguments against the format; it is argument 2
  // because argument 1 is this.
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::printf("  MISMATCH: ");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
    ++problems;
  }
};

// Players are matched by name from the server's side. A player that only the client has is caught
// only by the size check. Chat is compared by line count and hash.
void compareWorlds(const GameServer& server, const GameClient& c, Report& report) {
  const char* who = c.name().c_str();
  const auto& mine = c.world().players();
  const auto& real = server.world().players();
  if (mine.size() != real.size())
    report.fail("%s sees %zu players, the server has %zu", who, mine.size(), real.size());
  for (const auto& [name, p] : real) {
    const Player* seen = c.world().find(name);
    if (!seen)
      report.fail("%s does not see %s", who, name.c_str());
    else if (!(*seen == p))
      report.fail("%s sees %s at (%d, %d) spawn %u, the server at (%d, %d) spawn %u", who,
                  name.c_str(), seen->x, seen->y, seen->spawns, p.x, p.y, p.spawns);
  }
  if (!(c.chat() == server.chat()))
    report.fail("%s has %u chat lines (hash %08x), the server %u (hash %08x)", who, c.chat().count,
                c.chat().hash, server.chat().count, server.chat().hash);
}

void compareTraffic(const GameServer& server, GameClient& c, Halvex::NetTCP* net,
                    Report& report) {
  const char* who = c.name().c_str();
  const GameClient::Figures& f = c.figures();
  auto found = server.clients().find(c.name());
  if (found == server.clients().end()) {
    report.fail("the server never heard from %s", who);
    return;
  }
  const GameServer::Client& s = found->second;
  if (!c.finalReceived()) report.fail("%s did not get the server's last state", who);
  if (s.dropped) report.fail("the server dropped %s: %s", who, s.why.c_str());
  if (!s.done) report.fail("the server did not get %s's last message", who);
  // All three counts must agree: what the client sent, what the server took, and what the server
  // reported taking.
  if (f.sent != s.received || f.serverReceived != f.sent)
    report.fail("%s sent %u DataNets, the server took %u (and said %u)", who, f.sent, s.received,
                f.serverReceived);
  // The server's report counts what it sent before its last message, so the client must have
  // received exactly one more. For example, a report of 41 needs 42 received.
  if (f.received != s.sent || f.serverSent + 1 != f.received)
    report.fail("the server sent %s %u DataNets (and said %u before its last), it took %u", who,
                s.sent, f.serverSent, f.received);
  if (f.lost || s.lost) report.fail("numbers skipped: %u to %s, %u from it", f.lost, who, s.lost);
  if (f.malformed || f.chatGaps || f.failedSends || s.failedSends)
    report.fail("%s: %u malformed, %u chat gaps, %u + %u failed sends", who, f.malformed,
                f.chatGaps, f.failedSends, s.failedSends);
  const Halvex::NetStats stats = net->getStats(Halvex::NR_CLIENT);
  if (stats.dropped || stats.queueWaiting || static_cast<uint32_t>(stats.outUser) != f.sent ||
      static_cast<uint32_t>(stats.inUser) != f.received)
    report.fail("%s's NetTCP: %d out, %d in, %d dropped, %d waiting", who, stats.outUser,
                stats.inUser, stats.dropped, stats.queueWaiting);
}

// Closes each connection before deleting it, so clearing a vector of NetPtr shuts every client
// down.
struct NetCloser {
  void operator()(Halvex::NetTCP* net) const {
    net->close();
    delete net;
  }
};
using NetPtr = std::unique_ptr<Halvex::NetTCP, NetCloser>;

}  // namespace

int runSelfPlay(const Level& level, const SelfPlayOptions& options) {
  Halvex::NetTCP* serverNet = Halvex::Main::Instance()->getNetTCP();
  // Port 0 lets the system choose a port. The return value is the bound port, and anything at or
  // below 0 is a failure.
  const int port = serverNet->startServer("127.0.0.1", 0);
  if (port <= 0) {
    std::printf("quillmoor: the server cannot start (%d)\n", port);
    return 1;
  }
  std::vector<NetPtr> nets;
  std::vector<std::unique_ptr<BotThread>> bots;
  std::vector<std::string> rogueNames;
  bool started = true;
  // Rogues come after the bots. With 3 bots and hostile set, i=4 is "garbler" and i=5 is
  // "flooder".
  for (int i = 1; i <= options.bots + (options.hostile ? 2 : 0); ++i) {
    const bool rogue = i > options.bots;
    std::string name = rogue ? (i == options.bots + 1 ? "garbler" : "flooder") : "bot" + std::to_string(i);
    // Every bot's net precedes every rogue's, so nets[bots.size() + k] belongs to rogue k.
    nets.emplace_back(new Halvex::NetTCP());
    const int result = nets.back()->startClient("127.0.0.1", static_cast<uint16_t>(port), name.c_str());
    if (result != 0) {
      std::printf("quillmoor: %s cannot log in (%d)\n", name.c_str(), result);
      started = false;
      break;
    }
    if (rogue)
      rogueNames.push_back(name);
    else
      bots.emplace_back(new BotThread(nets.back().get(), name, &level, 1000u + i));
  }

  ServerThread server(serverNet, &level);
  Report report;
  if (started) {
    server.start();
    for (auto& bot : bots) bot->start();
    std::vector<std::thread> rogues;
    for (size_t i = 0; i < rogueNames.size(); ++i)
      rogues.emplace_back(runRogue, nets[bots.size() + i].get(), i == 1);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    for (auto& rogue : rogues) rogue.join();
    // The order matters here. Bots go quiet and send done, the server then waits up to 3 s for
    // those messages before sending its last state, and the bots, still polling, are joined only
    // afterwards.
    for (auto& bot : bots) bot->quiet();
    server.finish(3000);
    for (auto& bot : bots) bot->join();

    // Every thread has stopped: the figures can be read from here.
    GameServer& s = server.server();
    std::printf("quillmoor self-play: %zu bots for %.1f s, %u ticks\n", bots.size(),
                options.seconds, s.getTick());
    for (auto& bot : bots) {
      GameClient& c = bot->client();
      compareWorlds(s, c, report);
      // The bot's index in bots; it is also its index in nets, because bots come first.
      compareTraffic(s, c, nets[&bot - &bots[0]].get(), report);
      const Player* me = s.world().find(c.name());
      auto record = s.clients().find(c.name());
      // Reports 0 when the server holds no record of this bot.
      const uint32_t ignored = record == s.clients().end() ? 0 : record->second.ignoredSteps;
      std::printf("  %-8s at (%d, %d), %u respawns, %u chat lines said, %u DataNets sent, %u taken, "
                  "%u steps over the limit\n",
                  c.name().c_str(), me ? me->x : -1, me ? me->y : -1, me ? me->spawns : 0,
                  bot->chatsSent(), c.figures().sent, c.figures().received, ignored);
    }
    for (const std::string& name : rogueNames) {
      auto found = s.clients().find(name);
      if (found == s.clients().end() || !found->second.dropped)
        report.fail("the rogue client %s was not dropped", name.c_str());
      else
        std::printf("  %-8s dropped: %s\n", name.c_str(), found->second.why.c_str());
      if (s.world().find(name)) report.fail("the rogue client %s is still in the world", name.c_str());
    }

    // The server's NetTCP against the sum of the clients': every user DataNet
    // a bot's NetTCP wrote was read by the server's, and everything read was
    // taken by the game or dropped by NetTCP. Only the rogues may lose any (the
    // bots' own checks above find a gap in theirs): the game ends their
    // connections, so what they wrote after that may never be read.
    // A rogue's last DataNets may still be on their way: wait for them.
    Halvex::NetStats in{};
    int64_t botsWrote = 0, roguesWrote = 0;
    for (size_t i = 0; i < nets.size(); ++i)
      (i < bots.size() ? botsWrote : roguesWrote) += nets[i]->getStats(Halvex::NR_CLIENT).outUser;
    uint64_t taken = 0;
    // Drains what the server still holds, repeating until the counts settle or 3 s pass.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (;;) {
      taken = s.drain();
      in = serverNet->getStats(Halvex::NR_SERVER);
      // Counts are settled when the server has read at least everything the bots wrote, and every
      // DataNet it read was either taken or dropped.
      const bool settled = in.inUser >= botsWrote && taken + in.dropped == static_cast<uint64_t>(in.inUser);
      if (settled || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Drops may only come from rogue traffic, and reads must cover all bot writes while never
    // exceeding what everyone wrote.
    if (in.dropped > roguesWrote || in.inUser < botsWrote || in.inUser > botsWrote + roguesWrote ||
        taken + in.dropped != static_cast<uint64_t>(in.inUser))
      report.fail("bots wrote %lld user DataNets and rogues %lld, the server's NetTCP read %d (%d "
                  "dropped), the game took %llu",
                  static_cast<long long>(botsWrote), static_cast<long long>(roguesWrote), in.inUser,
                  in.dropped, static_cast<unsigned long long>(taken));
    uint64_t sentByGame = 0;
    for (const auto& [name, c] : s.clients()) sentByGame += c.sent;
    if (static_cast<uint64_t>(in.outUser) != sentByGame)
      report.fail("the game sent %llu DataNets, the server's NetTCP wrote %d",
                  static_cast<unsigned long long>(sentByGame), in.outUser);
    std::printf("  server: %zu players, %u chat lines (hash %08x), %d DataNets in, %d out, "
                "%d dropped\n",
                s.world().players().size(), s.chat().count, s.chat().hash, in.inUser, in.outUser,
                in.dropped);
    // Every bot greets as it arrives, so the chat log cannot be shorter.
    if (s.chat().count < bots.size())
      report.fail("%u chat lines from %zu bots", s.chat().count, bots.size());
  }

  nets.clear();  // clients first, then the server
  serverNet->close();
  // A failed login returns 1 without printing a report.
  if (!started) return 1;
  std::printf(report.problems == 0 ? "all agree\n" : "%d mismatches\n", report.problems);
  return report.problems == 0 ? 0 : 1;
}

}  // namespace Quillmoor

namespace Quillmoor {

namespace {
// Set only from the signal handlers and polled by the main loop.
std::atomic<bool> gInterrupted{false};
}

int runDedicatedServer(const Level& level, uint16_t port, double seconds) {
  Halvex::NetTCP* net = Halvex::Main::Instance()->getNetTCP();
  // A null host serves on every interface.
  const int bound = net->startServer(nullptr, port);
  if (bound <= 0) {
    std::printf("quillmoor: the server cannot start on port %u (%d)\n", port, bound);
    return 1;
  }
  std::printf("quillmoor: serving on port %d\n", bound);
  std::fflush(stdout);
  // Captureless lambdas convert to the plain function pointers std::signal takes.
  std::signal(SIGINT, [](int) { gInterrupted = true; });
  std::signal(SIGTERM, [](int) { gInterrupted = true; });
  ServerThread server(net, &level);
  server.server().setLogChat(true);
  server.start();
  const auto start = Clock::now();
  // A non-positive seconds runs until a signal arrives. Polling every 50 ms means it reacts within
  // about that long.
  while (!gInterrupted &&
         (seconds <= 0 || std::chrono::duration<double>(Clock::now() - start).count() < seconds))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Ends without the last state; clients get no final message.
  server.stop();
  net->close();
  return 0;
}

}  // namespace Quillmoor
