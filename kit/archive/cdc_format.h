#pragma once
// The on-disk records of a CDC container, laid out byte for byte as in the file
// (the kit runs on little-endian processors only; see the assertion below).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Halvex::cdc {

static_assert(std::endian::native == std::endian::little,
              "CDC records are stored as in memory; a big-endian port must swap fields");

inline constexpr char kVersion[8] = "CDCv1.1";
inline constexpr char kOpenMagic[] = "OpenCDC ";
inline constexpr char kSecureMagic[] = "SecureCDC ";  // compared with its zero: 11 bytes
inline constexpr char kRemovedMarker[4] = {'?', 'S', 'D', '_'};
inline constexpr uint32_t kMinBlocks = 64;
inline constexpr uint32_t kZlibLevel = 2;

struct Header {
  char magic[16];
  char notice[32];
  char created[32];
  char modified[32];
  uint32_t checksum;
  uint32_t blockCount;
  uint8_t key[32];
  uint8_t reserved[104];
};

struct Record {
  char kind[16];
  char name[64];
  uint32_t mode;
  uint32_t length;  // 0: a free record
  uint32_t storedSize;
  uint32_t offset;
  uint32_t checksum;
  uint8_t reserved[28];
};

static_assert(sizeof(Header) == 256 && offsetof(Header, checksum) == 112 &&
              offsetof(Header, blockCount) == 116 && offsetof(Header, key) == 120);
static_assert(sizeof(Record) == 128 && offsetof(Record, mode) == 80 &&
              offsetof(Record, checksum) == 96);

inline constexpr uint64_t kHeaderOffset = sizeof(kVersion);
inline constexpr uint64_t kTableOffset = kHeaderOffset + sizeof(Header);

// File offset where the data area of a container with `blocks` records starts.
constexpr uint64_t dataStart(uint64_t blocks) {
  return kTableOffset + sizeof(Record) * blocks;
}

inline bool isRemoved(const Record& r) {
  return std::memcmp(r.kind, kRemovedMarker, 4) == 0;
}
inline bool isFree(const Record& r) {
  return r.length == 0;
}

}  // namespace Halvex::cdc
