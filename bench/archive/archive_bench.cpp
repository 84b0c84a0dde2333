// CDC containers against the same work done directly: storing and loading
// 1 MiB blocks in each mode, beside plain writes and reads of the same bytes,
// zlib's compress2/uncompress at level 2 and OpenSSL's AES-256-ECB. After the
// runs it prints each container figure as a ratio of its direct counterpart,
// and of the direct work plus the block checksum the format requires.
//
// Every figure times only the work itself (manual timing): files are reset
// outside the measured region. The time is the thread's processor time (user
// and kernel, so the system calls count), which a busy machine disturbs far
// less than the wall clock.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_cdc_v1.h"
#include "archive/cdc_cipher.h"
#include "archive/cdc_settings.h"
#include "core/memory.h"
#include "platform/file_io.h"
#include "thread_clock.h"

namespace {

using namespace Halvex;

constexpr uint32_t kBlockBytes = 1u << 20;
constexpr int kBlocksPerFile = 48;  // stores per file before it is started afresh
const char* const kModeNames[] = {"", "raw", "compressed", "encrypted"};

// Text-like bytes that compress to about a third, as game data often does.
const std::vector<uint8_t>& blockData() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 random(11);
    const char* words[] = {"sprite ", "tile ", "layer ", "frame ", "sound ", "map ", "0x7f3a "};
    std::vector<uint8_t> bytes;
    while (bytes.size() < kBlockBytes) {
      const char* w = words[random() % 7];
      bytes.insert(bytes.end(), w, w + std::strlen(w));
      if (random() % 3 == 0) bytes.push_back(static_cast<uint8_t>(random()));
    }
    bytes.resize(kBlockBytes);
    return bytes;
  }();
  return data;
}

std::string scratchFile(const char* stem) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/halvex_bench_" + stem + ".cdc";
}

double seconds(double from) {
  return threadSeconds() - from;
}

// --- The direct work ----------------------------------------------------------

bool aesEcb(bool encrypt, const uint8_t* key, const uint8_t* in, uint8_t* out, int length) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0, tail = 0;
  const bool ok =
      EVP_CipherInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt) == 1 &&
      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
      EVP_CipherUpdate(context, out, &written, in, length) == 1 &&
      EVP_CipherFinal_ex(context, out + written, &tail) == 1;
  EVP_CIPHER_CTX_free(context);
  return ok;
}

// The bytes a mode stores, made the direct way, into `out`; returns their size.
uint64_t encodeDirect(uint32_t mode, const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  if (mode == CDC_RAW) return data.size();
  if (mode == CDC_COMPRESSED) {
    uLongf size = out.size();
    compress2(out.data(), &size, data.data(), data.size(), 2);
    return size;
  }
  aesEcb(true, cdcEntryKey(), data.data(), out.data(), static_cast<int>(data.size()));
  return data.size();
}

void StoreDirect(benchmark::State& state, uint32_t mode, bool withChecksum) {
  const auto& data = blockData();
  std::vector<uint8_t> encoded(compressBound(kBlockBytes));
  const std::string path = scratchFile("direct_store");
  int fd = -1, written = kBlocksPerFile;
  for (auto _ : state) {
    if (written == kBlocksPerFile) {
      platform::closeFile(fd);
      std::remove(path.c_str());
      fd = platform::createFileExclusive(path, nullptr);
      written = 0;
    }
    const double start = threadSeconds();
    if (withChecksum) benchmark::DoNotOptimize(XXH32(data.data(), data.size(), kCDCChecksumSeed));
    const uint64_t size = encodeDirect(mode, data, encoded);
    const uint8_t* bytes = mode == CDC_RAW ? data.data() : encoded.data();
    platform::seekFileEnd(fd);
    platform::writeFile(fd, bytes, size);
    state.SetIterationTime(seconds(start));
    ++written;
  }
  platform::closeFile(fd);
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * int64_t{kBlockBytes});
}

// `freshBuffer`: the data lands in a new kit-allocator block every time, as
// a container's load must hand the caller a buffer of its own.
void LoadDirect(benchmark::State& state, uint32_t mode, bool withChecksum, bool freshBuffer) {
  const auto& data = blockData();
  std::vector<uint8_t> encoded(compressBound(kBlockBytes)), stored(encoded.size()),
      decoded(kBlockBytes);
  const uint64_t size = encodeDirect(mode, data, encoded);
  const std::string path = scratchFile("direct_load");
  std::remove(path.c_str());
  const int fd = platform::createFileExclusive(path, nullptr);
  platform::writeFile(fd, encoded.data(), size);
  for (auto _ : state) {
    const double start = threadSeconds();
    uint8_t* output =
        freshBuffer ? static_cast<uint8_t*>(memAlloc(kBlockBytes, MC_OBJECT)) : decoded.data();
    platform::seekFile(fd, 0);
    uint8_t* target = mode == CDC_RAW ? output : stored.data();
    platform::readFile(fd, target, size);
    if (mode == CDC_COMPRESSED) {
      uLongf length = kBlockBytes;
      uncompress(output, &length, stored.data(), size);
    } else if (mode == CDC_ENCRYPTED) {
      aesEcb(false, cdcEntryKey(), stored.data(), output, static_cast<int>(size));
    }
    if (withChecksum) benchmark::DoNotOptimize(XXH32(output, kBlockBytes, kCDCChecksumSeed));
    if (freshBuffer) memFree(output);
    state.SetIterationTime(seconds(start));
  }
  platform::closeFile(fd);
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * int64_t{kBlockBytes});
}

// --- The container -------------------------------------------------------------

struct Container {
  ArchiveCDCv1* cdc = nullptr;
  std::string path;
  explicit Container(const char* stem) : path(scratchFile(stem)) { reset(); }
  ~Container() {
    delete cdc;
    std::remove(path.c_str());
  }
  void reset() {
    delete cdc;
    std::remove(path.c_str());
    cdc = new ArchiveCDCv1(64);
    cdc->writeHeader(platform::createFileExclusive(path, nullptr));
  }
};

CDCBlock blockFor(uint32_t mode, int index) {
  CDCBlock block;
  block.mode = mode;
  block.data = const_cast<uint8_t*>(blockData().data());
  block.length = kBlockBytes;
  std::snprintf(block.name, sizeof block.name, "block%d", index);
  std::strcpy(block.kind, "bench");
  return block;
}

void StoreContainer(benchmark::State& state, uint32_t mode) {
  Container box("container_store");
  int stored = 0;
  for (auto _ : state) {
    if (stored == kBlocksPerFile) {
      box.reset();
      stored = 0;
    }
    CDCBlock block = blockFor(mode, stored);
    const double start = threadSeconds();
    const int result = box.cdc->store(block);
    state.SetIterationTime(seconds(start));
    if (result != 0) state.SkipWithError("store failed");
    ++stored;
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kBlockBytes});
}

void LoadContainer(benchmark::State& state, uint32_t mode) {
  Container box("container_load");
  CDCBlock block = blockFor(mode, 0);
  box.cdc->store(block);
  for (auto _ : state) {
    CDCBlock wanted = blockFor(mode, 0);
    const double start = threadSeconds();
    const int result = box.cdc->load(wanted);
    memFree(wanted.data);
    state.SetIterationTime(seconds(start));
    if (result != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kBlockBytes});
}

// --- Ratios --------------------------------------------------------------------

// Collects the mean time per iteration of every run for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void printRatios() const {
    std::printf(
        "\nContainer time / direct time, 1 MiB blocks (goal: at most 1.10). Columns: the direct\n"
        "work; plus the block checksum; plus (loads) a fresh kit buffer for the data; the\n"
        "container; and its ratio to each of the three.\n");
    std::printf("%-11s %-5s %9s %9s %9s %9s   %s\n", "mode", "op", "direct", "+cs", "+fresh",
                "container", "ratios");
    for (int mode = 1; mode <= 3; ++mode) {
      for (const char* op : {"store", "load"}) {
        const std::string m = kModeNames[mode];
        const double direct = time(std::string(op) + "_direct/" + m);
        const double checked = time(std::string(op) + "_direct_checksum/" + m);
        double fresh = time(std::string(op) + "_direct_checksum_fresh/" + m);
        const double container = time(std::string(op) + "_container/" + m);
        if (direct <= 0 || checked <= 0 || container <= 0) continue;
        if (fresh <= 0) fresh = checked;  // stores need no buffer of the caller's
        std::printf("%-11s %-5s %7.0fus %7.0fus %7.0fus %7.0fus   %4.2f %4.2f %4.2f\n", m.c_str(),
                    op, direct, checked, fresh, container, container / direct, container / checked,
                    container / fresh);
      }
    }
  }

 private:
  double time(const std::string& prefix) const {
    for (const auto& [name, t] : times_) {
      if (name.rfind(prefix, 0) == 0) return t;
    }
    return 0;
  }
  std::map<std::string, double> times_;
};

void registerAll() {
  for (uint32_t mode = 1; mode <= 3; ++mode) {
    const std::string m = kModeNames[mode];
    auto add = [&](const std::string& name, auto&& run) {
      benchmark::RegisterBenchmark((name + "/" + m).c_str(), run)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    };
    add("store_direct", [mode](benchmark::State& s) { StoreDirect(s, mode, false); });
    add("store_direct_checksum", [mode](benchmark::State& s) { StoreDirect(s, mode, true); });
    add("store_container", [mode](benchmark::State& s) { StoreContainer(s, mode); });
    add("load_direct", [mode](benchmark::State& s) { LoadDirect(s, mode, false, false); });
    add("load_direct_checksum", [mode](benchmark::State& s) { LoadDirect(s, mode, true, false); });
    add("load_direct_checksum_fresh",
        [mode](benchmark::State& s) { LoadDirect(s, mode, true, true); });
    add("load_container", [mode](benchmark::State& s) { LoadContainer(s, mode); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  cdc::installCryptoMemoryFunctions();  // before the direct runs use OpenSSL too
  registerAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
