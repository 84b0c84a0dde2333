// Loading a JPEG: ImageMgr::loadFromMemory (the kit's reader into an RGB24
// surface, adopted by a new image, closed again) against libjpeg alone
// decoding the same bytes into an RGB buffer allocated for each picture, as a
// ratio of processor time (which includes the kernel's, so page faults count).
// The libjpeg side runs twice: with its buffer from the C heap, and from the
// kit allocator, which maps blocks above 512 KiB fresh from the system each
// time, as it does for every surface; the second ratio shows the reader's own
// cost. The sides alternate in short windows and the best window of each
// counts, which keeps the ratios steady on a busy machine.
// Run: bench_jpeg [rounds, default 7] [width, default 1024] [height, default 768]
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "core/main.h"
#include "core/memory.h"
#include "gfx/image_mgr.h"
#include "gfx/jpeg_reader.h"
#include "thread_clock.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A photo-like picture: smooth gradients with some edges, quality 85, 4:2:0.
Bytes encode(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 255 / width);
      row[x * 3 + 1] = static_cast<unsigned char>(y * 255 / height);
      row[x * 3 + 2] = static_cast<unsigned char>(((x / 64 + y / 64) % 2) * 160 + (x ^ y) % 32);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// libjpeg on its own: the same bytes into an RGB buffer, allocated for each
// picture as a loader must (`allocate` gives and takes it back).
void decodeDirect(const Bytes& jpeg, void* (*allocate)(size_t), void (*release)(void*)) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  auto* rgb = static_cast<unsigned char*>(
      allocate(static_cast<size_t>(info.output_width) * info.output_height * 3));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  release(rgb);
}

void* systemAllocate(size_t size) {
  return std::malloc(size);
}
void systemRelease(void* p) {
  std::free(p);
}
void* kitAllocate(size_t size) {
  return Halvex::memAlloc(size, Halvex::MC_IMAGE);
}
void kitRelease(void* p) {
  Halvex::memFree(p);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int width = argc > 2 ? std::max(8, std::atoi(argv[2])) : 1024;
  const int height = argc > 3 ? std::max(8, std::atoi(argv[3])) : 768;
  Halvex::Main* main = Halvex::Main::Instance();
  Halvex::ImageMgr* images = main->getImageMgr();
  const Bytes jpeg = encode(width, height);
  constexpr int kLoadsPerWindow = 10;

  double bestKit = 1e9, bestDirect = 1e9, bestReader = 1e9, bestDirectKitMemory = 1e9;
  for (int round = 0; round < rounds; ++round) {
    double start = threadSeconds();
    for (int i = 0; i < kLoadsPerWindow; ++i) {
      const int id = images->loadFromMemory(jpeg.data(), jpeg.size(), "bench");
      if (id <= 0) {
        std::fprintf(stderr, "the kit refused the picture: %s\n", SDL_GetError());
        return 1;
      }
      images->close(id);
    }
    bestKit = std::min(bestKit, (threadSeconds() - start) / kLoadsPerWindow);
    start = threadSeconds();
    for (int i = 0; i < kLoadsPerWindow; ++i) decodeDirect(jpeg, systemAllocate, systemRelease);
    bestDirect = std::min(bestDirect, (threadSeconds() - start) / kLoadsPerWindow);
    start = threadSeconds();
    for (int i = 0; i < kLoadsPerWindow; ++i) decodeDirect(jpeg, kitAllocate, kitRelease);
    bestDirectKitMemory =
        std::min(bestDirectKitMemory, (threadSeconds() - start) / kLoadsPerWindow);
    start = threadSeconds();
    for (int i = 0; i < kLoadsPerWindow; ++i) {
      SDL_IOStream* stream = SDL_IOFromConstMem(jpeg.data(), jpeg.size());
      SDL_DestroySurface(Halvex::readJpegSurface(stream));
      SDL_CloseIO(stream);
    }
    bestReader = std::min(bestReader, (threadSeconds() - start) / kLoadsPerWindow);
  }
  std::printf("JPEG %dx%d, %zu bytes: kit %.3f ms, libjpeg alone %.3f ms, kit / libjpeg %.3f\n",
              width, height, jpeg.size(), bestKit * 1e3, bestDirect * 1e3, bestKit / bestDirect);
  std::printf(
      "  the kit's reader on its own %.3f ms; libjpeg alone into kit-allocator memory "
      "%.3f ms, kit / that %.3f\n",
      bestReader * 1e3, bestDirectKitMemory * 1e3, bestKit / bestDirectKitMemory);
  Halvex::Main::Terminate();
  return 0;
}
