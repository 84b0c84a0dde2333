// Skelvar2: takes no arguments and reads no input.
#include <cstdint>

#include "skelvar2.h"

int main() {
  Skelvar2::RunSettings settings;
  // PCG32's stream follows the entry's run-time address, so it changes between
  // runs wherever that address does.
  settings.pcgStream = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&main));
  return Skelvar2::runBenchmark(settings);
}
