/*
 * Builds and reads frames in the layout the tests expect from NetTCP: a 16-byte header of Msg,
 * Aux, size and hash, each as 32 bits little-endian, then the payload, with every byte XORed with
 * kWireKey. RawPeer acts as a hand-written endpoint over the tcp* socket calls. After login it
 * holds the welcome's seeds, and nextAux then draws each Aux from a WellStream built on the up
 * seed. waitFor, occurrences and inOrder poll a condition or search captured log text.
 */
#include "net_test_support.h"

#include <xxhash.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/main.h"
#include "tool/tool.h"

namespace Halvex::testing {

namespace {
void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
}  // namespace

// Hashes the plain header with its hash field left at zero, plus the payload, using XXH32 seeded
// with Aux. The same payload under a different Aux therefore gets a different hash.
uint32_t frameHash(int32_t msg, int32_t aux, const void* payload, uint32_t size) {
  std::vector<uint8_t> bytes(16 + size, 0);
  put32(bytes, 0, static_cast<uint32_t>(msg));
  put32(bytes, 4, static_cast<uint32_t>(aux));
  put32(bytes, 8, size);
  if (size) std::memcpy(bytes.data() + 16, payload, size);
  return XXH32(bytes.data(), bytes.size(), static_cast<uint32_t>(aux));
}

// Left empty, hash and sizeField are computed from the arguments. Setting them builds a frame with
// a wrong hash or size field, while the payload still holds exactly size bytes.
std::vector<uint8_t> wireBytes(int32_t msg, int32_t aux, const void* payload, uint32_t size,
                               std::optional<uint32_t> hash, std::optional<uint32_t> sizeField) {
  std::vector<uint8_t> bytes(16 + size, 0);
  put32(bytes, 0, static_cast<uint32_t>(msg));
  put32(bytes, 4, static_cast<uint32_t>(aux));
  put32(bytes, 8, sizeField.value_or(size));
  put32(bytes, 12, hash.value_or(frameHash(msg, aux, payload, size)));
  if (size) std::memcpy(bytes.data() + 16, payload, size);
  // The XOR comes after the hash, so the hash covers the plain bytes.
  for (uint8_t& b : bytes) b ^= kWireKey;
  return bytes;
}

::testing::AssertionResult inOrder(const std::string& text, std::initializer_list<std::string> lines) {
  std::size_t from = 0;
  for (const std::string& line : lines) {
    const std::size_t at = text.find(line, from);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\"\nin:\n" << text;
    }
    // The search resumes after the end of each match, so the lines must appear in the given order
    // without overlapping. A line listed twice needs two occurrences.
    from = at + line.size();
  }
  return ::testing::AssertionSuccess();
}

int occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  // Restarting one character after a match counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // The condition is tested once more at the deadline, so one that became true during the last
    // sleep still succeeds.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

WellStream::WellStream(uint32_t seed) { Main::Instance()->getTool()->seedWELL(seed, state_); }

int32_t WellStream::next() {
  return static_cast<int32_t>(Main::Instance()->getTool()->randWELL(&index_, state_));
}

RawPeer::~RawPeer() { close(); }

bool RawPeer::connect(uint16_t port) {
  close();
  socket_ = tcpConnect("127.0.0.1", port, 2000);
  return socket_ != nullptr;
}

void RawPeer::adopt(TcpSocket* socket) {
  close();
  socket_ = socket;
}

bool RawPeer::sendBytes(const std::vector<uint8_t>& bytes) {
  return tcpSend(socket_, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
}

// Each receive waits at most the time left before the shared deadline. On failure, bytes may hold
// part of the data.
bool RawPeer::readRaw(std::vector<uint8_t>& bytes, uint64_t count, int timeoutMs) {
  bytes.assign(count, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint64_t have = 0;
  while (have < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    const int64_t n = tcpReceive(socket_, bytes.data() + have, count - have, static_cast<int>(left));
    // A timed-out receive loops back so the remaining time is checked, ending in false once it
    // runs out.
    if (n == TCP_TIMEOUT) continue;
    if (n <= 0) return false;
    have += static_cast<uint64_t>(n);
  }
  return true;
}

bool RawPeer::readFrame(WireFrame& frame, int timeoutMs) {
  std::vector<uint8_t> header;
  if (!readRaw(header, 16, timeoutMs)) return false;
  for (uint8_t& b : header) b ^= kWireKey;
  frame.msg = static_cast<int32_t>(get32(&header[0]));
  frame.aux = static_cast<int32_t>(get32(&header[4]));
  frame.size = get32(&header[8]);
  frame.hash = get32(&header[12]);
  // Sizes above the payload limit are refused before any allocation is sized by them.
  if (frame.size > kDataNetMaxPayload) return false;
  if (!readRaw(frame.payload, frame.size, timeoutMs)) return false;
  for (uint8_t& b : frame.payload) b ^= kWireKey;
  return true;
}

bool RawPeer::waitClosed(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t scratch[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    // Data received here is discarded. Only a result of 0 or -1 counts as closed, and any other
    // result keeps waiting.
    const int64_t n = tcpReceive(socket_, scratch, sizeof(scratch), 20);
    if (n == 0 || n == -1) return true;
  }
  return false;
}

bool RawPeer::login(const std::string& name, int timeoutMs) {
  // The name is sent with its terminating zero, so "wire" becomes a 5-byte payload.
  const auto bytes = wireBytes(DN_LOGIN, 0, name.c_str(), static_cast<uint32_t>(name.size() + 1));
  if (!sendBytes(bytes)) return false;
  WireFrame welcome;
  if (!readFrame(welcome, timeoutMs) || welcome.msg != DN_WELCOME || welcome.payload.size() != 12) {
    return false;
  }
  upSeed = get32(&welcome.payload[0]);
  downSeed = get32(&welcome.payload[4]);
  features = get32(&welcome.payload[8]);
  // Only the up seed gets a stream. Until login succeeds, nextAux and peekAux return 0.
  up_.emplace(upSeed);
  return true;
}

int32_t RawPeer::nextAux() { return up_ ? up_->next() : 0; }

int32_t RawPeer::peekAux() const {
  if (!up_) return 0;
  // Advancing a copy reads the next Aux without consuming it.
  WellStream copy = *up_;
  return copy.next();
}

bool RawPeer::sendUser(int32_t msg, const std::vector<uint8_t>& payload) {
  const int32_t aux = nextAux();
  return sendBytes(wireBytes(msg, aux, payload.data(), static_cast<uint32_t>(payload.size())));
}

// connect and adopt call this first, so any socket held before is closed and not leaked.
void RawPeer::close() {
  tcpClose(socket_);
  socket_ = nullptr;
}

}  // namespace Halvex::testing
