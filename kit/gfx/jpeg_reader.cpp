#include "gfx/jpeg_reader.h"

#include <SDL3/SDL.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "core/memory.h"
#include "gfx/png_reader.h"

namespace Halvex {

namespace {

// What the decoder may take besides the surface: a progressive picture at the
// pixel limit keeps its coefficients (two bytes each, up to three full
// components) in memory until the last scan.
constexpr long kMaxDecoderMemory = long{256} << 20;
constexpr std::size_t kInputBytes = 4096;

// Everything the decoding touches, kept outside the frame that calls setjmp so
// it survives a longjmp intact; plain data only, nothing with a destructor.
struct JpegDecode {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf failed;
  SDL_IOStream* stream = nullptr;
  SDL_Surface* surface = nullptr;
  JSAMPLE* row = nullptr;  // one CMYK row, converted to RGB in the surface
  char message[JMSG_LENGTH_MAX] = {};
  JOCTET input[kInputBytes] = {};
};

JpegDecode& decodeOf(j_common_ptr common) {
  return *reinterpret_cast<JpegDecode*>(reinterpret_cast<char*>(common) -
                                        offsetof(JpegDecode, info));
}
JpegDecode& decodeOf(j_decompress_ptr info) {
  return decodeOf(reinterpret_cast<j_common_ptr>(info));
}

// libjpeg's own handler prints and exits; the kit keeps the text and leaves
// through the jump. Warnings (stray bytes between markers and the like) are
// passed over, as other readers do.
[[noreturn]] void jpegError(j_common_ptr common) {
  JpegDecode& d = decodeOf(common);
  (*common->err->format_message)(common, d.message);
  std::longjmp(d.failed, 1);
}
void jpegMessage(j_common_ptr, int) {}

void sourceStart(j_decompress_ptr) {}
// A file that ends early is an error, not a picture padded with grey.
boolean sourceFill(j_decompress_ptr info) {
  JpegDecode& d = decodeOf(info);
  const std::size_t got = SDL_ReadIO(d.stream, d.input, kInputBytes);
  if (got == 0) {
    ERREXIT(info, JERR_INPUT_EOF);
  }
  d.source.next_input_byte = d.input;
  d.source.bytes_in_buffer = got;
  return TRUE;
}
void sourceSkip(j_decompress_ptr info, long count) {
  JpegDecode& d = decodeOf(info);
  while (count > 0) {
    if (d.source.bytes_in_buffer == 0) sourceFill(info);
    const std::size_t step = static_cast<std::size_t>(count) < d.source.bytes_in_buffer
                                 ? static_cast<std::size_t>(count)
                                 : d.source.bytes_in_buffer;
    d.source.next_input_byte += step;
    d.source.bytes_in_buffer -= step;
    count -= static_cast<long>(step);
  }
}
void sourceTerminate(j_decompress_ptr) {}

void countScans(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxJpegScans) {
    JpegDecode& d = decodeOf(common);
    std::snprintf(d.message, sizeof(d.message), "more than %d scans", kMaxJpegScans);
    std::longjmp(d.failed, 1);
  }
}

// Adobe's CMYK files store the inks inverted; a plain multiply gives RGB.
void cmykToRgb(const JSAMPLE* in, Uint8* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const int k = inverted ? in[3] : 255 - in[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? in[c] : 255 - in[c];
      out[c] = static_cast<Uint8>((ink * k + 127) / 255);
    }
  }
}

void releasePixels(void*, void* pixels) {
  memFree(pixels);
}

// An RGB24 surface whose pixels every decoded row will cover. SDL_CreateSurface
// would clear them first, a pass over the whole picture as long as a good part
// of the decoding; so the pixels come from the kit's allocator uncleared, and the
// surface frees them through a property's clean-up when it is destroyed.
SDL_Surface* surfaceForRows(int width, int height) {
  const int pitch = (width * 3 + 3) & ~3;
  void* pixels = memAlloc(static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height), MC_IMAGE);
  if (!pixels) {
    SDL_SetError("out of memory for a %dx%d picture", width, height);
    return nullptr;
  }
  SDL_Surface* surface = SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_RGB24, pixels, pitch);
  const SDL_PropertiesID properties = surface ? SDL_GetSurfaceProperties(surface) : 0;
  if (!properties) {
    SDL_DestroySurface(surface);
    memFree(pixels);
    return nullptr;
  }
  // On failure the clean-up has run already: the pixels are gone.
  if (!SDL_SetPointerPropertyWithCleanup(properties, "halvex.decoded_pixels", pixels, releasePixels,
                                         nullptr)) {
    SDL_DestroySurface(surface);
    return nullptr;
  }
  return surface;
}

// The decoding proper. libjpeg leaves through a longjmp on any error; every
// result lands in `d` first, so the caller can clean up after one.
[[gnu::noinline]] void decodeInto(JpegDecode& d) {
  jpeg_create_decompress(&d.info);
  d.info.mem->max_memory_to_use = kMaxDecoderMemory;
  d.source.init_source = sourceStart;
  d.source.fill_input_buffer = sourceFill;
  d.source.skip_input_data = sourceSkip;
  d.source.resync_to_restart = jpeg_resync_to_restart;
  d.source.term_source = sourceTerminate;
  d.info.src = &d.source;
  d.progress.progress_monitor = countScans;
  d.info.progress = &d.progress;
  jpeg_read_header(&d.info, TRUE);

  const int64_t width = d.info.image_width;
  const int64_t height = d.info.image_height;
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    std::snprintf(d.message, sizeof(d.message), "image of %lldx%lld pixels is too large",
                  static_cast<long long>(width), static_cast<long long>(height));
    std::longjmp(d.failed, 1);
  }
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d.info);

  d.surface = surfaceForRows(static_cast<int>(d.info.output_width),
                             static_cast<int>(d.info.output_height));
  if (!d.surface) {
    std::snprintf(d.message, sizeof(d.message), "%s", SDL_GetError());
    std::longjmp(d.failed, 1);
  }
  if (cmyk) {
    d.row = static_cast<JSAMPLE*>(
        (*d.info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                   static_cast<std::size_t>(d.info.output_width) * 4));
  }
  auto* pixels = static_cast<Uint8*>(d.surface->pixels);
  while (d.info.output_scanline < d.info.output_height) {
    Uint8* line = pixels + static_cast<std::size_t>(d.info.output_scanline) *
                               static_cast<std::size_t>(d.surface->pitch);
    JSAMPROW target = cmyk ? d.row : line;
    if (jpeg_read_scanlines(&d.info, &target, 1) != 1) continue;
    if (cmyk) cmykToRgb(d.row, line, d.info.output_width, d.info.saw_Adobe_marker);
  }
  // The bytes after the last scan are not needed.
  jpeg_abort_decompress(&d.info);
}

bool decodeGuarded(JpegDecode& d) {
  if (setjmp(d.failed)) return false;
  decodeInto(d);
  return true;
}

}  // namespace

bool isJpegSignature(const unsigned char* data, std::size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool readJpegSize(const unsigned char* data, std::size_t size, uint64_t& width, uint64_t& height) {
  if (!isJpegSignature(data, size)) return false;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const unsigned char marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
    // Start-of-frame markers: C0-CF except C4 (tables), C8 (reserved), CC (tables).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > size || length < 7) return false;
      height = std::size_t{data[at + 5]} << 8 | data[at + 6];
      width = std::size_t{data[at + 7]} << 8 | data[at + 8];
      return true;
    }
    if (marker == 0xDA || marker == 0xD9 || length < 2) return false;  // scan or end first
    at += 2 + length;
  }
  return false;
}

SDL_Surface* readJpegSurface(SDL_IOStream* stream) {
  const Sint64 start = SDL_TellIO(stream);
  void* memory = memAlloc(sizeof(JpegDecode), MC_IMAGE);
  if (!memory) {
    SDL_OutOfMemory();
    return nullptr;
  }
  auto* d = new (memory) JpegDecode();
  std::memset(&d->info, 0, sizeof(d->info));
  d->info.err = jpeg_std_error(&d->errors);
  d->errors.error_exit = jpegError;
  d->errors.emit_message = jpegMessage;
  d->stream = stream;
  const bool decoded = decodeGuarded(*d);
  SDL_Surface* surface = d->surface;
  if (!decoded) {
    SDL_SetError("Error reading the JPEG file: %s", d->message);
    SDL_DestroySurface(surface);
    surface = nullptr;
  }
  jpeg_destroy_decompress(&d->info);
  d->~JpegDecode();
  memFree(memory);
  if (!surface && start >= 0) SDL_SeekIO(stream, start, SDL_IO_SEEK_SET);
  return surface;
}

}  // namespace Halvex
