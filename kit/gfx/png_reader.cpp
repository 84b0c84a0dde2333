#include "gfx/png_reader.h"

#include <png.h>

#include <csetjmp>

#include "core/memory.h"

namespace Halvex {

namespace {

// libpng sizes a chunk's buffer from the length the file claims, before it
// reads a byte of it: a few bytes could ask for gigabytes. No buffer of an
// image within the size limits comes near this.
constexpr png_alloc_size_t kMaxPngAllocation = png_alloc_size_t{16} << 20;

png_voidp pngAlloc(png_structp, png_alloc_size_t size) {
  return size > kMaxPngAllocation ? nullptr : memAlloc(size, MC_IMAGE);
}
void pngFree(png_structp, png_voidp ptr) {
  memFree(ptr);
}

// libpng's own handlers print to stderr; the kit reports through SDL's error.
void pngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t length) {
  auto* stream = static_cast<SDL_IOStream*>(png_get_io_ptr(png));
  if (SDL_ReadIO(stream, out, length) != length) png_error(png, "Read Error");
}

// Everything the decoding touches, kept outside the frame that calls setjmp so
// it survives a longjmp intact.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  SDL_Surface* surface = nullptr;
  png_bytep* rows = nullptr;
  bool outOfMemory = false;
};

SDL_PixelFormat formatFor(int channels, int bitDepth) {
  if (channels == 3) return SDL_PIXELFORMAT_RGB24;
  if (channels == 4) return SDL_PIXELFORMAT_ABGR8888;
  switch (channels * bitDepth) {
    case 1:
      return SDL_PIXELFORMAT_INDEX1MSB;
    case 4:
      return SDL_PIXELFORMAT_INDEX4MSB;
    case 8:
      return SDL_PIXELFORMAT_INDEX8;
    case 12:
      return SDL_PIXELFORMAT_XRGB4444;
    case 15:
      return SDL_PIXELFORMAT_XRGB1555;
    case 16:
      return SDL_PIXELFORMAT_RGB565;
    default:
      return SDL_PIXELFORMAT_UNKNOWN;
  }
}

// A colour key read from the transparency chunk: a palette index or a colour.
struct TransparentColour {
  bool isIndex = false;
  bool isColour = false;
  int index = 0;
  Uint8 red = 0, green = 0, blue = 0;
};

// A palette with only opaque entries and at most one fully transparent one
// becomes a colour key; any other transparency needs a full alpha channel.
TransparentColour readTransparency(PngDecode& d, int colorType) {
  TransparentColour key;
  if (!png_get_valid(d.png, d.info, PNG_INFO_tRNS)) return key;
  png_bytep alphas = nullptr;
  int count = 0;
  png_color_16p colour = nullptr;
  png_get_tRNS(d.png, d.info, &alphas, &count, &colour);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    int zeroIndex = -1;
    bool keyable = true;
    for (int i = 0; i < count && keyable; ++i) {
      if (alphas[i] == 0) {
        if (zeroIndex >= 0) keyable = false;
        zeroIndex = i;
      } else if (alphas[i] != 255) {
        keyable = false;
      }
    }
    if (!keyable) {
      png_set_expand(d.png);
    } else if (zeroIndex >= 0) {
      key.isIndex = true;
      key.index = zeroIndex;
    }
  } else if (colorType == PNG_COLOR_TYPE_RGB && colour) {
    key.isColour = true;
    key.red = static_cast<Uint8>(colour->red & 0xff);
    key.green = static_cast<Uint8>(colour->green & 0xff);
    key.blue = static_cast<Uint8>(colour->blue & 0xff);
  }
  return key;
}

void fillPalette(PngDecode& d, int colorType) {
  SDL_Palette* palette = SDL_CreateSurfacePalette(d.surface);
  if (!palette) return;
  SDL_Color colours[256];
  int count = 0;
  if (colorType == PNG_COLOR_TYPE_GRAY) {
    count = palette->ncolors < 256 ? palette->ncolors : 256;
    for (int i = 0; i < count; ++i) {
      const Uint8 level = static_cast<Uint8>(i * 255 / (count > 1 ? count - 1 : 1));
      colours[i] = SDL_Color{level, level, level, 255};
    }
  } else {
    png_colorp entries = nullptr;
    int entryCount = 0;
    if (!png_get_PLTE(d.png, d.info, &entries, &entryCount)) return;
    const int available = palette->ncolors < 256 ? palette->ncolors : 256;
    const int given = entryCount < available ? entryCount : available;
    for (int i = 0; i < given; ++i) {
      colours[i] = SDL_Color{entries[i].red, entries[i].green, entries[i].blue, 255};
    }
    // Pixels may use indices past a short palette; they show black, as in
    // libpng's own expansion (a new SDL palette would show them white).
    for (int i = given; i < available; ++i) colours[i] = SDL_Color{0, 0, 0, 255};
    count = available;
  }
  SDL_SetPaletteColors(palette, colours, 0, count);
}

// The decoding proper. libpng leaves through a longjmp on any error; every
// result lands in `d` first, so the caller can clean up after one.
[[gnu::noinline]] void decodeInto(PngDecode& d, SDL_IOStream* stream) {
  png_set_read_fn(d.png, stream, pngRead);
  png_set_user_limits(d.png, kMaxImageSide, kMaxImageSide);
  png_read_info(d.png, d.info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(d.png, d.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (static_cast<int64_t>(width) * height > kMaxImagePixels) png_error(d.png, "Image too large");

  png_set_strip_16(d.png);
  png_set_packing(d.png);
  if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand(d.png);
  const TransparentColour key = readTransparency(d, colorType);
  // A transparent grey has become grey with alpha through the expansion above.
  const bool greyWithAlpha =
      colorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
      (colorType == PNG_COLOR_TYPE_GRAY && png_get_valid(d.png, d.info, PNG_INFO_tRNS));
  if (greyWithAlpha) png_set_gray_to_rgb(d.png);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  png_get_IHDR(d.png, d.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  const int channels = png_get_channels(d.png, d.info);

  const SDL_PixelFormat format = formatFor(channels, bitDepth);
  if (format == SDL_PIXELFORMAT_UNKNOWN) png_error(d.png, "Unsupported pixel layout");
  d.surface = SDL_CreateSurface(static_cast<int>(width), static_cast<int>(height), format);
  if (!d.surface) return;  // SDL's own error text stays
  if (png_get_rowbytes(d.png, d.info) > static_cast<size_t>(d.surface->pitch)) {
    png_error(d.png, "Row larger than the surface");
  }

  if (SDL_ISPIXELFORMAT_INDEXED(format)) fillPalette(d, colorType);
  if (key.isIndex) SDL_SetSurfaceColorKey(d.surface, true, static_cast<Uint32>(key.index));
  if (key.isColour) {
    SDL_SetSurfaceColorKey(d.surface, true,
                           SDL_MapSurfaceRGB(d.surface, key.red, key.green, key.blue));
  }

  d.rows = static_cast<png_bytep*>(memAlloc(sizeof(png_bytep) * (height ? height : 1), MC_IMAGE));
  if (!d.rows) {
    d.outOfMemory = true;
    return;
  }
  auto* pixels = static_cast<png_bytep>(d.surface->pixels);
  for (png_uint_32 row = 0; row < height; ++row) {
    d.rows[row] = pixels + static_cast<size_t>(row) * static_cast<size_t>(d.surface->pitch);
  }
  // The chunks after the image data are not needed; stopping here also keeps
  // files from tools that write them carelessly readable.
  png_read_image(d.png, d.rows);
}

bool decodeGuarded(PngDecode& d, SDL_IOStream* stream) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  decodeInto(d, stream);
  return true;
}

}  // namespace

SDL_Surface* readPngSurface(SDL_IOStream* stream) {
  const Sint64 start = SDL_TellIO(stream);
  PngDecode d;
  d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, nullptr,
                                   pngAlloc, pngFree);
  if (!d.png) {
    SDL_SetError("Couldn't allocate memory for PNG file or incompatible PNG dll");
  } else {
    d.info = png_create_info_struct(d.png);
    if (!d.info) SDL_SetError("Couldn't create image information for PNG file");
  }
  bool done = false;
  if (d.info) {
    const bool decoded = decodeGuarded(d, stream);
    if (!decoded) {
      SDL_SetError("Error reading the PNG file.");
    } else if (d.outOfMemory) {
      SDL_SetError("Out of memory");
    } else {
      done = d.surface != nullptr;
    }
  }
  if (d.png) png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
  if (d.rows) memFree(d.rows);
  if (done) return d.surface;
  SDL_DestroySurface(d.surface);
  if (start >= 0) SDL_SeekIO(stream, start, SDL_IO_SEEK_SET);
  return nullptr;
}

}  // namespace Halvex
