// bench_allocator: the kit allocator against glibc malloc, jemalloc, tcmalloc and
// mimalloc on six workloads (allocator_workloads.h). Every allocator is called the
// same way (one call through a function pointer per operation), warmed up, and run
// in repetitions shuffled among all benchmarks, so a burst of load on the machine
// does not fall on one allocator only. The summary gives, per workload and
// allocator, the median wall and CPU time per operation with the spread of the
// repetitions, and as the headline the kit's median divided by the fastest peer's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "allocator_heaps.h"
#include "allocator_workloads.h"

namespace {

using bench::Heap;

template <typename Work>
void runSingle(benchmark::State& state, const Heap* heap) {
  Work work(*heap);
  for (auto _ : state) work.round();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Work::kItems));
}

void runBatch(benchmark::State& state, const Heap* heap) {
  bench::BatchWork work(*heap, state.thread_index());
  for (auto _ : state) work.round();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench::BatchWork::kItems));
}

void runHandoff(benchmark::State& state, const Heap* heap, bench::HandoffQueue* queue) {
  bench::HandoffWork work(*heap, *queue, state.thread_index() == 0);
  for (auto _ : state) work.round();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench::HandoffWork::kItems));
}

// Items (allocations, frees or reallocations) per iteration of each workload, per thread.
size_t itemsPerIteration(const std::string& workload) {
  if (workload == "d_realloc_growth") return bench::ReallocWork::kItems;
  if (workload == "e_mixed_sizes") return bench::MixedWork::kItems;
  if (workload == "f_frames") return bench::FrameWork::kItems;
  return bench::kBatch;
}

void registerAll(const std::vector<Heap>& heaps) {
  static std::vector<std::unique_ptr<bench::HandoffQueue>> queues;
  for (const bench::WorkloadInfo& w : bench::kWorkloads) {
    const std::string workload = w.name;
    for (const Heap& heap : heaps) {
      const Heap* h = &heap;
      const std::string name = workload + "/" + heap.name;
      benchmark::internal::Benchmark* b = nullptr;
      if (workload == "a_batch_1_thread" || workload == "b_batch_2_threads") {
        b = benchmark::RegisterBenchmark(name.c_str(), [h](benchmark::State& s) { runBatch(s, h); });
      } else if (workload == "c_handoff") {
        queues.push_back(std::make_unique<bench::HandoffQueue>());
        bench::HandoffQueue* queue = queues.back().get();
        b = benchmark::RegisterBenchmark(name.c_str(), [h, queue](benchmark::State& s) { runHandoff(s, h, queue); });
      } else if (workload == "d_realloc_growth") {
        b = benchmark::RegisterBenchmark(name.c_str(), [h](benchmark::State& s) { runSingle<bench::ReallocWork>(s, h); });
      } else if (workload == "e_mixed_sizes") {
        b = benchmark::RegisterBenchmark(name.c_str(), [h](benchmark::State& s) { runSingle<bench::MixedWork>(s, h); });
      } else {
        b = benchmark::RegisterBenchmark(name.c_str(), [h](benchmark::State& s) { runSingle<bench::FrameWork>(s, h); });
      }
      b->Threads(w.threads)->UseRealTime()->MinWarmUpTime(0.1);
    }
  }
}

// Keeps every repetition; prints a dot per result while the runs go on and the
// tables at the end.
class SummaryReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    PrintBasicContext(&GetErrorStream(), context);
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const size_t slash = name.find('/');
      const std::string workload = name.substr(0, slash);
      const double items = static_cast<double>(itemsPerIteration(workload));
      Samples& samples = samples_[workload][name.substr(slash + 1)];
      samples.wall.push_back(run.GetAdjustedRealTime() / items);
      samples.cpu.push_back(run.GetAdjustedCPUTime() / items);
    }
    std::fputc('.', stderr);
  }

  void print(const std::vector<Heap>& heaps) const {
    std::printf("\nTime per operation in ns: median of the repetitions [fastest .. slowest]\n");
    std::printf("%-20s %-9s %28s %28s\n", "workload", "heap", "wall", "CPU");
    for (const bench::WorkloadInfo& w : bench::kWorkloads) {
      auto row = samples_.find(w.name);
      if (row == samples_.end()) continue;
      for (const Heap& heap : heaps) {
        auto cell = row->second.find(heap.name);
        if (cell == row->second.end()) continue;
        const Stats wall = stats(cell->second.wall);
        const Stats cpu = stats(cell->second.cpu);
        std::printf("%-20s %-9s %8.2f [%7.2f .. %7.2f] %8.2f [%7.2f .. %7.2f]\n", w.name, heap.name, wall.median,
                    wall.low, wall.high, cpu.median, cpu.low, cpu.high);
      }
    }
    std::printf("\nHeadline: kit / fastest peer, medians (below 1.00 the kit leads)\n");
    std::printf("%-20s %8s %-10s %8s %-10s %6s\n", "workload", "wall", "(peer)", "CPU", "(peer)", "reps");
    for (const bench::WorkloadInfo& w : bench::kWorkloads) {
      auto row = samples_.find(w.name);
      if (row == samples_.end() || !row->second.count("kit")) continue;
      const Samples& kit = row->second.at("kit");
      std::printf("%-20s", w.name);
      for (auto metric : {&Samples::wall, &Samples::cpu}) {
        const char* fastest = nullptr;
        double best = 0;
        for (const auto& [heap, samples] : row->second) {
          if (heap == "kit") continue;
          const double median = stats(samples.*metric).median;
          if (!fastest || median < best) fastest = heap.c_str(), best = median;
        }
        if (fastest) {
          std::printf(" %8.2f %-10s", stats(kit.*metric).median / best, fastest);
        } else {
          std::printf(" %8s %-10s", "-", "");
        }
      }
      std::printf(" %6zu\n", kit.wall.size());
    }
  }

 private:
  struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;
  };
  struct Stats {
    double median = 0;
    double low = 0;
    double high = 0;
  };

  static Stats stats(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
  }

  std::map<std::string, std::map<std::string, Samples>> samples_;
};

void printLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
  bench::restartWithStaticTlsReserve(argv);
  const std::vector<Heap> heaps = bench::loadHeaps();
  registerAll(heaps);

  // Nine repetitions of at least 0.2 s each, shuffled among all benchmarks, unless the
  // command line says otherwise (later flags win).
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=9";
  char minTime[] = "--benchmark_min_time=0.2";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions, minTime, interleave});
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
  printLoad("before");
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fputc('\n', stderr);
  reporter.print(heaps);
  printLoad("after");
  benchmark::Shutdown();
  return 0;
}
