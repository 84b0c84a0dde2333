// Levels, tile sets and templates saved as JSON: hand-written JSON twins of
// the TMX test levels load to the same level, and what only the JSON form
// spells its own way (class property values, properties as an object, layer
// data as arrays or base64 strings, text objects, images as members) arrives
// as the TMX form's would.
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/main.h"
#include "gfx/image_mgr.h"
#include "gfx/tile_mgr.h"
#include "level_description.h"
#include "support/log_capture.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "tileengine/tile_set.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::KitSession;

const std::string kLevels = TMX_LEVELS_DIR "/";

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= uint8_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= uint8_t(bytes[i + 2]);
    for (size_t k = 0; k < 4; ++k) {
      out += i + k <= bytes.size() ? alphabet[group >> (18 - 6 * k) & 63] : '=';
    }
  }
  return out;
}

std::string cellBytes(const std::vector<uint32_t>& cells) {
  std::string out;
  for (uint32_t cell : cells) {
    for (int shift : {0, 8, 16, 24}) out += static_cast<char>(cell >> shift & 0xFF);
  }
  return out;
}

std::string gzip(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string zstd(const std::string& bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
  return out;
}

const std::vector<uint32_t> kCells = {
    1, 2, 3, 4, 0x80000005u, 0x40000006u, 0x20000007u, 0, 8, 0xE0000001u, 2, 3,
};

std::vector<uint32_t> cellsOf(TileEngine& engine, int slot) {
  std::vector<uint32_t> cells;
  for (int y = 0; y < engine.getMapHeight(); ++y) {
    for (int x = 0; x < engine.getMapWidth(); ++x) cells.push_back(engine.getCell(slot, x, y));
  }
  return cells;
}

class TmjLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_);
    for (const char* picture : {"tiles.png", "sky.png"}) {
      std::filesystem::copy_file(kLevels + picture, scratch_ + "/" + picture);
    }
  }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  TileEngineMgr* engines() { return kit.main()->getTileEngineMgr(); }
  TileEngine* load(const std::string& path) {
    const int id = engines()->load(String(path.c_str()));
    EXPECT_GT(id, 0) << kit.text();
    return id > 0 ? engines()->get(id) : nullptr;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(scratch_ + "/" + name, std::ios::binary) << bytes;
  }
  void expectNothingLeft() {
    engines()->close(0);
    EXPECT_EQ(engines()->getCount(), 0);
    EXPECT_EQ(kit.main()->getTileMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getXMLMgr()->getCount(), 0);
  }

  KitSession kit;
  std::string scratch_ = testing::scratchPath("tmj_load");
};

// walls: a JSON tile set with tile classes, properties of every type, a
// class property and collision shapes. objects: every object shape, JSON
// templates naming a JSON and a TSX tile set, one the level does not list.
// infinite: chunks as gzip base64 strings and as arrays.
TEST_F(TmjLoadTest, JsonTwinsLoadAsTheirTmxForms) {
  for (const char* level : {"walls", "objects", "infinite"}) {
    SCOPED_TRACE(level);
    TileEngine* tmx = load(kLevels + level + ".tmx");
    TileEngine* tmj = load(kLevels + "json/" + level + ".tmj");
    ASSERT_NE(tmx, nullptr);
    ASSERT_NE(tmj, nullptr);
    const std::string a = testing::describeLevel(*tmx), b = testing::describeLevel(*tmj);
    EXPECT_TRUE(a == b) << "the levels part at " << testing::firstDifference(a, b);
    EXPECT_EQ(testing::pictureDifference(*tmx, *tmj), 0);
    engines()->close(0);
  }
  // The description holds what the twins are for.
  TileEngine* walls = load(kLevels + "json/walls.tmj");
  ASSERT_NE(walls, nullptr);
  const TileData* wall = walls->getTileData(2);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->type, "wall");
  EXPECT_EQ(walls->getTileData(1)->type, "floor");
  const Property* loot = findProperty(wall->properties, "loot");
  ASSERT_NE(loot, nullptr);
  EXPECT_EQ(loot->propertyType, "Loot");
  ASSERT_EQ(loot->members.size(), 1u);
  EXPECT_EQ(loot->members[0].name, "gold");
  EXPECT_EQ(loot->members[0].type, "int");
  EXPECT_EQ(propertyInt(loot->members, "gold"), 12);
  EXPECT_TRUE(propertyBool(wall->properties, "solid"));
  ASSERT_EQ(wall->shapes.size(), 2u);
  EXPECT_EQ(wall->shapes[1].shape, OS_POLYGON);
  expectNothingLeft();
}

TEST_F(TmjLoadTest, WhatOnlyTheJsonFormSpellsItsOwnWayArrives) {
  const std::string level = R"({ "type":"map", "orientation":"orthogonal", "width":4, "height":3,
  "tilewidth":8.0, "tileheight":8, "backgroundcolor":"#ff102030",
  "properties":[
    {"name":"loot", "type":"class", "propertytype":"Chest",
     "value":{"gold":12, "key":{"colour":"red", "opens":true}, "weight":2.5}},
    {"name":"story", "type":"string", "value":"line one\n<two> & \"three\"\tend"},
    {"name":"hue", "type":"color", "value":"#80ff0000"} ],
  "tilesets":[ {"firstgid":1, "name":"s", "tilewidth":8, "tileheight":8, "tilecount":8,
    "columns":4, "image":"tiles.png", "imagewidth":32, "imageheight":16,
    "transparentcolor":"#ff00ff", "tileoffset":{"x":2, "y":-3}, "objectalignment":"topleft",
    "properties":[{"name":"biome", "type":"string", "value":"cave"}],
    "wangsets":[{"name":"ignored", "colors":[], "wangtiles":[]}]} ],
  "layers":[
    {"type":"tilelayer", "name":"packed", "width":4, "height":3, "encoding":"base64",
     "compression":"zstd", "data":")" +
                            base64(zstd(cellBytes(kCells))) +
                            R"(", "tintcolor":"#80ff8040",
     "properties":{"speedx":"4", "legacy":"yes"}},
    {"type":"tilelayer", "name":"plain", "width":4, "height":3, "encoding":"base64",
     "compression":"", "data":")" +
                            base64(cellBytes(kCells)) +
                            R"(", "parallaxx":0.5, "visible":false},
    {"type":"group", "name":"g", "opacity":0.5, "layers":[
      {"type":"imagelayer", "name":"sky", "image":"sky.png", "transparentcolor":"#000000",
       "repeatx":true, "offsetx":3}]},
    {"type":"objectgroup", "name":"notes", "objects":[
      {"id":1, "class":"sign", "x":1, "y":2, "width":30, "height":8,
       "text":{"text":"Hi & bye", "fontfamily":"serif", "pixelsize":12, "bold":true,
               "halign":"center", "color":"#ff0000"}}]}
  ] })";
  write("level.tmj", level);
  TileEngine* engine = load(scratch_ + "/level.tmj");
  ASSERT_NE(engine, nullptr);

  // A whole number written as a float is that number.
  EXPECT_EQ(engine->getTileWidth(), 8);
  // A class property's members, nested, each typed by its value.
  const Property* loot = findProperty(engine->getProperties(), "loot");
  ASSERT_NE(loot, nullptr);
  EXPECT_EQ(loot->type, "class");
  EXPECT_EQ(loot->propertyType, "Chest");
  EXPECT_EQ(propertyInt(loot->members, "gold"), 12);
  EXPECT_DOUBLE_EQ(propertyFloat(loot->members, "weight"), 2.5);
  EXPECT_EQ(findProperty(loot->members, "weight")->type, "float");
  const Property* key = findProperty(loot->members, "key");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->type, "class");
  EXPECT_EQ(propertyString(key->members, "colour"), "red");
  EXPECT_TRUE(propertyBool(key->members, "opens"));
  // Text keeps every character it holds.
  EXPECT_EQ(propertyString(engine->getProperties(), "story"),
            "line one\n<two> & \"three\"\tend");
  EXPECT_EQ(propertyColor(engine->getProperties(), "hue"), 0xff000080u);

  // The tile set's members that are elements of their own in TSX.
  const TileSet& set = *engine->getTileSet(0);
  EXPECT_EQ(set.tileOffsetX, 2);
  EXPECT_EQ(set.tileOffsetY, -3);
  EXPECT_EQ(set.objectAlignment, TOA_TOP_LEFT);
  EXPECT_EQ(propertyString(set.properties, "biome"), "cave");
  EXPECT_EQ(set.columns, 4);

  // Layer data in base64, compressed or not.
  const int packed = engine->findLayer("packed"), plain = engine->findLayer("plain");
  ASSERT_GT(packed, 0);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(cellsOf(*engine, packed), kCells);
  EXPECT_EQ(cellsOf(*engine, plain), kCells);
  Layer& tinted = *engine->getLayer(packed);
  EXPECT_EQ(tinted.tint, 0xff804080u);
  // Properties as an object of names and values, as older files have them.
  EXPECT_EQ(propertyString(tinted.properties, "legacy"), "yes");
  EXPECT_FLOAT_EQ(tinted.speedX, 4.0f);
  EXPECT_TRUE(tinted.flags & LF_AUTOSCROLL);
  Layer& hidden = *engine->getLayer(plain);
  EXPECT_FLOAT_EQ(hidden.parallaxX, 0.5f);
  EXPECT_FALSE(hidden.flags & LF_RENDER);

  // An image layer inside a group, its image a member of the layer.
  const int sky = engine->findLayer("sky");
  ASSERT_GT(sky, 0);
  auto& picture = static_cast<LayerImage&>(*engine->getLayer(sky));
  EXPECT_GT(picture.image, 0);
  EXPECT_TRUE(picture.flags & LF_REPEAT_X);
  EXPECT_FLOAT_EQ(picture.x, 3.0f);
  EXPECT_FLOAT_EQ(picture.opacity, 0.5f);

  // A text object with its class.
  auto& notes = static_cast<LayerObject&>(*engine->getLayer(engine->findLayer("notes")));
  ASSERT_EQ(notes.objects.size(), 1u);
  EXPECT_EQ(notes.objects[0]->shape, OS_TEXT);
  EXPECT_EQ(notes.objects[0]->text, "Hi & bye");
  EXPECT_EQ(notes.objects[0]->type, "sign");
  expectNothingLeft();
}

// A JSON level is told by its first byte: a byte order mark and white space
// may come first, the file may be gzip'd, and its name says nothing.
TEST_F(TmjLoadTest, AJsonFileIsToldByItsBytes) {
  std::ifstream in(kLevels + "json/walls.tmj", std::ios::binary);
  std::string walls(std::istreambuf_iterator<char>(in), {});
  // The tile set is named relative to the level: in the scratch folder it is
  // the fixture's.
  const std::string from = "\"walls.tsj\"";
  walls.replace(walls.find(from), from.size(), "\"" + kLevels + "json/walls.tsj\"");
  write("marked.tmx", "\xEF\xBB\xBF \n\t" + walls);
  write("packed.tmj", gzip(walls));
  TileEngine* reference = load(kLevels + "json/walls.tmj");
  ASSERT_NE(reference, nullptr);
  for (const char* name : {"marked.tmx", "packed.tmj"}) {
    SCOPED_TRACE(name);
    TileEngine* engine = load(scratch_ + "/" + name);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(cellsOf(*engine, 1), cellsOf(*reference, 1));
    EXPECT_EQ(testing::describeLevel(*engine), testing::describeLevel(*reference));
  }
  expectNothingLeft();
}

}  // namespace
}  // namespace Halvex
