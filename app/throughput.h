#pragma once
// The measured loop of the throughput runs.
#include <cstdint>

#include "generator_set.h"

namespace Halvex {
class Timer;
}

namespace Skelvar2 {

class Progress;

// The XOR of the low 32 bits of every measured draw, so no draw can be dropped.
extern volatile uint32_t drawSink;

struct WindowResult {
  uint64_t draws;      // a whole number of batches
  uint64_t elapsedNs;  // kit time at the check that ended the window, from its start
};

// Draws from one generator in batches of `batchSize`, XOR-ing each draw into a
// volatile sink (folded into drawSink at the end), until `windowNs` nanoseconds
// of kit time have passed since the start. The clock is read only between
// batches so its cost stays out of the draws; the window ends at the first
// check after it has passed. A non-null progress is updated between batches and
// cleared at the end.
WindowResult drawForWindow(GeneratorId generator, Halvex::Tool& tool, Halvex::Timer& timer,
                           uint64_t windowNs, uint64_t batchSize, Progress* progress = nullptr);

}  // namespace Skelvar2
