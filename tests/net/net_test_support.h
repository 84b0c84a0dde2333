#pragma once
// Helpers for the network tests: DataNet frames built independently of NetTCP
// (the published xxHash32 and a plain XOR loop), a raw peer on the kit's socket
// layer that speaks the wire format by hand, and bounded waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "net/datanet.h"
#include "net/tcp_socket.h"

namespace Halvex::testing {

// The wire key documented for DataNet frames.
constexpr uint8_t kWireKey = 0xA7;

// Header fields of a frame read back from the wire.
struct WireFrame {
  int32_t msg = 0;
  int32_t aux = 0;
  uint32_t size = 0;
  uint32_t hash = 0;
  std::vector<uint8_t> payload;
};

// xxHash32 (seeded with Aux) over the header with Hash zero and the payload.
uint32_t frameHash(int32_t msg, int32_t aux, const void* payload, uint32_t size);

// The exact bytes of a frame on the wire. `hash` replaces the correct hash and
// `sizeField` the Size written in the header, to build broken frames.
std::vector<uint8_t> wireBytes(int32_t msg, int32_t aux, const void* payload, uint32_t size,
                               std::optional<uint32_t> hash = std::nullopt,
                               std::optional<uint32_t> sizeField = std::nullopt);

// Success when every line occurs in `text`, each after the one before.
::testing::AssertionResult inOrder(const std::string& text, std::initializer_list<std::string> lines);

// How often `what` occurs in `text`.
int occurrences(const std::string& text, const std::string& what);

// Waits until `done` holds or timeoutMs pass; the result of the last check.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// A WELL512 sequence on a state of our own, drawn with the kit's Tool.
class WellStream {
 public:
  explicit WellStream(uint32_t seed);
  int32_t next();

 private:
  uint32_t state_[16] = {};
  uint32_t index_ = 0;
};

// One TCP connection driven by hand: whole buffers out, whole frames in.
class RawPeer {
 public:
  RawPeer() = default;
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connect(uint16_t port);
  // Takes a connection accepted by a listener of the test.
  void adopt(TcpSocket* socket);
  bool sendBytes(const std::vector<uint8_t>& bytes);
  // Reads one frame (XOR undone) within timeoutMs; false on timeout or close.
  bool readFrame(WireFrame& frame, int timeoutMs);
  // Reads exactly `count` raw wire bytes within timeoutMs.
  bool readRaw(std::vector<uint8_t>& bytes, uint64_t count, int timeoutMs);
  // True when the peer closed the connection within timeoutMs.
  bool waitClosed(int timeoutMs);
  // Logs in as `name` and reads the welcome; false when it is not a welcome.
  bool login(const std::string& name, int timeoutMs = 3000);
  // Sends a user DataNet with the next Aux of the agreed sequence.
  bool sendUser(int32_t msg, const std::vector<uint8_t>& payload);
  // The next Aux this peer would use for a user DataNet (advances the sequence).
  int32_t nextAux();
  // The value nextAux would give, without taking it.
  int32_t peekAux() const;
  void close();

  uint32_t upSeed = 0;
  uint32_t downSeed = 0;
  uint32_t features = 0;

 private:
  TcpSocket* socket_ = nullptr;
  std::optional<WellStream> up_;
};

}  // namespace Halvex::testing
