// Loading images from files on disk and from archive blocks, through the same
// decoders and limits as bytes in memory.
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"
#include "core/main.h"
#include "core/memory.h"
#include "core/report.h"
#include "gfx/image_decode.h"
#include "gfx/image_file.h"
#include "gfx/image_mgr.h"
#include "log/log.h"
#include "platform/file_io.h"

namespace Halvex {

namespace {

// The CDC format's longest block name.
constexpr std::size_t kMaxBlockName = 63;

// The part after the last '/', or the whole path when there is none: "art/ship.png" gives
// "ship.png", while a path ending in '/' gives an empty name, which the loaders refuse with
// IR_EMPTY_NAME.
String fileNameOf(const String& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == String::npos ? path : path.substr(slash + 1);
}

// Failures to open or read the bytes print as warnings; bytes that no decoder takes print as
// errors, below.
void warnUnreadable(const String& path, const char* why) {
  kitMsg(LL_WARNING, "\n[ImageMgr] Warning: couldn't read image file '%s' (%s).\n", path.c_str(),
         why);
}

void warnUndecodable(const String& path, const char* why) {
  kitMsg(LL_ERROR, "\n[ImageMgr] Error: image file '%s' format is not supported (%s).\n",
         path.c_str(), why);
}

// The size checks every source of image bytes passes: 0, or the code with
// its message printed.
int checkImageSize(const String& path, uint64_t size) {
  // The test is <=, so a size of exactly kSmallestImageBytes is refused as well.
  if (size <= kSmallestImageBytes) {
    warnUndecodable(path, "too short to hold an image");
    return IR_TOO_SHORT;
  }
  if (size > kLargestImageBytes) {
    warnUndecodable(path, "larger than any image the decoders take");
    return IR_UNSUPPORTED;
  }
  return 0;
}

// Closes the descriptor however the load ends.
struct FileCloser {
  int fd;
  ~FileCloser() { platform::closeFile(fd); }
};

}  // namespace

// The image is named after the file unless a name is given. The file is opened, sized and checked,
// and its first bytes are read for the signature. A stream then reads it again from byte 0 for the
// decoder. Returns the new image id or a negative IR_ code.
int ImageMgr::loadFromFile(const String& path, const String& requestedName) {
  const String name = requestedName.empty() ? fileNameOf(path) : requestedName;
  if (name.empty()) return IR_EMPTY_NAME;
  ImageFile file;
  platform::OpenError error = platform::OpenError::None;
  file.fd = platform::openFile(std::string(path.data(), path.size()), false, &error);
  if (file.fd < 0) {
    warnUnreadable(path, platform::openErrorText(error));
    return IR_FILE_UNREADABLE;
  }
  // Made only once the open has succeeded, so every later return closes the descriptor, including
  // the returns after decoding.
  FileCloser closer{file.fd};
  file.size = platform::fileSize(file.fd);
  if (file.size < 0) {
    warnUnreadable(path, "its size cannot be read");
    return IR_FILE_UNREADABLE;
  }
  if (int code = checkImageSize(path, static_cast<uint64_t>(file.size)); code != 0) return code;
  // The header decides the decoder and, for a BMP, whether its size is taken.
  const std::size_t wanted = SDL_min(kImageHeaderBytes, static_cast<std::size_t>(file.size));
  file.headerSize = platform::readFile(file.fd, file.header, wanted);
  if (file.headerSize < wanted) {
    warnUnreadable(path, "reading failed");
    return IR_FILE_UNREADABLE;
  }
  // The stream seeks back to byte 0, since reading the header moved the descriptor on.
  SDL_IOStream* stream = openImageFileStream(file);
  if (!stream) {
    warnUnreadable(path, SDL_GetError());
    return IR_FILE_UNREADABLE;
  }
  SDL_Surface* decoded = decodeImageBytes(file.header, file.headerSize, stream);
  // Closing the stream leaves the descriptor open; the closer shuts it on return.
  SDL_CloseIO(stream);
  if (!decoded) {
    warnUndecodable(path, SDL_GetError());
    return IR_UNSUPPORTED;
  }
  // adoptDecoded owns the surface from here on and frees it when the image cannot be made.
  return adoptDecoded(decoded, name);
}

// The block is the one of kind "file" whose name is the whole path. Its bytes are loaded into
// memory and decoded from there.
int ImageMgr::loadFromArchive(uint32_t archiveId, const String& path, const String& requestedName) {
  Main* main = Main::Current();
  ArchiveMgr* archives = main ? main->getArchiveMgr() : nullptr;
  Archive* archive = archives ? archives->get(archiveId) : nullptr;
  ArchiveCDC* container = archive ? archive->getContainer() : nullptr;
  if (!container) {
    kitMsg(LL_WARNING,
           "\n[ImageMgr] Warning: couldn't load image '%s' as no archive is open "
           "with id %#x.\n",
           path.c_str(), archiveId);
    return IR_NO_ARCHIVE;
  }
  const String name = requestedName.empty() ? fileNameOf(path) : requestedName;
  if (name.empty()) return IR_EMPTY_NAME;
  CDCBlock block;
  if (!path.empty() && path.size() <= kMaxBlockName) {
    std::memcpy(block.name, path.data(), path.size());
    std::memcpy(block.kind, kImageBlockKind, std::strlen(kImageBlockKind));
  }
  // A path that is empty or longer than 63 characters is never searched for and is reported as not
  // found.
  if (path.empty() || path.size() > kMaxBlockName || container->find(block) < 0) {
    kitMsg(LL_WARNING, "\n[ImageMgr] Warning: couldn't find image '%s' in archive '%s'.\n",
           path.c_str(), archive->getName().c_str());
    return IR_NO_BLOCK;
  }
  // The length that find reports is checked before any of the block's bytes are loaded.
  if (int code = checkImageSize(path, block.length); code != 0) return code;
  if (const int code = container->load(block); code != 0) {
    kitMsg(LL_WARNING,
           "\n[ImageMgr] Warning: couldn't read image '%s' from archive '%s' (code %d).\n",
           path.c_str(), archive->getName().c_str(), code);
    return IR_FILE_UNREADABLE;
  }
  SDL_IOStream* stream = SDL_IOFromConstMem(block.data, block.length);
  SDL_Surface* decoded = stream ? decodeImageBytes(block.data, block.length, stream) : nullptr;
  if (stream) SDL_CloseIO(stream);
  // The block's bytes are freed whether or not decoding succeeded.
  memFree(block.data);
  if (!decoded) {
    warnUndecodable(path, SDL_GetError());
    return IR_UNSUPPORTED;
  }
  return adoptDecoded(decoded, name);
}

}  // namespace Halvex
