// bench_allocator: the kit allocator against glibc malloc, jemalloc, tcmalloc and
// mimalloc on four workloads, then each allocator's time as a ratio to glibc.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gperftools/tcmalloc.h>
#include <mimalloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"

namespace {

// ---- The allocators under test -------------------------------------------------

struct KitHeap {
  static void* alloc(size_t n) { return Halvex::memAlloc(n, Halvex::MC_OBJECT); }
  static void release(void* p) { Halvex::memFree(p); }
  static void* grow(void* p, size_t n) { return Halvex::memRealloc(p, n, Halvex::MC_OBJECT); }
};

struct GlibcHeap {
  static void* alloc(size_t n) { return std::malloc(n); }
  static void release(void* p) { std::free(p); }
  static void* grow(void* p, size_t n) { return std::realloc(p, n); }
};

// An allocator loaded with dlopen, called through its own (prefixed) entry points.
struct LoadedHeap {
  const char* name;
  const char* library;
  void* (*alloc)(size_t);
  void (*release)(void*);
  void* (*grow)(void*, size_t);
};

void* (*jeMallocx)(size_t, int);
void (*jeDallocx)(void*, int);
void* (*jeRallocx)(void*, size_t, int);

LoadedHeap gLoaded[] = {
    {"jemalloc", "libjemalloc.so.2", nullptr, nullptr, nullptr},
    {"tcmalloc", "libtcmalloc_minimal.so.4", nullptr, nullptr, nullptr},
    {"mimalloc", "libmimalloc.so.2", nullptr, nullptr, nullptr},
};

template <typename Fn>
Fn symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

bool load(LoadedHeap& heap) {
  // RTLD_LOCAL keeps their malloc/free out of the global scope.
  void* library = dlopen(heap.library, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "skipping %s: %s\n", heap.name, dlerror());
    return false;
  }
  if (std::strcmp(heap.name, "jemalloc") == 0) {
    jeMallocx = symbol<decltype(jeMallocx)>(library, "mallocx");
    jeDallocx = symbol<decltype(jeDallocx)>(library, "dallocx");
    jeRallocx = symbol<decltype(jeRallocx)>(library, "rallocx");
    if (!jeMallocx || !jeDallocx || !jeRallocx) return false;
    heap.alloc = [](size_t n) { return jeMallocx(n, 0); };
    heap.release = [](void* p) { jeDallocx(p, 0); };
    heap.grow = [](void* p, size_t n) { return jeRallocx(p, n, 0); };
  } else if (std::strcmp(heap.name, "tcmalloc") == 0) {
    heap.alloc = symbol<decltype(&tc_malloc)>(library, "tc_malloc");
    heap.release = symbol<decltype(&tc_free)>(library, "tc_free");
    heap.grow = symbol<decltype(&tc_realloc)>(library, "tc_realloc");
  } else {
    heap.alloc = symbol<decltype(&mi_malloc)>(library, "mi_malloc");
    heap.release = symbol<decltype(&mi_free)>(library, "mi_free");
    heap.grow = symbol<decltype(&mi_realloc)>(library, "mi_realloc");
  }
  return heap.alloc && heap.release && heap.grow;
}

template <int kIndex>
struct DynamicHeap {
  static void* alloc(size_t n) { return gLoaded[kIndex].alloc(n); }
  static void release(void* p) { gLoaded[kIndex].release(p); }
  static void* grow(void* p, size_t n) { return gLoaded[kIndex].grow(p, n); }
};

// ---- Workloads ---------------------------------------------------------------

constexpr size_t kBatch = 1000;
constexpr size_t kSizeCount = 1 << 14;

// Random sizes 8..512, the same for every allocator.
const std::vector<uint32_t>& requestSizes() {
  static const std::vector<uint32_t> sizes = [] {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> pick(8, 512);
    std::vector<uint32_t> v(kSizeCount);
    for (uint32_t& s : v) s = pick(rng);
    return v;
  }();
  return sizes;
}

// (a) and (b): allocate a batch of random sizes, touch each block, free the batch.
template <typename Heap>
void batchAllocFree(benchmark::State& state) {
  const std::vector<uint32_t>& sizes = requestSizes();
  std::vector<void*> blocks(kBatch);
  size_t next = (state.thread_index() * 7919) % kSizeCount;
  for (auto _ : state) {
    for (size_t i = 0; i < kBatch; ++i) {
      auto* p = static_cast<char*>(Heap::alloc(sizes[next]));
      next = (next + 1) & (kSizeCount - 1);
      p[0] = 1;
      blocks[i] = p;
    }
    for (size_t i = 0; i < kBatch; ++i) Heap::release(blocks[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// (c): thread 0 allocates batches and hands them over a bounded queue to thread 1,
// which frees them. Both run the same number of iterations, so the queue drains.
struct HandoffQueue {
  static constexpr size_t kSlots = 8;
  std::vector<void*> slots[kSlots];
  std::atomic<uint64_t> produced{0};
  std::atomic<uint64_t> consumed{0};
};
HandoffQueue gQueue;

template <typename Heap>
void handoff(benchmark::State& state) {
  const std::vector<uint32_t>& sizes = requestSizes();
  const bool producer = state.thread_index() == 0;
  if (producer) {
    for (auto& slot : gQueue.slots) slot.resize(kBatch);
  }
  size_t next = 0;
  for (auto _ : state) {
    if (producer) {
      const uint64_t n = gQueue.produced.load(std::memory_order_relaxed);
      while (n - gQueue.consumed.load(std::memory_order_acquire) == HandoffQueue::kSlots) std::this_thread::yield();
      std::vector<void*>& slot = gQueue.slots[n % HandoffQueue::kSlots];
      for (size_t i = 0; i < kBatch; ++i) {
        auto* p = static_cast<char*>(Heap::alloc(sizes[next]));
        next = (next + 1) & (kSizeCount - 1);
        p[0] = 1;
        slot[i] = p;
      }
      gQueue.produced.store(n + 1, std::memory_order_release);
    } else {
      const uint64_t n = gQueue.consumed.load(std::memory_order_relaxed);
      while (gQueue.produced.load(std::memory_order_acquire) == n) std::this_thread::yield();
      std::vector<void*>& slot = gQueue.slots[n % HandoffQueue::kSlots];
      for (size_t i = 0; i < kBatch; ++i) Heap::release(slot[i]);
      gQueue.consumed.store(n + 1, std::memory_order_release);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// (d): a buffer grown 32 bytes at a time up to 16 KiB, as an appending writer would.
template <typename Heap>
void reallocGrowth(benchmark::State& state) {
  constexpr size_t kStep = 32;
  constexpr size_t kLimit = 16384;
  for (auto _ : state) {
    auto* p = static_cast<char*>(Heap::alloc(kStep));
    p[0] = 1;
    for (size_t n = 2 * kStep; n <= kLimit; n += kStep) {
      p = static_cast<char*>(Heap::grow(p, n));
      p[n - 1] = 1;
    }
    Heap::release(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (kLimit / kStep - 1));
}

const char* const kWorkloads[] = {"batch_1_thread", "batch_2_threads", "handoff", "realloc_growth"};

// The machine may be shared: the fastest repetition is the one least disturbed.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

template <typename Heap>
void registerAll(const std::string& heap) {
  benchmark::RegisterBenchmark(("batch_1_thread/" + heap).c_str(), batchAllocFree<Heap>)
      ->UseRealTime()
      ->ComputeStatistics("min", fastest);
  benchmark::RegisterBenchmark(("batch_2_threads/" + heap).c_str(), batchAllocFree<Heap>)
      ->Threads(2)
      ->UseRealTime()
      ->ComputeStatistics("min", fastest);
  benchmark::RegisterBenchmark(("handoff/" + heap).c_str(), handoff<Heap>)
      ->Threads(2)
      ->UseRealTime()
      ->ComputeStatistics("min", fastest);
  benchmark::RegisterBenchmark(("realloc_growth/" + heap).c_str(), reallocGrowth<Heap>)
      ->UseRealTime()
      ->ComputeStatistics("min", fastest);
}

// ---- Ratios ------------------------------------------------------------------

// Console output as usual, plus each benchmark's wall and CPU time per iteration keyed
// by workload and allocator: the fastest repetition when there are repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool isMin = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type == Run::RT_Aggregate && !isMin) continue;
      const std::string name = run.run_name.function_name;
      if (!isMin && fromMin_.count(name)) continue;
      const size_t slash = name.find('/');
      Times& times = times_[name.substr(0, slash)][name.substr(slash + 1)];
      times.wall = run.GetAdjustedRealTime();
      times.cpu = run.GetAdjustedCPUTime();
      if (isMin) fromMin_[name] = true;
    }
  }

  // Wall time is what a program sees; CPU time leaves out the time the benchmark's
  // threads were descheduled, which matters on a shared machine.
  void printRatios(const std::vector<std::string>& heaps) const {
    printTable("wall time", heaps, &Times::wall);
    printTable("CPU time", heaps, &Times::cpu);
  }

 private:
  struct Times {
    double wall = 0;
    double cpu = 0;
  };

  void printTable(const char* title, const std::vector<std::string>& heaps, double Times::*metric) const {
    std::printf("\n%s as a ratio to glibc malloc (below 1.00 is faster):\n%-16s", title, "workload");
    for (const std::string& heap : heaps) std::printf("%10s", heap.c_str());
    std::printf("\n");
    for (const char* workload : kWorkloads) {
      auto row = times_.find(workload);
      if (row == times_.end()) continue;
      auto base = row->second.find("glibc");
      std::printf("%-16s", workload);
      for (const std::string& heap : heaps) {
        auto cell = row->second.find(heap);
        if (cell == row->second.end() || base == row->second.end()) {
          std::printf("%10s", "-");
        } else {
          std::printf("%10.2f", cell->second.*metric / base->second.*metric);
        }
      }
      std::printf("\n");
    }
  }

  std::map<std::string, std::map<std::string, Times>> times_;
  std::map<std::string, bool> fromMin_;
};

// jemalloc keeps its thread state in static TLS, which a library loaded with dlopen
// only gets from glibc's reserve; enlarge the reserve by restarting once with it set.
void restartWithStaticTlsReserve(char** argv) {
  if (std::getenv("HALVEX_BENCH_RESTARTED")) return;
  std::string tunables = "glibc.rtld.optional_static_tls=65536";
  if (const char* existing = std::getenv("GLIBC_TUNABLES")) tunables = std::string(existing) + ":" + tunables;
  setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
  setenv("HALVEX_BENCH_RESTARTED", "1", 1);
  execv("/proc/self/exe", argv);  // returns only on failure: go on without it
}

}  // namespace

int main(int argc, char** argv) {
  restartWithStaticTlsReserve(argv);
  std::vector<std::string> heaps = {"kit", "glibc"};
  registerAll<KitHeap>("kit");
  registerAll<GlibcHeap>("glibc");
  if (load(gLoaded[0])) registerAll<DynamicHeap<0>>(gLoaded[0].name), heaps.push_back(gLoaded[0].name);
  if (load(gLoaded[1])) registerAll<DynamicHeap<1>>(gLoaded[1].name), heaps.push_back(gLoaded[1].name);
  if (load(gLoaded[2])) registerAll<DynamicHeap<2>>(gLoaded[2].name), heaps.push_back(gLoaded[2].name);

  // Five repetitions unless the command line says otherwise (later flags win).
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, aggregatesOnly});
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(heaps);
  benchmark::Shutdown();
  return 0;
}
