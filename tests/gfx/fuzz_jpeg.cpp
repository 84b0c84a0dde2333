// libFuzzer target: any bytes through the JPEG reader, from memory and from
// the image manager's file loader (which reads the file as it decodes), must
// end in a surface or a code, never in a crash, a read past the data or a huge
// allocation. Built and run by scripts/fuzz_jpeg.sh.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/main.h"
#include "gfx/image_mgr.h"
#include "gfx/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Halvex::Main* kit = Halvex::Main::Instance();
  static const struct ScratchFile {
    std::string path = "/tmp/fuzz_jpeg_" + std::to_string(getpid()) + ".jpg";
    ~ScratchFile() { unlink(path.c_str()); }
  } scratch;
  if (SDL_IOStream* stream = SDL_IOFromConstMem(data, size)) {
    SDL_DestroySurface(Halvex::readJpegSurface(stream));
    SDL_CloseIO(stream);
  }
  std::ofstream(scratch.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Halvex::ImageMgr* images = kit->getImageMgr();
  const int id = images->loadFromFile(scratch.path.c_str(), "fuzz");
  if (id > 0) images->close(id);
  return 0;
}
