// Tool's random generators. This file is also compiled to link-time bytecode
// (see CMakeLists.txt), so programs linked with -flto can inline the draws into
// their loops.
#include "tool/tool.h"
#include "tool/tool_pimpl.h"
#include "tool/tool_random_draw.h"

namespace Halvex {

namespace toolrandom {
uint32_t mwcIndex = kMwcLag - 1;
}  // namespace toolrandom

uint32_t Tool::randMWC() {
  return toolrandom::mwcNext(pimpl->mwcTable, pimpl->mwcCarry, toolrandom::mwcIndex);
}

void Tool::seedMWC(uint32_t seed) {
  toolrandom::seedTable(pimpl->mwcTable, toolrandom::kMwcLag, seed);
}

uint32_t Tool::randWELL(uint32_t* index, uint32_t* state) {
  return toolrandom::wellNext(index ? *index : pimpl->wellIndex, state ? state : pimpl->wellState);
}

void Tool::seedWELL(uint32_t seed, uint32_t* state) {
  if (!state) {
    state = pimpl->wellState;
    pimpl->wellIndex = 0;
  }
  toolrandom::seedTable(state, toolrandom::kWellWords, seed);
}

}  // namespace Halvex
