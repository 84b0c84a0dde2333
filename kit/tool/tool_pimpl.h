#pragma once
// Tool's private state. The generator fields come first; the utilities keep
// their own fields after them.
#include <cstdint>

#include "tool/tool.h"
#include "tool/tool_random_draw.h"

namespace Halvex {

class Tool::PIMPL : public PIMPL_B {
 public:
  // --- Random generators -------------------------------------------------
  uint32_t mwcTable[toolrandom::kMwcLag] = {};  // the MWC lag table Q
  uint32_t mwcCarry = toolrandom::kMwcInitialCarry;
  uint32_t wellState[toolrandom::kWellWords] = {};
  uint32_t wellIndex = 0;
  // A PCG32 state seeded at construction; nothing draws from it yet.
  uint64_t pcgState = toolrandom::kPcgInitialState;
  uint64_t pcgInc = toolrandom::kPcgInitialInc;

  // --- Utilities ---------------------------------------------------------
  // CRC-32 table of the reflected polynomial 0xEDB88320 (256 words, kit
  // allocator, category 0) and the base64 alphabet; built with the Tool.
  uint32_t* crcTable = nullptr;
  String base64Alphabet;
};

// Build and release the utilities' tables (tool_crc_base64.cpp).
void initToolUtilities(Tool::PIMPL& state);
void releaseToolUtilities(Tool::PIMPL& state);

}  // namespace Halvex
