// libFuzzer target: any bytes through ImageMgr::loadFromMemory must end in an
// id or a code, never in a crash or a read past the buffer. Built and run by
// scripts/fuzz_images.sh.
#include <cstddef>
#include <cstdint>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Halvex::Main* kit = Halvex::Main::Instance();
  Halvex::ImageMgr* images = kit->getImageMgr();
  const int id = images->loadFromMemory(data, size, "fuzz");
  if (id > 0) {
    // Touch what a decoded image offers: attributes, a key and a copy.
    Halvex::Image* image = images->get(id);
    image->getSurface();
    image->setColorKey(1, 2, 3);
    const int copy = images->clone(id, "copy");
    if (copy > 0) images->close(copy);
    images->close(id);
  }
  return 0;
}
