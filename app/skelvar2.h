#pragma once
// Skelvar2: compares random number generators, first by throughput (each drawn
// for a fixed window of kit time per run, recorded as a microbenchmark and
// compared in an HTML report), then by four statistical quality tests.
// Everything goes through the kit's default log.
#include <cstdint>
#include <string>
#include <vector>

#include "quality_tests.h"
#include "timer/timer.h"

namespace Skelvar2 {

// The sizes and choices of one pass. The defaults are the program's without
// options; the command line and the tests change them.
struct RunSettings {
  uint64_t windowNs = 10'000'000'000ull;  // throughput window per run
  uint64_t batchSize = 1'000'000;         // draws between two clock readings
  uint32_t repeat = 1;                    // throughput runs per generator
  std::vector<int> generators;            // GeneratorId values in run order; empty: all seven
  bool quality = true;                    // run the quality tests
  uint64_t iterations = 10'000'000;       // per quality-test run
  uint32_t runs = 20;                     // quality-test runs per generator
  uint32_t modulus = 3;                   // of the modulo-bias test
  std::string outputDir;                  // folder of the log and the report; empty: current
  const char* logPath = "Skelvar2.log";   // relative paths are taken inside outputDir
  std::string jsonPath;                   // JSON result file; empty: none
  bool seedGiven = false;                 // seed every generator with `seed`...
  uint32_t seed = 0;                      // ...instead of the calendar time
  uint64_t pcgStream = 0;  // PCG32 stream selector; the program passes its entry's address
};

// One throughput window as the measured loop saw it.
struct ThroughputRun {
  uint64_t draws;
  uint64_t elapsedNs;
};

struct GeneratorThroughput {
  int generator;  // GeneratorId
  std::vector<ThroughputRun> runs;
  Halvex::MicrobenchStats stats{};  // the timer's statistics of the runs, as the page shows them
};

struct QualityTestResults {
  const char* key;    // "pi", "sphere", "bit_frequency", "modulo_bias"
  const char* title;  // the heading's words, as "Monte Carlo Pi (2D)"
  std::vector<std::pair<int, QualityResult>> generators;  // GeneratorId and its result
};

// Everything one pass measured.
struct RunResults {
  uint32_t seed = 0;
  uint64_t pcgStream = 0;
  std::vector<GeneratorThroughput> throughput;
  std::vector<QualityTestResults> quality;
  bool reportWritten = false;
};

// One whole pass: starts the kit, sets the default log up (standard output and
// the log file), seeds every generator, runs the throughput windows, writes the
// report, runs the quality tests, writes the JSON result when asked and shuts
// the kit down. Returns the exit status: 0, or 1 when the JSON result could not
// be written. A non-null `results` receives the figures.
int runBenchmark(const RunSettings& settings, RunResults* results = nullptr);

}  // namespace Skelvar2
