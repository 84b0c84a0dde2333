// Decoding image bytes: the PNG reader's formats and transparency rules, BMP
// through SDL, and bad input of every kind ending in a code, never a crash.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/memory.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/png_reader.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

using testing::Bytes;
using testing::PngSpec;

// One row of the decode table: the PNG to encode, the surface format the loader must produce, its
// colour key and the colours of the two left-most pixels of the top row.
struct DecodeCase {
  const char* what;
  PngSpec spec;
  SDL_PixelFormat format;
  // Case -2 is resolved at test time through SDL_MapSurfaceRGB, because the raw key value depends
  // on the surface's format; any other non-negative value is compared as is.
  int64_t key;      // -1: no colour key; -2: the key is RGB(10,20,30) mapped
  uint32_t first;   // pixel (0,0) as 0xRRGGBBAA
  uint32_t second;  // pixel (1,0)
};

// Width defaults to 2 so that each case has the two pixels the table checks; every other field
// keeps PngSpec's default.
PngSpec spec(int colorType, int bitDepth, Bytes pixels, int width = 2) {
  PngSpec s;
  s.width = width;
  s.colorType = colorType;
  s.bitDepth = bitDepth;
  s.pixels = std::move(pixels);
  return s;
}

std::vector<DecodeCase> decodeCases() {
  const std::vector<testing::PngRgb> palette{{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
  std::vector<DecodeCase> cases;

  // Only entry 1 is fully transparent and the rest are opaque, so the image stays INDEX8 with
  // index 1 as its colour key.
  PngSpec oneZero = spec(PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  oneZero.palette = palette;
  oneZero.transparency = {255, 0, 255};
  cases.push_back({"palette, one 0 entry: index key", oneZero, SDL_PIXELFORMAT_INDEX8, 1,
                   0xC80000FF, 0x00C800FF});

  // An alpha of 128 cannot be expressed as a key, so the image becomes RGBA and pixel 1 keeps
  // alpha 0x80.
  PngSpec half = spec(PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  half.palette = palette;
  half.transparency = {255, 128};
  cases.push_back(
      {"palette, a 128 entry: RGBA", half, SDL_PIXELFORMAT_ABGR8888, -1, 0xC80000FF, 0x00C80080});

  // Two transparent entries cannot share one key, so this also becomes RGBA, with alpha 0 on both
  // pixels.
  PngSpec twoZeros = spec(PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  twoZeros.palette = palette;
  twoZeros.transparency = {0, 0};
  cases.push_back({"palette, two 0 entries: RGBA", twoZeros, SDL_PIXELFORMAT_ABGR8888, -1,
                   0xC8000000, 0x00C80000});

  // At 1 bit per pixel, 0x40 is 0100 0000: pixel 0 reads bit 0 (index 0, red) and pixel 1 reads
  // bit 1 (index 1, green).
  PngSpec packed = spec(PNG_COLOR_TYPE_PALETTE, 1, {0x40}, 2);
  packed.palette = {palette[0], palette[1]};
  cases.push_back(
      {"1-bit palette unpacked", packed, SDL_PIXELFORMAT_INDEX8, -1, 0xC80000FF, 0x00C800FF});

  // Pixels may name entries a short palette does not have: they show black.
  PngSpec shortPalette = spec(PNG_COLOR_TYPE_PALETTE, 8, {1, 200});
  // Index 1 is green, 0x00C800FF; index 200 lies past the two entries and must read as opaque
  // black.
  shortPalette.palette = {palette[0], palette[1]};
  cases.push_back({"index past a short palette: black", shortPalette, SDL_PIXELFORMAT_INDEX8, -1,
                   0x00C800FF, 0x000000FF});

  // The transparent colour in RGB stays a colour key on an RGB24 surface, which is why the case
  // uses -2; pixel 0 is 10,20,30, or 0x0A141E.
  PngSpec rgbKey = spec(PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 1, 2, 3});
  rgbKey.transparent = testing::PngRgb{10, 20, 30};
  cases.push_back(
      {"RGB with a transparent colour", rgbKey, SDL_PIXELFORMAT_RGB24, -2, 0x0A141EFF, 0x010203FF});

  // Grey 77 is 0x4D, read back as 0x4D4D4D through an INDEX8 grey palette.
  cases.push_back({"grey: grey ramp", spec(PNG_COLOR_TYPE_GRAY, 8, {77, 255}),
                   SDL_PIXELFORMAT_INDEX8, -1, 0x4D4D4DFF, 0xFFFFFFFF});
  // 0xF0 holds two 4-bit samples: 15 is scaled to 255 (white) and 0 stays black.
  cases.push_back({"4-bit grey expanded", spec(PNG_COLOR_TYPE_GRAY, 4, {0xF0}),
                   SDL_PIXELFORMAT_INDEX8, -1, 0xFFFFFFFF, 0x000000FF});

  // The transparent grey 90 (0x5A) becomes alpha 0 on an RGBA surface instead of a key, as the -1
  // shows.
  PngSpec greyKey = spec(PNG_COLOR_TYPE_GRAY, 8, {77, 90});
  greyKey.transparentGrey = 90;
  cases.push_back({"transparent grey becomes alpha", greyKey, SDL_PIXELFORMAT_ABGR8888, -1,
                   0x4D4D4DFF, 0x5A5A5A00});

  // Each pixel is a grey/alpha pair: (77,128) gives 0x4D4D4D80 and (1,2) gives 0x01010102.
  cases.push_back({"grey with alpha becomes RGBA",
                   spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 128, 1, 2}), SDL_PIXELFORMAT_ABGR8888,
                   -1, 0x4D4D4D80, 0x01010102});
  // Each 16-bit sample keeps only its high byte, so 1,9 becomes 0x01 and the low bytes 9 and 0
  // vanish.
  cases.push_back({"16-bit RGBA stripped",
                   spec(PNG_COLOR_TYPE_RGBA, 16, {1, 9, 2, 9, 3, 9, 4, 9, 5, 0, 6, 0, 7, 0, 8, 0}),
                   SDL_PIXELFORMAT_ABGR8888, -1, 0x01020304, 0x05060708});
  return cases;
}

TEST(PngReader, FormatsAndTransparencyRules) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  // Each case is loaded under its own name, case0, case1 and so on.
  int n = 0;
  for (const DecodeCase& c : decodeCases()) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = testing::writePng(c.spec);
    const int id =
        images->loadFromMemory(bytes.data(), bytes.size(), ("case" + std::to_string(n++)).c_str());
    // A positive id means the load succeeded; on failure, SDL's error text is printed.
    ASSERT_GT(id, 0) << SDL_GetError();
    SDL_Surface* surface = images->get(id)->getSurface();
    EXPECT_EQ(surface->format, c.format) << SDL_GetPixelFormatName(surface->format);
    Uint32 key = 0;
    // keyed is true only when the surface has a colour key set.
    const bool keyed = SDL_GetSurfaceColorKey(surface, &key);
    if (c.key == -1) {
      EXPECT_FALSE(keyed);
    } else {
      ASSERT_TRUE(keyed);
      const Uint32 expected =
          c.key == -2 ? SDL_MapSurfaceRGB(surface, 10, 20, 30) : static_cast<Uint32>(c.key);
      EXPECT_EQ(key, expected);
    }
    // Read with the key switched off, so keyed pixels show their colour.
    SDL_SetSurfaceColorKey(surface, false, 0);
    // With the key switched off, a keyed pixel such as index 1 in the first case still reads back
    // as its palette colour.
    EXPECT_EQ(testing::surfacePixel(surface, 0, 0), c.first);
    EXPECT_EQ(testing::surfacePixel(surface, 1, 0), c.second);
    // The key is restored so the image stays as it was loaded.
    if (keyed) SDL_SetSurfaceColorKey(surface, true, key);
  }
  images->close(0);
}

TEST(PngReader, MemoryComesFromTheKitAllocatorAndGoesBack) {
  testing::KitSession kit;
  const Bytes bytes = testing::writePng(spec(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
  // The previous level is saved and restored at once after the read, before any ASSERT can leave
  // the test with tracking still raised.
  const int previous = memGetTrackingLevel();
  memSetTrackingLevel(4);  // the live table tells whose memory a free returns
  const MemCategoryStats before = memGetCategoryStats(MC_IMAGE);
  // This calls the reader directly on a memory stream, without ImageMgr, so the counts cover only
  // decoding.
  SDL_IOStream* stream = SDL_IOFromConstMem(bytes.data(), bytes.size());
  SDL_Surface* surface = readPngSurface(stream);
  SDL_CloseIO(stream);
  // These stats are taken while the surface is still alive, so equal allocation and free counts
  // with unchanged net bytes mean every MC_IMAGE block the decoder took had already gone back by
  // the time it returned.
  const MemCategoryStats after = memGetCategoryStats(MC_IMAGE);
  memSetTrackingLevel(previous);
  ASSERT_NE(surface, nullptr);
  SDL_DestroySurface(surface);
  EXPECT_GT(after.allocations, before.allocations);
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
  EXPECT_EQ(after.netBytes, before.netBytes);
}

using testing::withSize;

// The length must not exceed bytes.size(); no check is made.
Bytes prefix(const Bytes& bytes, size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + length);
}

TEST(LoadFromMemory, BadInputGivesCodesAndSdlErrorText) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  const Bytes png = testing::writePng(spec(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
  SDL_Surface* small =
      testing::makeRgbaSurface(2, 2, {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff});
  const Bytes bmp = testing::writeBmp(small);
  SDL_DestroySurface(small);
  Bytes hugeBmp = bmp;
  hugeBmp[20] = 0x10;  // width 0x100002: a few bytes claiming gigabytes
  // 33 zero bytes behind a GIF signature: the format is recognisable but unsupported, so it ends
  // in -236.
  Bytes gif(33, 0);
  std::memcpy(gif.data(), "GIF89a", 6);
  Bytes badCrc = png;
  badCrc[png.size() - 20] ^= 0xff;  // inside the image data

  struct Case {
    const char* what;
    Bytes bytes;
    const char* name;
    int code;
    const char* sdlError;  // null: not checked
  };
  // Going by these cases, -492 covers both a buffer too short to identify and a name starting with
  // '#', while -502 is returned only for an empty name.
  const std::vector<Case> cases{
      {"empty name", png, "", -502, nullptr},
      {"32 bytes", prefix(png, 32), "a", -492, nullptr},
      {"GIF signature", gif, "a", -236, nullptr},
      {"truncated PNG", prefix(png, 45), "a", -236, "Error reading the PNG file."},
      {"corrupt PNG data", badCrc, "a", -236, "Error reading the PNG file."},
      {"PNG wider than the limit", withSize(png, 20000, 1), "a", -236,
       "Error reading the PNG file."},
      {"PNG with too many pixels", withSize(png, 16384, 16384), "a", -236,
       "Error reading the PNG file."},
      {"truncated BMP", prefix(bmp, 40), "a", -236, nullptr},
      {"BMP claiming a huge size", hugeBmp, "a", -236, "BMP image is too large"},
      {"reserved name", png, "#a", -492, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The SDL error and the captured log are cleared first, so each case is judged only on its own
    // output.
    SDL_ClearError();
    kit.clear();
    EXPECT_EQ(images->loadFromMemory(c.bytes.data(), c.bytes.size(), c.name), c.code);
    if (c.sdlError) {
      EXPECT_STREQ(SDL_GetError(), c.sdlError);
    }
    // Every format failure writes the same log line and leaves some SDL error, even where the
    // exact text is not pinned.
    if (c.code == -236) {
      EXPECT_EQ(kit.text(), "\n[ImageMgr] Error: image buffer format is not supported.\n");
      EXPECT_STRNE(SDL_GetError(), "");
    }
  }
  // Null data with a nonzero size is refused with -492, the same code as a short buffer.
  EXPECT_EQ(images->loadFromMemory(nullptr, 100, "a"), -492);
  // None of the failed loads above left an image registered.
  EXPECT_EQ(images->getCount(), 0u);
  // The same bytes, whole, still load.
  EXPECT_GT(images->loadFromMemory(png.data(), png.size(), "png"), 0);
  EXPECT_GT(images->loadFromMemory(bmp.data(), bmp.size(), "bmp"), 0);
  images->close(0);
}

TEST(LoadFromMemory, BmpKeepsItsPixels) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  const std::vector<uint32_t> colours{0xff0000ff, 0x00ff00ff, 0x0000ffff, 0x102030ff};
  SDL_Surface* source = testing::makeRgbaSurface(2, 2, colours);
  const Bytes bmp = testing::writeBmp(source);
  SDL_DestroySurface(source);
  const int id = images->loadFromMemory(bmp.data(), bmp.size(), "bmp");
  ASSERT_GT(id, 0);
  SDL_Surface* surface = images->get(id)->getSurface();
  // The colours run row by row, so i%2 is the column and i/2 the row; i=3 is (1,1), 0x102030ff.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(testing::surfacePixel(surface, i % 2, i / 2), colours[i]) << i;
  images->close(id);
}

TEST(PngReader, FailedReadLeavesTheStreamWhereItBegan) {
  testing::KitSession kit;
  Bytes bytes(8, 0x55);  // some leading bytes, then a cut PNG
  const Bytes png = testing::writePng(spec(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
  // The PNG starts at offset 8 and is cut after 50 bytes, so the reader fails partway through.
  bytes.insert(bytes.end(), png.begin(), png.begin() + 50);
  SDL_IOStream* stream = SDL_IOFromConstMem(bytes.data(), bytes.size());
  SDL_SeekIO(stream, 8, SDL_IO_SEEK_SET);
  EXPECT_EQ(readPngSurface(stream), nullptr);
  // On failure the reader seeks back to where it started, offset 8, not to 0 or to where the read
  // stopped.
  EXPECT_EQ(SDL_TellIO(stream), 8);
  SDL_CloseIO(stream);
}

// Returns the whole file; a path that cannot be opened yields an empty buffer.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Found by the fuzzer: 42 bytes whose second chunk claims 256 MiB made the
// decoder ask for that much before reading it.
TEST(PngReader, ClaimedChunkLengthsAllocateNothingHuge) {
  testing::KitSession kit;
  const Bytes bytes =
      readFile(std::filesystem::path(HALVEX_GFX_TEST_DIR) / "fuzz_inputs/png_huge_chunk_length");
  // The replay only means something if the input is the 42-byte file described above.
  ASSERT_EQ(bytes.size(), 42u);
  const int previous = memGetTrackingLevel();
  memSetTrackingLevel(8);  // size histograms
  const MemSizeHistogram before = memGetSizeHistogram(MC_IMAGE);
  EXPECT_EQ(kit.main()->getImageMgr()->loadFromMemory(bytes.data(), bytes.size(), "huge"), -236);
  const MemSizeHistogram after = memGetSizeHistogram(MC_IMAGE);
  memSetTrackingLevel(previous);
  EXPECT_STREQ(SDL_GetError(), "Error reading the PNG file.");
  const unsigned largest = kMemHistogramBuckets - 1;  // requests above 4 MiB
  // The count of requests above 4 MiB must not grow while the bad PNG is rejected.
  EXPECT_EQ(after.counts[largest], before.counts[largest]);
}

// The fuzzer's seeds cover interlacing, 2- and 16-bit samples and paletted
// BMPs; every one must decode. Inputs the fuzzer once broke on must come back
// with an id or a code.
TEST(LoadFromMemory, FuzzSeedsDecodeAndKeptFindingsReplay) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  const std::filesystem::path root(HALVEX_GFX_TEST_DIR);
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz_seeds")) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes bytes = readFile(entry.path());
    const int id = images->loadFromMemory(bytes.data(), bytes.size(), "seed");
    // Every seed must decode.
    EXPECT_GT(id, 0) << SDL_GetError();
    images->close(id);
    ++seeds;
  }
  // The count guards against an empty or missing seed directory passing without checking anything.
  EXPECT_GE(seeds, 7);
  // Kept findings are optional; without the directory only the seeds are checked.
  if (!std::filesystem::exists(root / "fuzz_inputs")) return;
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz_inputs")) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes bytes = readFile(entry.path());
    const int id = images->loadFromMemory(bytes.data(), bytes.size(), "finding");
    // A finding may load or fail with a negative code; only 0 counts as wrong.
    EXPECT_NE(id, 0);
    if (id > 0) images->close(id);
  }
}

}  // namespace
}  // namespace Halvex
