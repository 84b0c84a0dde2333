/*
 * Forwards teardown to the current Main's managers: a screen id to the image and font managers,
 * cursor release to the cursor manager; a missing Main or manager is skipped.
 */
#include "gfx/screen_textures.h"

#include "core/main.h"
#include "gfx/cursor_mgr.h"
#include "gfx/font_mgr.h"
#include "gfx/image_mgr.h"

namespace Halvex {

void releaseScreenTextures(uint32_t screenId) {
  Main* main = Main::Current();
  ImageMgr* images = main ? main->getImageMgr() : nullptr;
  if (images) images->close(static_cast<int>(screenId));
  if (FontMgr* fonts = main ? main->getFontMgr() : nullptr) fonts->releaseScreenTextures(screenId);
}

void releasePlatformCursors() {
  Main* main = Main::Current();
  CursorMgr* cursors = main ? main->getCursorMgr() : nullptr;
  if (cursors) cursors->releasePlatformCursors();
}

}  // namespace Halvex
