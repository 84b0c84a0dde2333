#include "gfx/image_file.h"

#include "platform/file_io.h"

namespace Halvex {

namespace {

Sint64 SDLCALL fileSize(void* userdata) {
  return static_cast<ImageFile*>(userdata)->size;
}

Sint64 SDLCALL fileSeek(void* userdata, Sint64 offset, SDL_IOWhence whence) {
  ImageFile& file = *static_cast<ImageFile*>(userdata);
  Sint64 target = offset;
  if (whence == SDL_IO_SEEK_CUR) target += file.position;
  if (whence == SDL_IO_SEEK_END) target += file.size;
  if (target < 0) {
    SDL_SetError("Seek before the start of the image file");
    return -1;
  }
  if (platform::seekFile(file.fd, target) != target) {
    SDL_SetError("Seek failed in the image file");
    return -1;
  }
  file.position = target;
  return target;
}

size_t SDLCALL fileRead(void* userdata, void* ptr, size_t size, SDL_IOStatus* status) {
  ImageFile& file = *static_cast<ImageFile*>(userdata);
  const uint64_t got = platform::readFile(file.fd, ptr, size);
  file.position += static_cast<int64_t>(got);
  // The platform layer does not tell a short file from a failed read; a file
  // that ends early reads as one that is cut short either way.
  if (got < size) *status = SDL_IO_STATUS_EOF;
  return static_cast<size_t>(got);
}

bool SDLCALL fileClose(void*) {
  return true;
}

}  // namespace

SDL_IOStream* openImageFileStream(ImageFile& file) {
  if (platform::seekFile(file.fd, 0) != 0) {
    SDL_SetError("Seek failed in the image file");
    return nullptr;
  }
  file.position = 0;
  SDL_IOStreamInterface io;
  SDL_INIT_INTERFACE(&io);
  io.size = fileSize;
  io.seek = fileSeek;
  io.read = fileRead;
  io.close = fileClose;
  return SDL_OpenIO(&io, &file);
}

}  // namespace Halvex
