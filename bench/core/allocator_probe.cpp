// allocator_probe: runs one allocator workload on one heap for a given number of
// rounds, without timing, so that a simulator (valgrind's cachegrind or callgrind)
// can count instructions and cache misses per operation:
//
//   valgrind --tool=cachegrind --cache-sim=yes build/bench/core/allocator_probe a_batch_1_thread kit 2000
//
// Each workload first runs a tenth of the rounds as a warm-up; the counts of the
// warm-up are subtracted by running the probe twice (N and 0 measured rounds).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "allocator_heaps.h"
#include "allocator_workloads.h"

namespace {

template <typename Work>
void rounds(Work& work, long count) {
  for (long i = 0; i < count; ++i) work.round();
}

void run(const std::string& workload, const bench::Heap& heap, long warmUp, long count) {
  if (workload == "a_batch_1_thread") {
    bench::BatchWork work(heap, 0);
    rounds(work, warmUp + count);
  } else if (workload == "b_batch_2_threads") {
    std::thread other([&] {
      bench::BatchWork work(heap, 1);
      rounds(work, warmUp + count);
    });
    bench::BatchWork work(heap, 0);
    rounds(work, warmUp + count);
    other.join();
  } else if (workload == "c_handoff") {
    bench::HandoffQueue queue;
    std::thread consumer([&] {
      bench::HandoffWork work(heap, queue, false);
      rounds(work, warmUp + count);
    });
    bench::HandoffWork work(heap, queue, true);
    rounds(work, warmUp + count);
    consumer.join();
  } else if (workload == "d_realloc_growth") {
    bench::ReallocWork work(heap);
    rounds(work, warmUp + count);
  } else if (workload == "e_mixed_sizes") {
    bench::MixedWork work(heap);
    rounds(work, warmUp + count);
  } else if (workload == "f_frames") {
    bench::FrameWork work(heap);
    rounds(work, warmUp + count);
  } else {
    std::fprintf(stderr, "unknown workload %s\n", workload.c_str());
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <workload> <heap> <rounds> [warm-up rounds]\n", argv[0]);
    return 2;
  }
  bench::restartWithStaticTlsReserve(argv);
  const long count = std::atol(argv[3]);
  const long warmUp = argc == 5 ? std::atol(argv[4]) : 100;
  for (const bench::Heap& heap : bench::loadHeaps()) {
    if (std::strcmp(heap.name, argv[2]) == 0) {
      run(argv[1], heap, warmUp, count);
      return 0;
    }
  }
  std::fprintf(stderr, "unknown heap %s\n", argv[2]);
  return 2;
}
