#pragma once
// Helpers of the container tests: scratch containers, file images and their
// header checksum, blocks made from byte vectors.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_cdc_v1.h"
#include "archive/cdc_settings.h"
#include "core/memory.h"
#include "platform/file_io.h"
#include "support/log_capture.h"

namespace Halvex::cdctest {

using Bytes = std::vector<uint8_t>;

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline uint32_t u32At(const std::string& image, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, image.data() + offset, 4);
  return value;
}

inline void putU32(std::string& image, size_t offset, uint32_t value) {
  std::memcpy(&image[offset], &value, 4);
}

// File offsets of header fields and of record `i`'s fields.
constexpr size_t kChecksumAt = 8 + 112;
constexpr size_t kBlockCountAt = 8 + 116;
constexpr size_t kKeyAt = 8 + 120;
inline size_t recordAt(size_t i) {
  return 264 + 128 * i;
}
constexpr size_t kModeField = 80, kLengthField = 84, kStoredField = 88, kOffsetField = 92,
                 kSumField = 96;

// The header checksum of an open container's image, hashing `version` as the
// version record, written into the image.
inline void reseal(std::string& image, const char* version = "CDCv1.1") {
  putU32(image, kChecksumAt, 0);
  const uint32_t blocks = u32At(image, kBlockCountAt);
  XXH32_state_t state;
  XXH32_reset(&state, kCDCChecksumSeed);
  XXH32_update(&state, version, 8);
  XXH32_update(&state, image.data() + 8, 256 + 128 * size_t{blocks});
  putU32(image, kChecksumAt, XXH32_digest(&state));
}

// Somewhat compressible bytes, different for every seed.
inline Bytes sampleData(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  static const char* words[] = {"block ", "archive ", "kit ", "sprite ",
                                "tile ",  "halvex ",  "data "};
  Bytes data;
  while (data.size() < size) {
    const char* w = words[random() % 7];
    data.insert(data.end(), w, w + std::strlen(w));
    if (random() % 5 == 0) data.push_back(static_cast<uint8_t>(random()));
  }
  data.resize(size);
  return data;
}

// "stem" followed by the number, e.g. block name "asset3".
inline std::string indexed(const char* stem, int index) {
  std::string text(stem);
  text += std::to_string(index);
  return text;
}

inline CDCBlock makeBlock(const char* name, const char* kind, uint32_t mode, const Bytes& data) {
  CDCBlock b;
  std::memcpy(b.name, name, std::min(std::strlen(name), sizeof b.name - 1));
  std::memcpy(b.kind, kind, std::min(std::strlen(kind), sizeof b.kind - 1));
  b.mode = mode;
  b.data = const_cast<uint8_t*>(data.data());
  b.length = static_cast<uint32_t>(data.size());
  return b;
}

// Loads (name, kind); the bytes, or empty with `code` set on failure.
inline Bytes loadBytes(ArchiveCDC& cdc, const char* name, const char* kind, int* code = nullptr) {
  CDCBlock b = makeBlock(name, kind, 0, {});
  const int result = cdc.load(b);
  if (code) *code = result;
  if (result != 0) return {};
  Bytes out(b.data, b.data + b.length);
  memFree(b.data);
  return out;
}

struct ContainerDeleter {
  void operator()(ArchiveCDCv1* c) const { delete c; }
};
using ContainerPtr = std::unique_ptr<ArchiveCDCv1, ContainerDeleter>;

// A container written to a new scratch file.
struct ScratchContainer {
  std::string path;
  ContainerPtr cdc;

  explicit ScratchContainer(uint32_t blocks = 64) : path(testing::scratchPath("cdc") + ".cdc") {
    const int fd = platform::createFileExclusive(path, nullptr);
    cdc.reset(new ArchiveCDCv1(blocks));
    cdc->writeHeader(fd);
  }
  ~ScratchContainer() {
    cdc.reset();
    std::remove(path.c_str());
  }

  // A second container reading the same file; null with `code` set on failure.
  ContainerPtr reopen(const uint8_t* key = nullptr, uint32_t keyLength = 0,
                      int* code = nullptr) const {
    return open(path, key, keyLength, code);
  }

  static ContainerPtr open(const std::string& file, const uint8_t* key = nullptr,
                           uint32_t keyLength = 0, int* code = nullptr) {
    const int fd = platform::openFile(file, true, nullptr);
    ContainerPtr other(new ArchiveCDCv1(0));
    const int result = other->readHeader(fd, key, keyLength);
    if (code) *code = result;
    if (result != 0) {
      platform::closeFile(fd);
      return nullptr;
    }
    return other;
  }
};

}  // namespace Halvex::cdctest
