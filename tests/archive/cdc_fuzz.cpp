// libFuzzer target over container files: opening and every block operation on
// arbitrary bytes. Built and run by scripts/fuzz_archive.sh.
//
// Input: one control byte, then a container file image.
//   bit 0: seal the header checksum first, so the input reaches the block
//          operations instead of stopping at the checksum;
//   bit 1: clamp the block count to what the image holds (with bit 0);
//   bit 2: make it a secure container under kFuzzKey (table encrypted, key
//          field zeroed) and open it with that key.
// Every block is then listed, found and loaded; a compacted copy goes to
// /dev/null, and a small block is stored, removed and restored.
#include <sys/mman.h>
#include <unistd.h>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "archive/archive_cdc_v1.h"
#include "archive/cdc_cipher.h"
#include "archive/cdc_settings.h"
#include "core/memory.h"
#include "platform/file_io.h"

namespace Halvex::cdcfuzz {

constexpr uint8_t kFuzzKey[8] = {'f', 'u', 'z', 'z', '-', 'k', 'e', 'y'};
constexpr uint32_t kMaxListed = 512;

void prepareImage(uint8_t control, std::string& image) {
  if (!(control & 1) || image.size() < 264) return;
  uint32_t blocks = 0;
  std::memcpy(&blocks, &image[8 + 116], 4);
  if (control & 2) {
    const uint64_t fits = (image.size() - 264) / 128;
    if (blocks > fits) blocks = static_cast<uint32_t>(fits);
    std::memcpy(&image[8 + 116], &blocks, 4);
  }
  if (264 + uint64_t{128} * blocks > image.size()) return;
  const bool secure = control & 4;
  if (secure) {
    std::memcpy(&image[8], "SecureCDC ", 11);
    std::memset(&image[8 + 120], 0, 32);
    std::memcpy(&image[8 + 120], kFuzzKey, sizeof kFuzzKey);
  }
  std::memset(&image[8 + 112], 0, 4);
  XXH32_state_t state;
  XXH32_reset(&state, kCDCChecksumSeed);
  XXH32_update(&state, "CDCv1.1", 8);
  XXH32_update(&state, image.data() + 8, 256 + size_t{128} * blocks);
  const uint32_t checksum = XXH32_digest(&state);
  std::memcpy(&image[8 + 112], &checksum, 4);
  if (secure) {
    uint8_t key[32] = {};
    std::memcpy(key, kFuzzKey, sizeof kFuzzKey);
    uint8_t* table = reinterpret_cast<uint8_t*>(&image[264]);
    cdc::aesEncrypt(key, table, table, size_t{128} * blocks);
    std::memset(&image[8 + 120], 0, 32);
  }
}

// Runs the operations over one input. Never fails by itself: what matters is
// that nothing crashes, overflows or allocates without bound.
void exerciseContainer(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
  prepareImage(data[0], image);

  const int fd = memfd_create("cdc-fuzz", 0);
  if (fd < 0) return;
  if (platform::writeFile(fd, image.data(), image.size()) != image.size()) {
    close(fd);
    return;
  }
  ArchiveCDCv1 container(0);
  if (container.readHeader(fd, kFuzzKey, sizeof kFuzzKey) != 0) {
    close(fd);
    return;
  }
  const uint32_t listed =
      container.getMaxBlocks() < kMaxListed ? container.getMaxBlocks() : kMaxListed;
  for (uint32_t i = 0; i < listed; ++i) {
    CDCBlock block;
    if (container.getBlock(i, block) != 0) continue;
    container.find(block);
    if (container.load(block) == 0) memFree(block.data);
  }
  container.getUsedBlocks();
  container.getFragmentation();
  const int sink = platform::openFile("/dev/null", true, nullptr);
  if (sink >= 0 && container.defragment(sink, 0) == -1) platform::closeFile(sink);

  CDCBlock first;
  if (container.getBlock(0, first) == 0) {
    uint8_t bytes[40] = {1, 2, 3};
    first.data = bytes;
    first.length = sizeof bytes;
    first.mode = 1 + data[0] % 3;
    container.store(first);
    container.remove(first);
    container.restore(0, first);
  }
}

}  // namespace Halvex::cdcfuzz

namespace {
// With HALVEX_FUZZ_SEED=path, writes one valid container (three blocks, one per
// mode) there as a starting input.
void writeSeed(const char* path) {
  using namespace Halvex;
  const int fd = memfd_create("cdc-seed", 0);
  ArchiveCDCv1 container(64);
  container.writeHeader(fd);
  const char* names[] = {"raw", "packed", "locked"};
  for (uint32_t mode = 1; mode <= 3; ++mode) {
    uint8_t bytes[300];
    for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i % 7 + mode);
    CDCBlock block;
    std::strcpy(block.name, names[mode - 1]);
    std::strcpy(block.kind, "seed");
    block.mode = mode;
    block.data = bytes;
    block.length = sizeof bytes;
    container.store(block);
  }
  const int64_t size = platform::fileSize(fd);
  std::string image(static_cast<size_t>(size), '\0');
  platform::seekFile(fd, 0);
  platform::readFile(fd, image.data(), image.size());
  std::ofstream out(path, std::ios::binary);
  out.put('\x03');  // sealed and clamped
  out << image;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("HALVEX_FUZZ_SEED")) writeSeed(seed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Halvex::cdcfuzz::exerciseContainer(data, size);
  return 0;
}
