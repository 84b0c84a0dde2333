#pragma once
// The DataNets quillmoor's clients and server exchange, and their payloads.
// Every payload starts with the sender's message number on that connection
// (0, 1, 2, ...), so either side can tell when one went missing; after it come
// the fields below, all little-endian. Names are 1 to 15 bytes, texts at most
// kChatMax bytes, both as a length byte and the bytes (no terminating zero).
//
// Client -> server
//   QM_HELLO   number                       first message: "put me in the world"
//   QM_INPUT   number, i8 dx, i8 dy         one step, dx and dy each -1, 0 or 1
//   QM_CHAT    number, text                 a chat line
//   QM_SPAWN   number                       back to a spawn point
//   QM_DONE    number, u32 sent             last message: how many came before it
// Server -> client
//   QM_STATE   number, u32 tick, u32 chat count, u32 chat hash, u8 players,
//              then per player: name, i32 x, i32 y, u8 facing, u8 moving,
//              u32 spawns
//   QM_CHAT_LINE number, u32 index, name, text    one line of the chat log
//   QM_FINAL   number, u32 sent, u32 received     last message: how many the
//              server sent to this client before it, and took from it
#include <cstdint>
#include <cstring>
#include <string>

#include "net/datanet.h"

namespace Quillmoor {

enum Message : int32_t {
  QM_HELLO = Halvex::DN_USER | 1,
  QM_INPUT = Halvex::DN_USER | 2,
  QM_CHAT = Halvex::DN_USER | 3,
  QM_SPAWN = Halvex::DN_USER | 4,
  QM_DONE = Halvex::DN_USER | 5,
  QM_STATE = Halvex::DN_USER | 16,
  QM_CHAT_LINE = Halvex::DN_USER | 17,
  QM_FINAL = Halvex::DN_USER | 18,
};

constexpr unsigned kNameMax = Halvex::kDataNetNameMax;
constexpr unsigned kChatMax = 100;
constexpr unsigned kPlayersMax = 255;
// Largest payload: a state with every player at the longest name.
constexpr unsigned kPayloadMax = 17 + kPlayersMax * (1 + kNameMax + 14);

// Directions a player faces; also the rows of the player sheet.
enum Facing : uint8_t { FACE_DOWN = 0, FACE_LEFT = 1, FACE_RIGHT = 2, FACE_UP = 3 };

// Builds a payload into a fixed buffer. A field that no longer fits marks the
// writer failed instead of writing past the end.
class Writer {
 public:
  Writer(uint8_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void u8(uint8_t v) { put(&v, 1); }
  void u32(uint32_t v) {
    uint8_t b[4];
    Halvex::putLE32(b, v);
    put(b, 4);
  }
  void text(const std::string& s, unsigned limit) {
    if (s.size() > limit) {
      failed_ = true;
      return;
    }
    u8(static_cast<uint8_t>(s.size()));
    put(s.data(), static_cast<uint32_t>(s.size()));
  }
  bool ok() const { return !failed_; }
  uint32_t size() const { return size_; }

 private:
  void put(const void* bytes, uint32_t n) {
    if (failed_ || capacity_ - size_ < n) {
      failed_ = true;
      return;
    }
    std::memcpy(buffer_ + size_, bytes, n);
    size_ += n;
  }
  uint8_t* buffer_;
  uint32_t capacity_;
  uint32_t size_ = 0;
  bool failed_ = false;
};

// Reads a payload that came from a peer: every read is checked against the
// bytes that really arrived, and a short or malformed payload marks the reader
// failed (reads then give zeros and empty texts).
class Reader {
 public:
  Reader(const void* data, uint32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint8_t u8() {
    uint8_t v = 0;
    get(&v, 1);
    return v;
  }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint32_t u32() {
    uint8_t b[4] = {};
    get(b, 4);
    return Halvex::getLE32(b);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // A text of at most `limit` bytes; `nonEmpty` refuses an empty one.
  std::string text(unsigned limit, bool nonEmpty) {
    const uint8_t n = u8();
    if (failed_ || n > limit || (nonEmpty && n == 0) || size_ - at_ < n) {
      failed_ = true;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  void fail() { failed_ = true; }
  bool ok() const { return !failed_; }
  // True when every byte was read and nothing failed: a payload with bytes
  // left over is as malformed as a short one.
  bool done() const { return !failed_ && at_ == size_; }

 private:
  void get(void* out, uint32_t n) {
    if (failed_ || size_ - at_ < n) {
      failed_ = true;
      return;
    }
    std::memcpy(out, data_ + at_, n);
    at_ += n;
  }
  const uint8_t* data_;
  uint32_t size_;
  uint32_t at_ = 0;
  bool failed_ = false;
};

}  // namespace Quillmoor
