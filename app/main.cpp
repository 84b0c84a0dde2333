// Skelvar2's entry: reads the command line, then runs the benchmark, streams a
// generator or prints help or version. Without arguments it runs the whole
// benchmark in the current directory.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/version.h"
#include "options.h"
#include "output_paths.h"
#include "skelvar2.h"
#include "stream.h"

namespace {

constexpr int kUsageStatus = 2;

int usageError(const std::string& error) {
  std::fprintf(stderr, "Skelvar2: %s\n%sTry 'Skelvar2 --help' for more information.\n",
               error.c_str(), Skelvar2::usageText());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const Skelvar2::ParseResult parsed = Skelvar2::parseOptions(argc, argv);
  if (!parsed.error.empty()) return usageError(parsed.error);
  const Skelvar2::Options& options = parsed.options;

  // PCG32's stream follows the entry's run-time address, so it changes between
  // runs wherever that address does; a given seed fixes it at 0 so the
  // sequences can be reproduced.
  const uint64_t pcgStream =
      options.seedGiven ? 0 : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&main));

  switch (options.mode) {
    case Skelvar2::Mode::Help:
      std::fputs(Skelvar2::helpText().c_str(), stdout);
      return 0;
    case Skelvar2::Mode::Version:
      std::printf("Skelvar2 %s\n%s\n", SKELVAR2_VERSION, Halvex::kVersionBanner);
      return 0;
    case Skelvar2::Mode::Stream: {
      const uint32_t seed =
          options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr));
      return Skelvar2::streamDraws(static_cast<Skelvar2::GeneratorId>(options.streamGenerator),
                                   seed, pcgStream, stdout);
    }
    case Skelvar2::Mode::Benchmark:
      break;
  }

  // Every check that can refuse the run comes before anything is written.
  std::string error;
  if (!options.jsonPath.empty() && !Skelvar2::checkResultFile(options.jsonPath, error))
    return usageError(error);
  if (!options.outputDir.empty() && !Skelvar2::prepareOutputFolder(options.outputDir, error))
    return usageError(error);

  Skelvar2::RunSettings settings;
  settings.windowNs = static_cast<uint64_t>(options.seconds * 1e9 + 0.5);
  settings.repeat = options.repeat;
  settings.generators = options.generators;
  settings.quality = options.quality;
  settings.runs = options.qualityRuns;
  settings.iterations = options.qualityIterations;
  settings.outputDir = options.outputDir;
  settings.jsonPath = options.jsonPath;
  settings.seedGiven = options.seedGiven;
  settings.seed = options.seed;
  settings.pcgStream = pcgStream;
  return Skelvar2::runBenchmark(settings);
}
