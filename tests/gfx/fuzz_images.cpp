// libFuzzer target: any bytes through ImageMgr::loadFromMemory, and the same
// bytes as a file through ImageMgr::loadFromFile (whose decoders read from the
// file as they go), must end in an id or a code, never in a crash or a read
// past the data. Built and run by scripts/fuzz_images.sh.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"

namespace {

// Touches what a decoded image offers (attributes, a key, a copy, a child),
// then closes it.
void exercise(Halvex::ImageMgr* images, int id) {
  if (id <= 0) return;
  Halvex::Image* image = images->get(id);
  image->getSurface();
  image->setColorKey(1, 2, 3);
  const int copy = images->clone(id, "copy");
  if (copy > 0) images->close(copy);
  const int child = images->createChild(id, "child");
  if (child > 0) images->close(child);
  images->close(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Halvex::Main* kit = Halvex::Main::Instance();
  // The file each input is written to, removed when the run ends.
  static const struct ScratchFile {
    std::string path = "/tmp/fuzz_images_" + std::to_string(getpid()) + ".img";
    ~ScratchFile() { unlink(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  Halvex::ImageMgr* images = kit->getImageMgr();
  exercise(images, images->loadFromMemory(data, size, "fuzz"));
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  exercise(images, images->loadFromFile(path.c_str(), "fuzz"));
  return 0;
}
