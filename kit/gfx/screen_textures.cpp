#include "gfx/screen_textures.h"

#include "core/main.h"
#include "gfx/image_mgr.h"

namespace Halvex {

void releaseScreenTextures(uint32_t screenId) {
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  if (images) images->close(static_cast<int>(screenId));
}

}  // namespace Halvex
