#pragma once
// The hooks the configuration manager calls into graphics: before it closes a
// screen, every image drops its texture for that screen while the screen's
// renderer exists; before it stops video, every cursor drops its platform
// cursor while SDL can still destroy it. Main thread only.
#include <cstdint>

namespace Halvex {

// Releases the textures all images hold for the screen with that id.
void releaseScreenTextures(uint32_t screenId);

// Destroys the platform cursors of every cursor; each is made again on its
// next use.
void releasePlatformCursors();

}  // namespace Halvex
