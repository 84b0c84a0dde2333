#pragma once

namespace Halvex {
// Routes SDL's allocations to the kit allocator (SDL category). Runs before SDL
// is first initialised; later calls do nothing.
void installSdlMemoryFunctions();
}  // namespace Halvex
