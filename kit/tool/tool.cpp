#include "tool/tool.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <new>

#include "core/report.h"
#include "log/log.h"
#include "tool/tool_pimpl.h"

namespace Halvex {

// The generators work without explicit seeding: both tables and the PCG32 state
// start from tick-count readings (three of them, so each differs when the
// clock moves on in between).
Tool::Tool() : pimpl(new (std::nothrow) PIMPL()) {
  if (!pimpl) return;
  PIMPL& p = *pimpl;  // carry, WELL index and PCG32 words start at their defaults
  initToolUtilities(p);
  seedMWC(static_cast<uint32_t>(SDL_GetTicks()));
  seedWELL(static_cast<uint32_t>(SDL_GetTicks()));

  // The object's address selects the PCG32 stream.
  p.pcgState = 0;
  p.pcgInc = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)) << 1) | 1u;
  p.pcgState = p.pcgState * toolrandom::kPcgMultiplier + p.pcgInc;
  p.pcgState += SDL_GetTicks();
  p.pcgState = p.pcgState * toolrandom::kPcgMultiplier + p.pcgInc;
}

Tool::~Tool() {
  if (pimpl) releaseToolUtilities(*pimpl);
  delete pimpl;
}

bool Tool::info(int) {
  ReportScope scope("Tool Interface");
  kitMsg(LL_INFO, "- Nothing to display\n");
  return true;
}

}  // namespace Halvex
