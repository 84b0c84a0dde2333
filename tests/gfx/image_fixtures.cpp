/*
 * Builds inputs for image tests and reads back what they produce. PNG bytes are encoded in memory
 * through libpng write callbacks, BMP bytes through an SDL dynamic memory stream, and RGBA
 * surfaces are made from packed 0xRRGGBBAA values. makeRgbaSurface, surfacePixel and screenPixel
 * share that one packing, so expected pixels compare directly with what is read back.
 * ScreenSession opens screen 0 at a given size and clears it to opaque black before any test
 * draws; openScreen opens further screens the same way.
 */
#include "image_fixtures.h"

#include <png.h>
#include <zlib.h>

#include "config/config_mgr.h"
#include "config/screen.h"

namespace Halvex::testing {

namespace {
// libpng write callback that appends each block of encoded bytes to the Bytes buffer registered as
// the io pointer by png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Flushing does nothing because every byte is already in memory.
void noFlush(png_structp) {}
}  // namespace

// Overwrites the IHDR width and height of an encoded PNG as big-endian values at offsets 16 and
// 20, then recomputes the chunk CRC so the altered header still carries a matching checksum. The
// input must hold at least 33 bytes.
Bytes withSize(Bytes png, uint32_t width, uint32_t height) {
  constexpr size_t kIhdrData = 16;  // signature 8, length 4, type 4
  for (int i = 0; i < 4; ++i) {
    png[kIhdrData + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    png[kIhdrData + 4 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  // The CRC covers the 4 type bytes at offset 12 and the 13 IHDR data bytes, 17 in all, and is
  // stored right after them at offset 29, which is 16 plus 13.
  const uLong crc = crc32(0, png.data() + 12, 17);  // type and 13 data bytes
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  return png;
}

// Encodes the spec as a PNG in memory. On a libpng error, control jumps back to the setjmp branch,
// which frees both structs and returns an empty buffer.
Bytes writePng(const PngSpec& spec) {
  // Everything with a destructor exists before setjmp.
  Bytes out;
  std::vector<png_color> palette;
  for (const PngRgb& c : spec.palette) palette.push_back(png_color{c.r, c.g, c.b});
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Clearing out means a failure shows up as an empty result rather than as partly written bytes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // The same colour record carries either an RGB key or a grey key, whichever the spec sets.
  png_color_16 colour{};
  if (spec.transparent) {
    colour.red = spec.transparent->r;
    colour.green = spec.transparent->g;
    colour.blue = spec.transparent->b;
  }
  if (spec.transparentGrey) colour.gray = *spec.transparentGrey;
  // A per-entry alpha table takes precedence; the single-colour key is used only when no table is
  // given.
  if (!spec.transparency.empty()) {
    png_set_tRNS(png, info, const_cast<png_bytep>(spec.transparency.data()),
                 static_cast<int>(spec.transparency.size()), nullptr);
  } else if (spec.transparent || spec.transparentGrey) {
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  // Rows are taken as equal slices of spec.pixels, so pixels must hold exactly height rows,
  // already packed in the PNG row format.
  const size_t rowBytes = spec.pixels.size() / static_cast<size_t>(spec.height);
  for (int row = 0; row < spec.height; ++row) {
    png_write_row(png,
                  const_cast<png_bytep>(spec.pixels.data() + rowBytes * static_cast<size_t>(row)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Saves the surface as a BMP into a growable memory stream and copies the stream's bytes out; an
// empty result means the save failed. Passing false keeps the stream open so its size can be read,
// and it is closed once below.
Bytes writeBmp(SDL_Surface* surface) {
  SDL_IOStream* stream = SDL_IOFromDynamicMem();
  Bytes out;
  if (SDL_SaveBMP_IO(surface, stream, false)) {
    out.resize(static_cast<size_t>(SDL_GetIOSize(stream)));
    SDL_SeekIO(stream, 0, SDL_IO_SEEK_SET);
    SDL_ReadIO(stream, out.data(), out.size());
  }
  SDL_CloseIO(stream);
  return out;
}

// Each entry is 0xRRGGBBAA and entries run row by row, so pixels must hold width * height values.
SDL_Surface* makeRgbaSurface(int width, int height, const std::vector<uint32_t>& pixels) {
  SDL_Surface* surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y * width + x)];
      SDL_WriteSurfacePixel(surface, x, y, c >> 24, (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
    }
  }
  return surface;
}

// Packs the pixel back as 0xRRGGBBAA, the inverse of makeRgbaSurface, so a written value reads
// back unchanged.
uint32_t surfacePixel(SDL_Surface* surface, int x, int y) {
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, &a);
  return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | a;
}

// Reads one screen pixel into a temporary surface and returns it in the same packing, or a fixed
// sentinel when the read fails.
uint32_t screenPixel(SDL_Renderer* renderer, int x, int y) {
  const SDL_Rect area{x, y, 1, 1};
  SDL_Surface* read = SDL_RenderReadPixels(renderer, &area);
  if (!read) return 0xdeadbeef;
  const uint32_t pixel = surfacePixel(read, 0, 0);
  SDL_DestroySurface(read);
  return pixel;
}

// Opens screen 0 at the requested size with presentation disabled, then clears it so undrawn
// pixels read back as 0x000000ff.
ScreenSession::ScreenSession(int width, int height) : width_(width), height_(height) {
  screen_ = main()->getConfigMgr()->get(0);
  screen_->setSize(width, height);
  screen_->setPresentation(SP_DISABLED, width, height);
  screen_->setRenderDriver(1);
  screen_->open();
  clearScreen();
}

SDL_Renderer* ScreenSession::renderer() const {
  return screen_->getRenderer();
}

// Creates, sizes, opens and clears an extra screen with the session's size, and returns its id.
int ScreenSession::openScreen(const char* name) {
  ConfigMgr* config = main()->getConfigMgr();
  const int id = config->create(name, 0);
  Screen* other = config->get(id);
  other->setSize(width_, height_);
  other->setPresentation(SP_DISABLED, width_, height_);
  other->setRenderDriver(1);
  other->open();
  clearScreen(other->getRenderer());
  return id;
}

// A null target means the session's own renderer; with no renderer at all, nothing is cleared.
void ScreenSession::clearScreen(SDL_Renderer* target) {
  SDL_Renderer* r = target ? target : renderer();
  if (!r) return;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
}

}  // namespace Halvex::testing
