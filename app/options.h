#pragma once
// Skelvar2's command line: GNU-style long options ("--seconds 2" or
// "--seconds=2"), parsed into what the program should do. Parsing only reads
// the arguments; checking folders and running happen afterwards.
#include <cstdint>
#include <string>
#include <vector>

namespace Skelvar2 {

enum class Mode {
  Benchmark,  // the throughput runs, the report and the quality tests
  Help,       // --help: the option list on standard output
  Version,    // --version
  Stream,     // --stream NAME: raw 32-bit draws on standard output
};

struct Options {
  Mode mode = Mode::Benchmark;
  double seconds = 10.0;                    // throughput window per run
  uint32_t repeat = 1;                      // runs per generator
  std::vector<int> generators;              // GeneratorId values in the order given; empty: all
  std::string outputDir;                    // empty: the current directory
  bool quality = true;                      // false with --no-quality
  uint32_t qualityRuns = 20;                // runs per quality test and generator
  uint64_t qualityIterations = 10'000'000;  // iterations per quality run
  std::string jsonPath;                     // empty: no JSON result
  int streamGenerator = -1;                 // GeneratorId for --stream
  bool seedGiven = false;                   // --seed given; otherwise the calendar time
  uint32_t seed = 0;
};

struct ParseResult {
  Options options;
  std::string error;  // one line without its end; empty when the arguments are valid
};

// Reads argv[1] to argv[argc - 1]. The first problem found ends the parse
// with its description in `error`.
ParseResult parseOptions(int argc, const char* const* argv);

// The one-line synopsis printed after an error.
const char* usageText();
// The whole option list with defaults and an example, for --help.
std::string helpText();

}  // namespace Skelvar2
