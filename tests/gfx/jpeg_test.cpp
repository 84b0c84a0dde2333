// Decoding JPEG pictures: every layout gives the pixels libjpeg itself gives,
// from memory, a file and a tiled level; damaged, truncated and oversized
// files end in a code and one message, never a crash or a huge allocation.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/jpeg_reader.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tmx_codes.h"

namespace Halvex {
namespace {

using Bytes = std::vector<unsigned char>;

// The default 37x23 is not a multiple of libjpeg's block sizes, so partial blocks get decoded.
struct JpegSpec {
  int width = 37;
  int height = 23;
  int components = 3;  // 1 grey, 3 colour
  bool progressive = false;
  bool fullChroma = false;  // 4:4:4 instead of libjpeg's default 4:2:0
  // Zero adds no restart markers; 1 puts one after every MCU row.
  int restartRows = 0;
  int quality = 85;
};

// A picture with edges and gradients, so every block and the chroma
// upsampling have something to do.
Bytes pattern(const JpegSpec& s) {
  // Channel c scales x by 3+5c and y by 7-c, XORs them and adds 90 on alternate 4x3-pixel cells.
  // For example, x=5, y=2, c=0 gives 15^14 = 1, and x/4+y/3 = 1 is odd, so v = 91.
  Bytes pixels(static_cast<size_t>(s.width) * s.height * s.components);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < s.components; ++c) {
        const int v = ((x * (3 + c * 5)) ^ (y * (7 - c))) + ((x / 4 + y / 3) % 2) * 90;
        pixels[(static_cast<size_t>(y) * s.width + x) * s.components + c] =
            static_cast<unsigned char>(v & 0xff);
      }
    }
  }
  return pixels;
}

// Compresses the pattern with libjpeg.
Bytes encodeJpeg(const JpegSpec& s) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // jpeg_std_error's default error_exit ends the process, so an encoding failure aborts the whole
  // test run rather than returning.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(s.width);
  info.image_height = static_cast<JDIMENSION>(s.height);
  info.input_components = s.components;
  info.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must follow it; quality and progression then
  // override the defaults.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, s.quality, TRUE);
  if (s.progressive) jpeg_simple_progression(&info);
  // libjpeg samples luma at 2x2 by default. Lowering it to 1x1 matches the chroma components and
  // gives full-resolution colour.
  if (s.fullChroma) {
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
  }
  info.restart_in_rows = s.restartRows;
  jpeg_start_compress(&info, TRUE);
  const Bytes pixels = pattern(s);
  while (info.next_scanline < info.image_height) {
    // libjpeg takes non-const rows; the compressor only reads them.
    JSAMPROW row = const_cast<JSAMPLE*>(pixels.data()) +
                   static_cast<size_t>(info.next_scanline) * s.width * s.components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  // jpeg_mem_dest allocated the output with malloc, so it is released with free after the copy.
  std::free(out);
  return bytes;
}

// The RGB pixels libjpeg decodes from the bytes, with its default settings.
Bytes referenceRgb(const Bytes& jpeg, int& width, int& height) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Forcing RGB output makes grey pictures decode to three equal samples, the same layout
  // surfaceRgb produces.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(info.output_scanline) * width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

// The surface's pixels as packed RGB rows.
Bytes surfaceRgb(SDL_Surface* surface) {
  // Converting to RGB24 and copying w*3 bytes per row drops pitch padding. A failed conversion
  // returns an empty vector, which then fails the comparison.
  SDL_Surface* rgb = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_RGB24);
  Bytes out;
  if (!rgb) return out;
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row = static_cast<const unsigned char*>(rgb->pixels) +
                      static_cast<size_t>(y) * static_cast<size_t>(rgb->pitch);
    out.insert(out.end(), row, row + static_cast<size_t>(rgb->w) * 3);
  }
  SDL_DestroySurface(rgb);
  return out;
}

void expectSameAsLibjpeg(const Bytes& jpeg, SDL_Surface* surface) {
  ASSERT_NE(surface, nullptr);
  int width = 0, height = 0;
  const Bytes expected = referenceRgb(jpeg, width, height);
  EXPECT_EQ(surface->w, width);
  EXPECT_EQ(surface->h, height);
  // Bytewise equality, so the reader must reproduce libjpeg's default decode exactly, not just
  // come close.
  EXPECT_TRUE(surfaceRgb(surface) == expected) << "pixels differ from libjpeg's";
}

struct LayoutCase {
  const char* what;
  JpegSpec spec;
};

std::vector<LayoutCase> layouts() {
  std::vector<LayoutCase> cases;
  cases.push_back({"colour 4:2:0, odd size", JpegSpec{}});
  JpegSpec full;
  full.fullChroma = true;
  cases.push_back({"colour 4:4:4", full});
  JpegSpec grey;
  grey.components = 1;
  cases.push_back({"grey", grey});
  JpegSpec progressive;
  progressive.progressive = true;
  progressive.width = 64;
  progressive.height = 48;
  cases.push_back({"progressive", progressive});
  JpegSpec restarts;
  restarts.restartRows = 1;
  restarts.quality = 30;
  cases.push_back({"restart markers, low quality", restarts});
  JpegSpec line;
  line.width = 1;
  line.height = 300;
  cases.push_back({"one pixel wide", line});
  return cases;
}

TEST(JpegReader, PixelsEqualLibjpegsFromMemoryAndFile) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  const std::string scratch = testing::scratchPath("jpeg_file");
  int n = 0;
  for (const LayoutCase& c : layouts()) {
    SCOPED_TRACE(c.what);
    const Bytes jpeg = encodeJpeg(c.spec);
    // Each case needs new names, since image names must be unique; n counts cases and goes up only
    // after the file load.
    const int id =
        images->loadFromMemory(jpeg.data(), jpeg.size(), ("memory" + std::to_string(n)).c_str());
    ASSERT_GT(id, 0) << SDL_GetError();
    expectSameAsLibjpeg(jpeg, images->get(id)->getSurface());

    {
      // The same scratch file is truncated and rewritten for every layout. The inner scope closes
      // it before loading.
      std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(jpeg.data()),
                 static_cast<std::streamsize>(jpeg.size()));
    }
    const int fileId =
        images->loadFromFile(scratch.c_str(), ("file" + std::to_string(n++)).c_str());
    ASSERT_GT(fileId, 0) << kit.text();
    expectSameAsLibjpeg(jpeg, images->get(fileId)->getSurface());
  }
  std::filesystem::remove(scratch);
  // No layout may print anything to the log.
  EXPECT_EQ(kit.text(), "");
  images->close(0);
}

TEST(JpegReader, SizeComesFromTheFrameHeader) {
  JpegSpec s;
  s.width = 300;
  s.height = 7;
  const Bytes jpeg = encodeJpeg(s);
  uint64_t width = 0, height = 0;
  ASSERT_TRUE(readJpegSize(jpeg.data(), jpeg.size(), width, height));
  EXPECT_EQ(width, 300u);
  EXPECT_EQ(height, 7u);
  // Twenty bytes end before the frame header, so no size can be read.
  EXPECT_FALSE(readJpegSize(jpeg.data(), 20, width, height));  // cut before the frame header
  const unsigned char png[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
  EXPECT_FALSE(readJpegSize(png, sizeof(png), width, height));
}

// Offset of the first frame header's height field.
size_t frameSizeAt(const Bytes& jpeg) {
  // Starts past the 2-byte start marker and looks for a baseline (C0) or progressive (C2) frame.
  // After the marker come a 2-byte length and a precision byte, so the height starts at i+5; i+9 <
  // size keeps all four size bytes inside the file.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i + 5;
  }
  return 0;
}

Bytes withFrameSize(Bytes jpeg, int width, int height) {
  const size_t at = frameSizeAt(jpeg);
  // The frame header stores height, then width, each as a 16-bit big-endian value.
  jpeg[at] = static_cast<unsigned char>(height >> 8);
  jpeg[at + 1] = static_cast<unsigned char>(height);
  jpeg[at + 2] = static_cast<unsigned char>(width >> 8);
  jpeg[at + 3] = static_cast<unsigned char>(width);
  return jpeg;
}

// A progressive file whose last scan is repeated `times` more times: every
// scan is cheap to write and costs a pass over the whole picture to decode.
Bytes withRepeatedLastScan(const Bytes& jpeg, int times) {
  size_t lastScan = 0;
  // Keeps the position of the last start-of-scan marker.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
  }
  // From that marker to just before the final two bytes, which the encoder wrote as the
  // end-of-image marker.
  const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.end() - 2);
  Bytes out(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < times; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TEST(JpegReader, HostileFilesGiveACodeAndOneMessage) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  JpegSpec progressiveSpec;
  progressiveSpec.progressive = true;
  const Bytes jpeg = encodeJpeg(JpegSpec{});
  const Bytes progressive = encodeJpeg(progressiveSpec);
  // Start marker, then a comment segment of length 4 holding "hi", then zeros, so no frame header
  // ever comes.
  Bytes noFrame = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i'};
  for (int i = 0; i < 40; ++i) noFrame.push_back(0x00);
  Bytes badTables = jpeg;
  for (size_t i = 0; i + 1 < badTables.size(); ++i) {
    if (badTables[i] == 0xFF && badTables[i + 1] == 0xC4) {  // a Huffman table: counts past 256
      // After the table's marker and 2-byte length, byte i+4 is its class and id, and the next 16
      // bytes are its code counts. All 255 makes them add up to 4080.
      for (size_t k = i + 5; k < i + 21; ++k) badTables[k] = 0xFF;
      break;
    }
  }

  struct Case {
    const char* what;
    Bytes bytes;
    const char* sdlError;  // start of SDL's error text
  };
  const std::vector<Case> cases{
      {"cut in the middle of the scan", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
       "Error reading the JPEG file: "},
      {"cut in the headers", Bytes(jpeg.begin(), jpeg.begin() + 100),
       "Error reading the JPEG file: "},
      {"progressive, cut after some scans",
       Bytes(progressive.begin(), progressive.begin() + progressive.size() * 2 / 3),
       "Error reading the JPEG file: "},
      {"no frame, only a comment", noFrame, "Error reading the JPEG file: "},
      {"damaged Huffman table", badTables, "Error reading the JPEG file: "},
      {"wider than the limit", withFrameSize(jpeg, 20000, 8),
       "Error reading the JPEG file: image of 20000x8 pixels is too large"},
      {"too many pixels", withFrameSize(jpeg, 16384, 16384),
       "Error reading the JPEG file: image of 16384x16384 pixels is too large"},
      {"zero width", withFrameSize(jpeg, 0, 8), "Error reading the JPEG file: "},
      {"thousands of scans", withRepeatedLastScan(progressive, 2000),
       "Error reading the JPEG file: more than 256 scans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit.clear();
    SDL_ClearError();
    EXPECT_EQ(images->loadFromMemory(c.bytes.data(), c.bytes.size(), "hostile"), -236);
    // rfind with position 0 matches only at the start, so this checks SDL's error text begins with
    // the expected prefix.
    EXPECT_EQ(std::string(SDL_GetError()).rfind(c.sdlError, 0), 0u) << SDL_GetError();
    // The log message is the same generic one for every case; only SDL's error text names the
    // reason.
    EXPECT_EQ(kit.text(), "\n[ImageMgr] Error: image buffer format is not supported.\n");
  }
  EXPECT_EQ(images->getCount(), 0);
}

TEST(JpegReader, FailedReadLeavesTheStreamWhereItBegan) {
  testing::KitSession kit;
  const Bytes jpeg = encodeJpeg(JpegSpec{});
  // Five filler bytes ahead of the first 300 bytes of a JPEG, and the stream is seeked past the
  // filler.
  Bytes bytes(5, 0x55);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.begin() + 300);
  SDL_IOStream* stream = SDL_IOFromConstMem(bytes.data(), bytes.size());
  SDL_SeekIO(stream, 5, SDL_IO_SEEK_SET);
  EXPECT_EQ(readJpegSurface(stream), nullptr);
  // After the failure, the stream must be back at offset 5, where the read started.
  EXPECT_EQ(SDL_TellIO(stream), 5);
  SDL_CloseIO(stream);
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fuzzer's seeds (baseline, progressive, grey, CMYK, restart markers) all
// decode, colour ones as libjpeg does; inputs it once broke on come back with
// an id or a code.
TEST(JpegReader, FuzzSeedsDecodeAndKeptFindingsReplay) {
  testing::KitSession kit;
  ImageMgr* images = kit.main()->getImageMgr();
  const std::filesystem::path root(HALVEX_GFX_TEST_DIR);
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz_seeds_jpeg")) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes bytes = readFile(entry.path());
    const int id = images->loadFromMemory(bytes.data(), bytes.size(), "seed");
    ASSERT_GT(id, 0) << SDL_GetError();
    // cmyk.jpg only has to load; its pixels are not compared with the RGB reference.
    if (entry.path().filename() != "cmyk.jpg")
      expectSameAsLibjpeg(bytes, images->get(id)->getSurface());
    images->close(id);
    ++seeds;
  }
  EXPECT_GE(seeds, 5);
  // The findings folder is optional; seeds alone are enough to pass.
  if (!std::filesystem::exists(root / "fuzz_inputs_jpeg")) return;
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz_inputs_jpeg")) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes bytes = readFile(entry.path());
    const int id = images->loadFromMemory(bytes.data(), bytes.size(), "finding");
    // Zero is neither an id nor a code; either a positive id or a negative code passes.
    EXPECT_NE(id, 0);
    if (id > 0) images->close(id);
  }
}

void writeFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A level whose tile set and image layer are both JPEG pictures.
void writeLevel(const std::filesystem::path& folder, const Bytes& tiles, const Bytes& sky) {
  std::filesystem::create_directories(folder);
  writeFile(folder / "tiles.jpg", tiles.data(), tiles.size());
  writeFile(folder / "sky.jpg", sky.data(), sky.size());
  // A 2x1 map of 8x8 tiles. The 32x16 tile set has 4 columns and 8 tiles, and the CSV places tile
  // 1 and then tile 8, the last one.
  const std::string tmx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"2\" "
      "height=\"1\" tilewidth=\"8\" tileheight=\"8\" infinite=\"0\">\n"
      " <tileset firstgid=\"1\" name=\"jpeg\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"8\" "
      "columns=\"4\">\n"
      "  <image source=\"tiles.jpg\" width=\"32\" height=\"16\"/>\n"
      " </tileset>\n"
      " <layer id=\"1\" name=\"ground\" width=\"2\" height=\"1\">\n"
      "  <data encoding=\"csv\">1,8</data>\n"
      " </layer>\n"
      " <imagelayer id=\"2\" name=\"sky\">\n"
      "  <image source=\"sky.jpg\"/>\n"
      " </imagelayer>\n"
      "</map>\n";
  writeFile(folder / "level.tmx", tmx.data(), tmx.size());
}

TEST(JpegReader, TiledLevelsTakeJpegTileSetsAndImageLayers) {
  testing::KitSession kit;
  const std::filesystem::path folder = testing::scratchPath("jpeg_level");
  JpegSpec tileSpec;
  tileSpec.width = 32;
  tileSpec.height = 16;
  JpegSpec skySpec;
  skySpec.width = 40;
  skySpec.height = 30;
  skySpec.progressive = true;
  const Bytes sky = encodeJpeg(skySpec);
  writeLevel(folder, encodeJpeg(tileSpec), sky);

  TileEngineMgr* engines = kit.main()->getTileEngineMgr();
  const int id = engines->load((folder / "level.tmx").string().c_str());
  ASSERT_GT(id, 0) << kit.text();
  TileEngine* engine = engines->get(id);
  // The expected 8 is the second CSV entry.
  EXPECT_EQ(engine->getCell(1, 1, 0), 8u);
  EXPECT_EQ(engine->getTileSetCount(), 1);
  Layer* layer = engine->getLayer(2);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->getType(), LT_IMAGE);
  Image* image = kit.main()->getImageMgr()->get(static_cast<LayerImage*>(layer)->image);
  ASSERT_NE(image, nullptr);
  expectSameAsLibjpeg(sky, image->getSurface());
  engines->close(0);

  // A picture claiming more pixels than a level may hold is refused from its
  // header, before it is decoded.
  TileEngineMgr::LoadLimits limits = engines->getLoadLimits();
  // 1000 pixels is above the 32x16 tile set's 512 but below the sky's 40x30 = 1200, so only the
  // image layer is over the limit.
  limits.maxImagePixels = 1000;
  engines->setLoadLimits(limits);
  kit.clear();
  EXPECT_EQ(engines->load((folder / "level.tmx").string().c_str()), TMX_BAD_IMAGE);
  EXPECT_TRUE(testing::contains(kit.text(), "claims 40x30 pixels, beyond the load limit"))
      << kit.text();
  // The refused load leaves no image behind, including the tile set loaded before the sky.
  EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Halvex
