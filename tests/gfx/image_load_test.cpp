// Loading images from files and archive blocks: the same pictures as from
// memory, hostile files refused with one message and nothing left behind, and
// the resources that load their image straight from a path.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_cdc.h"
#include "archive/archive_mgr.h"
#include "gfx/cursor.h"
#include "gfx/cursor_mgr.h"
#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gfx/sprite.h"
#include "gfx/sprite_mgr.h"
#include "gfx/tile.h"
#include "gfx/tile_mgr.h"
#include "image_fixtures.h"

namespace Halvex {
namespace {

using testing::Bytes;
using testing::contains;

// Builds an RGB PNG whose red sample rises by 20 per pixel in row-major order while green and blue
// stay 40 and 200. The default 4x3 picture ends at red 220, so each of its pixels differs. Larger
// sizes wrap through the unsigned char cast: pixel 13 gives 260, stored as 4.
Bytes rgbPng(int width = 4, int height = 3) {
  testing::PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < width * height; ++i) {
    spec.pixels.insert(spec.pixels.end(), {static_cast<unsigned char>(i * 20), 40, 200});
  }
  return testing::writePng(spec);
}

// Four opaque pixels (red, green, blue, white) saved as a BMP by SDL. The surface can be destroyed
// right away because the returned Bytes vector holds the written bytes.
Bytes rgbaBmp() {
  SDL_Surface* surface =
      testing::makeRgbaSurface(2, 2, {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff});
  Bytes bytes = testing::writeBmp(surface);
  SDL_DestroySurface(surface);
  return bytes;
}

// `length` must not exceed bytes.size(); the iterator arithmetic is not checked.
Bytes prefix(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// Each test gets a fresh kit and scratch directory. SetUp creates the directory and TearDown
// deletes it with everything written into it, so tests can reuse file names such as "picture.img".
class ImageLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(scratch_); }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  ImageMgr* images() { return kit.main()->getImageMgr(); }
  // The ofstream is a temporary, so the bytes are flushed and the file closed before the path is
  // returned. The default open mode truncates any earlier file of that name.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = scratch_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Every pixel of both images' surfaces is the same.
  void expectSamePixels(int a, int b) {
    // ASSERT inside a void helper returns only from the helper, so a size mismatch skips the pixel
    // loop but the calling test goes on and is marked failed.
    SDL_Surface* left = images()->get(a)->getSurface();
    SDL_Surface* right = images()->get(b)->getSurface();
    ASSERT_EQ(left->w, right->w);
    ASSERT_EQ(left->h, right->h);
    EXPECT_EQ(left->format, right->format);
    for (int y = 0; y < left->h; ++y) {
      for (int x = 0; x < left->w; ++x) {
        EXPECT_EQ(testing::surfacePixel(left, x, y), testing::surfacePixel(right, x, y));
      }
    }
  }
  // Stores `bytes` as a block of `kind` named `name` in a new archive; its id.
  int archiveWith(const char* name, const char* kind, Bytes bytes) {
    ArchiveMgr* archives = kit.main()->getArchiveMgr();
    // The archive always lands at the same scratch path, and each test here calls this helper only
    // once. A negative id from create is passed straight back to the caller.
    const int id = archives->create(String((scratch_ + "/art.cdc").c_str()), 64);
    if (id < 0) return id;
    CDCBlock block;
    block.mode = CDC_COMPRESSED;
    // The block points into the by-value `bytes` parameter, which lives only until this function
    // returns, so store has to take the data during the call.
    block.data = bytes.data();
    block.length = static_cast<uint32_t>(bytes.size());
    std::strncpy(block.name, name, sizeof block.name - 1);
    std::strncpy(block.kind, kind, sizeof block.kind - 1);
    // Any non-zero result from store turns into -1, so callers only need to check for a positive
    // id.
    return archives->get(static_cast<uint32_t>(id))->getContainer()->store(block) == 0 ? id : -1;
  }

  testing::KitSession kit;
  std::string scratch_ = testing::scratchPath("image_load");
};

TEST_F(ImageLoadTest, FilesGiveTheSamePictureAsTheirBytes) {
  // The PNG and the BMP both go through the same ".img" path, so each format has to be recognised
  // from its bytes rather than its extension.
  for (const Bytes& bytes : {rgbPng(), rgbaBmp()}) {
    const std::string path = write("picture.img", bytes);
    const int fromMemory = images()->loadFromMemory(bytes.data(), bytes.size(), "memory");
    // Clears the log after the memory load so the next checks see only what the file load printed.
    kit.clear();
    const int fromFile = images()->loadFromFile(String(path.c_str()));
    ASSERT_GT(fromFile, 0) << kit.text();
    EXPECT_EQ(kit.text(), "");
    // Without a name the image is called after the file.
    EXPECT_EQ(images()->get(fromFile)->getName(), "picture.img");
    EXPECT_EQ(images()->get(fromFile)->getState(), RS_STANDALONE);
    expectSamePixels(fromMemory, fromFile);
    // close(0) removes both application images before the next format, which lets the name
    // "memory" be used again; names must be unique, as the duplicate-name case in the manager
    // tests shows.
    images()->close(0);
  }
}

TEST_F(ImageLoadTest, HostileFilesGiveOneMessageAndLeaveNothing) {
  const Bytes png = rgbPng();
  // Sixty-four bytes that start with a GIF signature and are zero after it.
  Bytes gif(64, 0);
  std::memcpy(gif.data(), "GIF89a", 6);
  Bytes hugeBmp = rgbaBmp();
  hugeBmp[20] = 0x10;  // width 0x100002: a few bytes claiming gigabytes
  // A directory whose name ends in ".png", so only its file type can make the load fail.
  const std::string folder = scratch_ + "/folder.png";
  std::filesystem::create_directories(folder);

  struct Case {
    const char* what;
    std::string path;
    int code;
    const char* message;
  };
  // Each message holds a '%s' that snprintf fills with the case's path before it is searched for
  // in the log.
  const std::vector<Case> cases{
      {"missing file", scratch_ + "/missing.png", -246,
       "Warning: couldn't read image file '%s' (there is no such file)"},
      {"directory", folder, -246, "Warning: couldn't read image file '%s'"},
      {"32 bytes", write("short.png", prefix(png, 32)), -492,
       "Error: image file '%s' format is not supported (too short to hold an image)"},
      {"truncated PNG", write("cut.png", prefix(png, png.size() - 20)), -236,
       "Error: image file '%s' format is not supported (Error reading the PNG file.)"},
      {"PNG claiming 16384 x 16384", write("huge.png", testing::withSize(png, 16384, 16384)), -236,
       "Error: image file '%s' format is not supported (Error reading the PNG file.)"},
      {"BMP claiming a huge size", write("huge.bmp", hugeBmp), -236,
       "Error: image file '%s' format is not supported (BMP image is too large)"},
      {"wrong type", write("anim.gif", gif), -236,
       "Error: image file '%s' format is not supported (Unknown image signature)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit.clear();
    EXPECT_EQ(images()->loadFromFile(String(c.path.c_str()), "a"), c.code);
    char expected[512];
    std::snprintf(expected, sizeof expected, c.message, c.path.c_str());
    EXPECT_TRUE(contains(kit.text(), expected)) << kit.text();
    // One message, and no image made or counted.
    EXPECT_EQ(kit.text().find("[ImageMgr]"), kit.text().rfind("[ImageMgr]")) << kit.text();
    EXPECT_EQ(images()->getCount(), 0u);
  }
  // A '#' name is refused even for a valid PNG, with the code create("#logo") gives. An empty path
  // gives the code an empty image name gives.
  EXPECT_EQ(images()->loadFromFile(String(write("x.png", png).c_str()), "#x"), -492);
  EXPECT_EQ(images()->loadFromFile(""), -502);
  EXPECT_EQ(images()->getCount(), 0u);
}

TEST_F(ImageLoadTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = scratch_ + "/pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The load runs on its own thread so that a blocking open of the FIFO cannot hang the test
  // itself.
  auto load = std::async(std::launch::async,
                         [&] { return images()->loadFromFile(String(fifo.c_str()), "pipe"); });
  if (load.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    // Let the waiting open go: a writer comes and leaves at once.
    std::ofstream(fifo, std::ios::binary).close();
    load.wait();
    FAIL() << "the load waited for a writer to open the FIFO";
  }
  // A FIFO gets the same code as a missing file, with its own reason in the message.
  EXPECT_EQ(load.get(), -246);
  EXPECT_TRUE(contains(kit.text(), "Warning: couldn't read image file '" + fifo +
                                       "' (it is not a regular file"))
      << kit.text();
  EXPECT_EQ(images()->getCount(), 0u);
}

TEST_F(ImageLoadTest, ArchiveBlocksLoadAsTheirFiles) {
  const Bytes png = rgbPng();
  const int archive = archiveWith("art/hero.png", "file", png);
  ASSERT_GT(archive, 0);
  const auto id = static_cast<uint32_t>(archive);
  const int fromArchive = images()->loadFromArchive(id, "art/hero.png");
  ASSERT_GT(fromArchive, 0) << kit.text();
  // The image takes only the last component of the block name, dropping the "art/" folder part.
  EXPECT_EQ(images()->get(fromArchive)->getName(), "hero.png");
  const int fromMemory = images()->loadFromMemory(png.data(), png.size(), "memory");
  expectSamePixels(fromMemory, fromArchive);
  images()->close(0);

  struct Case {
    const char* what;
    uint32_t archive;
    const char* path;
    int code;
    const char* message;
  };
  // Seventy characters; the case expects the same code and message start as a block that is not
  // there.
  const std::string longName(70, 'a');
  const std::vector<Case> cases{
      {"missing block", id, "art/villain.png", -266,
       "Warning: couldn't find image 'art/villain.png' in archive '"},
      {"name too long for a block", id, longName.c_str(), -266, "Warning: couldn't find image '"},
      {"no such archive", 0x7777, "art/hero.png", -1782,
       "Warning: couldn't load image 'art/hero.png' as no archive is open with id 0x7777."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit.clear();
    EXPECT_EQ(images()->loadFromArchive(c.archive, c.path), c.code);
    EXPECT_TRUE(contains(kit.text(), c.message)) << kit.text();
    EXPECT_EQ(images()->getCount(), 0u);
  }
  kit.main()->getArchiveMgr()->close(archive);
}

TEST_F(ImageLoadTest, ArchiveBlocksOfAnotherKindOrCutShortAreRefused) {
  const Bytes png = rgbPng();
  // The block is stored with kind "image" instead of "file", and the load must refuse it with the
  // code of a missing block.
  const int archive = archiveWith("hero.png", "image", png);
  ASSERT_GT(archive, 0);
  const auto id = static_cast<uint32_t>(archive);
  EXPECT_EQ(images()->loadFromArchive(id, "hero.png"), -266);
  CDCBlock cut;
  // The PNG without its last 20 bytes, stored as a second block of kind "file".
  Bytes shortPng = prefix(png, png.size() - 20);
  cut.data = shortPng.data();
  cut.length = static_cast<uint32_t>(shortPng.size());
  std::strcpy(cut.name, "cut.png");
  std::strcpy(cut.kind, "file");
  ASSERT_EQ(kit.main()->getArchiveMgr()->get(id)->getContainer()->store(cut), 0);
  kit.clear();
  EXPECT_EQ(images()->loadFromArchive(id, "cut.png"), -236);
  // Exactly one message, naming the block rather than a path, with the same code and text a
  // truncated PNG file gets.
  EXPECT_EQ(kit.text(),
            "\n[ImageMgr] Error: image file 'cut.png' format is not supported (Error reading the "
            "PNG file.).\n");
  EXPECT_EQ(images()->getCount(), 0u);
  kit.main()->getArchiveMgr()->close(archive);
}

// A glyph strip of 94 one-column glyphs with one-column gaps, as a PNG.
Bytes stripPng() {
  // 189 columns. Even x has alpha 0 and odd x alpha 255, so the 94 opaque white columns 1, 3, ...,
  // 187 each sit between clear columns, and the strip begins and ends with a clear column.
  constexpr int kWidth = 1 + 94 * 2;
  testing::PngSpec spec;
  spec.width = kWidth;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_RGBA;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char alpha = x % 2 ? 255 : 0;
      spec.pixels.insert(spec.pixels.end(), {255, 255, 255, alpha});
    }
  }
  return testing::writePng(spec);
}

TEST_F(ImageLoadTest, ResourcesTakeTheirImageStraightFromAPath) {
  const std::string sheet = write("sheet.png", rgbPng(8, 4));
  const std::string strip = write("strip.png", stripPng());
  const std::string missing = scratch_ + "/missing.png";
  Main& main = *kit.main();
  // A looping two-frame animation whose last frame index is 1, passed to setSheetFromFile.
  SpriteAnimation walk{};
  walk.type = SAT_LOOP;
  walk.frames = 2;
  walk.lastFrame = 1;

  struct Case {
    const char* what;
    std::function<int(const std::string& path)> load;
    std::function<int()> image;
    // The image name each resource gives its image: the resource's name behind its owner prefix.
    const char* imageName;
  };
  const int tile = main.getTileMgr()->create("grass", 10);
  const int sprite = main.getSpriteMgr()->create("hero", 10);
  const int cursor = main.getCursorMgr()->create("hand", 10);
  const int font = main.getFontMgr()->create("small", 10);
  const std::vector<Case> cases{
      {"tile",
       [&](const std::string& p) {
         return main.getTileMgr()->get(tile)->setImageFromFile(String(p.c_str()));
       },
       [&] { return main.getTileMgr()->get(tile)->getImage(); }, "#T_grass"},
      {"sprite",
       [&](const std::string& p) {
         return main.getSpriteMgr()->get(sprite)->setSheetFromFile(String(p.c_str()), 4, 4, &walk,
                                                                   1);
       },
       [&] { return main.getSpriteMgr()->get(sprite)->getImage(); }, "#S_hero"},
      {"cursor",
       [&](const std::string& p) {
         return main.getCursorMgr()->get(cursor)->setImageFromFile(String(p.c_str()), 0, 0);
       },
       [&] { return main.getCursorMgr()->get(cursor)->getImage(); }, "#C_hand"},
      {"font",
       [&](const std::string& p) {
         return main.getFontMgr()->get(font)->loadFromFile(String(p.c_str()));
       },
       [&] { return main.getFontMgr()->get(font)->getImage(); }, "#F_small"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // A missing file and a picture the resource refuses leave no image.
    EXPECT_EQ(c.load(missing), -246);
    // With 16 in place of the first 4, the 8x4 sheet is refused with -502, and no image may be
    // left behind.
    if (std::string(c.what) == "sprite") {
      EXPECT_EQ(main.getSpriteMgr()->get(sprite)->setSheetFromFile(String(sheet.c_str()), 16, 4,
                                                                   &walk, 1),
                -502);
    }
    // Images from earlier cases stay open, so the count equals the number of cases already done.
    EXPECT_EQ(images()->getCount(), i);
    EXPECT_EQ(c.image(), -1);
    kit.clear();
    // The font needs the glyph strip; the other resources take the 8x4 RGB sheet.
    ASSERT_EQ(c.load(std::string(c.what) == "font" ? strip : sheet), 0) << kit.text();
    Image* image = images()->get(c.image());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getName(), c.imageName);
    EXPECT_EQ(images()->getCount(), i + 1);
  }
  // The images go with their resources.
  main.getTileMgr()->close(tile);
  main.getSpriteMgr()->close(sprite);
  main.getCursorMgr()->close(cursor);
  main.getFontMgr()->close(font);
  EXPECT_EQ(images()->getCount(), 0u);
}

}  // namespace
}  // namespace Halvex
