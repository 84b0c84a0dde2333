// The measured loop: whole batches, the right generator, every draw in the sink.
#include <gtest/gtest.h>

#include <cstdint>

#include "generator_set.h"
#include "support/log_capture.h"
#include "throughput.h"
#include "timer/timer.h"
#include "tool/tool.h"
#include "tool/tool_random_draw.h"

namespace Skelvar2 {
namespace {

TEST(Throughput, WindowDrawsWholeBatchesOfTheNamedGeneratorIntoTheSink) {
  Halvex::testing::KitSession kit;
  Halvex::Timer& timer = *kit.main()->getTimer();
  ASSERT_TRUE(timer.init(0));
  constexpr uint64_t kWindow = 2'000'000;  // 2 ms
  constexpr uint64_t kBatch = 1000;
  for (int g = 0; g < GEN_COUNT; ++g) {
    SCOPED_TRACE(generatorName(g));
    // Fresh Tools keep the MWC carry equal for the replay; its position is
    // process-wide, so it is put back by hand.
    Halvex::Tool windowTool;
    Halvex::Tool replayTool;
    const uint32_t position = Halvex::toolrandom::mwcIndex;
    seedGenerators(windowTool, 5, 1);
    const uint32_t sinkBefore = drawSink;
    const WindowResult result =
        drawForWindow(static_cast<GeneratorId>(g), windowTool, timer, kWindow, kBatch);
    EXPECT_GT(result.draws, 0u);
    EXPECT_EQ(result.draws % kBatch, 0u);
    EXPECT_GE(result.elapsedNs, kWindow);

    Halvex::toolrandom::mwcIndex = position;
    seedGenerators(replayTool, 5, 1);
    auto adapters = makeAdapters(replayTool);
    uint32_t expected = sinkBefore;
    for (uint64_t i = 0; i < result.draws; ++i) expected ^= adapters[g].word();
    EXPECT_EQ(drawSink, expected);
  }
}

}  // namespace
}  // namespace Skelvar2
