#pragma once
// Skelvar2: compares seven random number generators, first by throughput (each
// drawn for a fixed window of kit time, recorded as a microbenchmark and
// compared in an HTML report written to the current directory), then by four
// statistical quality tests. Everything goes through the kit's default log.
#include <cstdint>

namespace Skelvar2 {

// The sizes of one pass. The defaults are the program's; tests shorten them.
struct RunSettings {
  uint64_t windowNs = 10'000'000'000ull;  // throughput window per generator
  uint64_t batchSize = 1'000'000;         // draws between two clock readings
  uint64_t iterations = 10'000'000;       // per quality-test run
  uint32_t runs = 20;                     // quality-test runs per generator
  uint32_t modulus = 3;                   // of the modulo-bias test
  const char* logPath = "Skelvar2.log";
  uint64_t pcgStream = 0;  // PCG32 stream selector; the program passes its entry's address
};

// One whole pass: starts the kit, sets the default log up (standard output and
// the log file), seeds every generator from the calendar time, runs the
// throughput windows, writes the report, runs the quality tests and shuts the
// kit down. Returns the exit status, 0.
int runBenchmark(const RunSettings& settings);

}  // namespace Skelvar2
