#pragma once
// The hook the configuration manager calls before it closes a screen: every
// image drops its texture for that screen while the screen's renderer exists.
#include <cstdint>

namespace Halvex {

// Releases the textures all images hold for the screen with that id.
void releaseScreenTextures(uint32_t screenId);

}  // namespace Halvex
