#pragma once
// DataNets: the framed, hashed messages NetTCP exchanges. On the wire a DataNet is
// a 16-byte little-endian header (Msg, Aux, Size, Hash) followed by Size payload
// bytes, the whole frame XOR-ed with one fixed byte. Hash is xxHash32, seeded with
// Aux, over the header (with Hash zero) and the payload.
#include <cstdint>

namespace Halvex {

// Longest client name (without its terminating zero).
constexpr uint32_t kDataNetNameMax = 15;

struct DataNet {
  int32_t msg = 0;        // message code: DN_SYSTEM and DN_USER mark its kind
  int32_t aux = 0;        // user DataNets: overwritten with the sender's sequence value
  uint32_t size = 0;      // payload bytes
  uint32_t hash = 0;      // filled in when sent
  void* data = nullptr;   // Size bytes, or null when Size is 0
};

// Message kinds (bits of Msg).
enum DataNetKind : int32_t {
  DN_SYSTEM = 0x80,  // handled by NetTCP itself
  DN_USER = 0x40,    // the application's; carries a per-connection sequence in Aux
};

// System messages.
enum DataNetSystemMsg : int32_t {
  DN_LOGIN = 129,       // client -> server: the client's name (with its zero)
  DN_WELCOME = 130,     // server -> client: two sequence seeds and the server features
  DN_REFUSED = 131,     // server -> client: login refused, the reason as text
  DN_CLIENT_LEFT = 133, // server -> every remaining client: a client's name (with its zero)
  DN_LOGGED_OUT = 134,  // server -> one client: that client is logged out
};

constexpr uint32_t kDataNetHeaderBytes = 16;
// Largest frame, header included.
constexpr uint32_t kDataNetMaxFrameBytes = 4194304;
constexpr uint32_t kDataNetMaxPayload = kDataNetMaxFrameBytes - kDataNetHeaderBytes;
// The byte every frame is XOR-ed with; both ends must agree on it.
constexpr uint8_t kDataNetXorKey = 0xA7;
// Payload of DN_WELCOME: client-to-server seed, server-to-client seed, features.
constexpr uint32_t kDataNetWelcomeBytes = 12;

// The two roles of NetTCP.
enum NetRole : int {
  NR_ANY = -1,  // (polling) either role
  NR_CLIENT = 0,
  NR_SERVER = 1,
};

// A DataNet taken from the reception queue. `dataNet.data` points into `block`,
// which NetTCP::releaseDataNet frees.
struct ReceivedDataNet {
  DataNet dataNet;
  int role = NR_CLIENT;              // the role that received it
  char from[kDataNetNameMax + 1] = {};  // server role: the sending client's name
  // The connection it came from, never reused within the process: tells a
  // client's new connection from an earlier one under the same name.
  uint64_t connection = 0;
  void* block = nullptr;
};

// Little-endian field access, independent of the host's byte order.
inline void putLE32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t getLE32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Writes the header of `dn` (its Hash as given) into 16 bytes.
inline void encodeDataNetHeader(const DataNet& dn, uint8_t* header) {
  putLE32(header, static_cast<uint32_t>(dn.msg));
  putLE32(header + 4, static_cast<uint32_t>(dn.aux));
  putLE32(header + 8, dn.size);
  putLE32(header + 12, dn.hash);
}

// Reads Msg, Aux, Size and Hash from 16 header bytes (payload left untouched).
inline void decodeDataNetHeader(const uint8_t* header, DataNet& dn) {
  dn.msg = static_cast<int32_t>(getLE32(header));
  dn.aux = static_cast<int32_t>(getLE32(header + 4));
  dn.size = getLE32(header + 8);
  dn.hash = getLE32(header + 12);
}

}  // namespace Halvex
