// The allocator's statistics printed on the default log. The allocator itself
// sits below the log, so its printout lives here, in the kit library.
#include "core/memory.h"
#include "core/report.h"
#include "log/log.h"

namespace Halvex {

namespace {
const char* categoryName(unsigned category) {
  switch (category) {
    case MC_OBJECT: return "kit objects";
    case MC_CONTAINER: return "containers";
    case MC_XML: return "XML";
    case MC_SDL: return "SDL";
    case MC_AUDIO: return "audio";
    case MC_IMAGE: return "images";
    case MC_COMPRESS: return "compression";
    case MC_CRYPTO: return "encryption";
    case MC_HASH: return "checksums";
    case MC_NET: return "network";
    default: return "other";
  }
}
}  // namespace

void memPrintStats() {
  ReportScope scope("Memory");
  const int level = memGetTrackingLevel();
  if (level < 2) {
    kitMsg(LL_INFO, "- Tracking is off (level %d).\n", level);
    return;
  }
  kitMsg(LL_INFO, "- Tracking level %d\n", level);
  for (unsigned category = 0; category < MC_COUNT; ++category) {
    const MemCategoryStats stats = memGetCategoryStats(category);
    if (stats.allocations == 0 && stats.frees == 0) continue;
    kitMsg(LL_INFO, "- Category %u (%s): %llu allocations, %llu frees, %lld bytes held\n", category,
           categoryName(category), static_cast<unsigned long long>(stats.allocations),
           static_cast<unsigned long long>(stats.frees), static_cast<long long>(stats.netBytes));
  }
}

}  // namespace Halvex
