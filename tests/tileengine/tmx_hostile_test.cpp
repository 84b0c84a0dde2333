// Hostile levels: each is refused with its own code and one warning, asks for
// no memory beyond what its files really hold, and leaves nothing behind (no
// engine, image, tile or XML document).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/memory.h"
#include "gfx/image_mgr.h"
#include "gfx/tile_mgr.h"
#include "support/log_capture.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_mgr.h"
#include "level_bytes.h"
#include "tmx_fuzz_pack.h"
#include "xml/xml_mgr.h"

namespace Halvex {
namespace {

using testing::base64;
using testing::cellBytes;
using testing::compress;
using testing::contains;
using testing::KitSession;
using testing::zstd;

const std::string kLevels = TMX_LEVELS_DIR "/";

// The embedded sheet declares 32x16 pixels cut into 8x8 tiles: 32/8 = 4 columns by 16/8 = 2 rows
// gives 8 tiles, so gids 1 to 8 are valid once firstgid is 1. A 9, or 9 with a flip bit such as
// 2147483657, lies beyond it.
const std::string kSheet =
    R"(<tileset firstgid="1" name="s" tilewidth="8" tileheight="8" tilecount="8" columns="4">)"
    R"(<image source="tiles.png" width="32" height="16"/></tileset>)";

// A 4x3 map with `body` after its attributes `extra`.
std::string map(const std::string& body, const std::string& extra = "") {
  // `extra` lands right before the closing '>', after a space that is already there. It needs no
  // leading space, and with the default the tag ends in `tileheight="8" >`.
  return R"(<?xml version="1.0"?><map orientation="orthogonal" width="4" height="3" )"
         R"(tilewidth="8" tileheight="8" )" +
         extra + ">" + body + "</map>";
}

// The default size matches the map's 4x3. Passing another size lets a layer claim far more cells
// than its data holds, as the size-mismatch and too-many-cells cases need.
std::string layer(const std::string& data, const std::string& size = R"(width="4" height="3")") {
  return R"(<layer name="l" )" + size + ">" + data + "</layer>";
}

std::string csv(const std::string& cells) {
  // The cells are inserted exactly as given, with no checks, so words, spaces, overflowing numbers
  // and wrong counts reach the loader as written.
  return R"(<data encoding="csv">)" + cells + "</data>";
}

// zstd is chosen by name. Every other name goes to compress, with gzip framing only for "gzip", so
// "zlib" yields zlib bytes. The attribute states the same name the bytes were made with.
std::string packed(const std::string& compression, const std::string& bytes) {
  return R"(<data encoding="base64" compression=")" + compression + R"(">)" +
         base64(compression == "zstd" ? zstd(bytes) : compress(bytes, compression == "gzip")) +
         "</data>";
}

// Twelve values fill the 4x3 map exactly, each within kSheet's gids 1 to 8. This is the
// well-formed baseline that most cases change in one place.
const std::string kGoodCells = csv("1,2,3,4,5,6,7,8,1,2,3,4");

// A tile layer inside `depth` nested groups.
std::string deepGroups(int depth) {
  // The string is built flat, as opening tags, one layer and closing tags, so 5000 levels cost
  // linear work rather than rewrapping the whole string each time.
  std::string nested;
  for (int i = 0; i < depth; ++i) nested += "<group>";
  // The innermost layer has no name attribute, so only the nesting depth sets these levels apart
  // from a good one.
  nested += R"(<layer width="4" height="3">)" + kGoodCells + "</layer>";
  for (int i = 0; i < depth; ++i) nested += "</group>";
  return nested;
}

// The good cells, compressed, with `tail` after the stream.
std::string packedWith(const std::string& compression, const std::string& tail) {
  // `tail` is appended to the compressed bytes before base64. Once the data is decoded, the junk
  // sits right after a complete stream that already holds all twelve cells.
  return R"(<data encoding="base64" compression=")" + compression + R"(">)" +
         base64(compress(cellBytes({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}), compression == "gzip") +
                tail) +
         "</data>";
}

std::string tsx(const std::string& attributes, const std::string& body) {
  // `attributes` follows tilewidth and tileheight, and `body` becomes the tile set's children.
  // With both empty, the result is a tile set holding no image, used where a level is expected.
  return R"(<?xml version="1.0"?><tileset name="t" tilewidth="8" tileheight="8" )" + attributes +
         ">" + body + "</tileset>";
}

// A PNG header that claims a picture of width x height and holds nothing more.
std::string pngClaiming(uint32_t width, uint32_t height) {
  // The length argument is needed because the signature and the size field hold NUL bytes, at
  // which a plain C-string constructor would stop. These 16 bytes are the PNG signature followed
  // by the IHDR chunk's length and type.
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t value : {width, height}) {
    // Each value is written big-endian, as PNG requires. For example, 100000 = 0x000186A0 becomes
    // the bytes 00 01 86 A0.
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>(value >> shift & 0xFF);
  }
  // The five one-byte IHDR fields that follow the size, again sized explicitly because of the
  // NULs.
  out += std::string("\x08\x06\0\0\0", 5);
  out += std::string(64, '\0');
  return out;
}

// A 4x3 map of another orientation, given by `attributes`.
std::string orientedMap(const std::string& attributes, const std::string& body) {
  // The caller's attributes must supply the orientation, since this builder writes none. Size and
  // tile size are the usual 4x3 of 8x8.
  return R"(<?xml version="1.0"?><map )" + attributes +
         R"( width="4" height="3" tilewidth="8" tileheight="8">)" + body + "</map>";
}

// A chunk one cell high and 65536 cells long at column x.
std::string longChunk(int x) {
  // One "1" followed by 65535 ",1" gives exactly 65536 values, matching width 65536 times height
  // 1, so each chunk is internally consistent. The hexagonal case places two of them 200000
  // columns apart, so only the extent they span together is out of range.
  std::string chunk = "<chunk x=\"" + std::to_string(x) + "\" y=\"0\" width=\"65536\" height=\"1\">1";
  for (int i = 1; i < 65536; ++i) chunk += ",1";
  return chunk + "</chunk>";
}

// One refused level: a trace label, the files written into the scratch folder and the value load
// must return.
struct Case {
  const char* what;
  // Names may include folders, such as "sub/b.tsx"; write creates them. tiles.png and broken.png
  // are supplied by expectRefused and need no entry here.
  std::vector<std::pair<std::string, std::string>> files;  // level.tmx first
  // Refusals return below zero, as the other tests check with EXPECT_LT. The 0 given to "negative
  // margin" is a placeholder rewritten before use.
  int code;
};

std::vector<Case> hostileCases() {
  // 8 MiB of zeros compresses to very little. A 128x128 layer holds 16384 cells of 4 bytes = 64
  // KiB, so the stream would inflate 128 times past it. Inflating it whole would also be a request
  // above the 1 MiB that expectRefused watches.
  const std::string bomb(8u << 20, '\0');  // inflates to 8 MiB for a layer of 64 KiB
  std::string nested = kGoodCells;
  // 91 levels of group around the cell data, one more than the 90 that WarningsSayWhatWentWrong
  // names as the limit.
  for (int depth = 0; depth < 91; ++depth) nested = "<group>" + nested + "</group>";
  // Each case carries one fault in an otherwise ordinary 4x3 level. The trace label is the only
  // way a failure is traced back to its case, so labels must stay distinct.
  std::vector<Case> cases = {
      {"malformed XML", {{"level.tmx", "<map width=\"4\" <layer"}}, TMX_MALFORMED_XML},
      {"a tile set as the level", {{"level.tmx", tsx("", "")}}, TMX_MALFORMED_XML},
      {"unknown orientation",
       {{"level.tmx",
         R"(<map orientation="octagonal" width="4" height="3" tilewidth="8" tileheight="8"/>)"}},
       TMX_NOT_ORTHOGONAL},
      {"stagger axis neither x nor y",
       {{"level.tmx", orientedMap(R"(orientation="staggered" staggeraxis="z")", kSheet + layer(kGoodCells))}},
       TMX_BAD_MAP},
      {"stagger index neither odd nor even",
       {{"level.tmx", orientedMap(R"(orientation="hexagonal" staggerindex="middle")", kSheet)}},
       TMX_BAD_MAP},
      {"negative hexagon side",
       {{"level.tmx", orientedMap(R"(orientation="hexagonal" hexsidelength="-6")", kSheet)}},
       TMX_BAD_MAP},
      {"absurd hexagon side",
       {{"level.tmx", orientedMap(R"(orientation="hexagonal" hexsidelength="100000")", kSheet)}},
       TMX_BAD_MAP},
      {"hexagon side that is no number",
       {{"level.tmx", orientedMap(R"(orientation="hexagonal" hexsidelength="six")", kSheet)}},
       TMX_BAD_MAP},
      {"hexagonal map whose rows reach beyond an int of pixels",
       {{"level.tmx", R"(<map orientation="hexagonal" staggeraxis="y" hexsidelength="16384" )"
                      R"(width="1" height="300000" tilewidth="8" tileheight="8"/>)"}},
       TMX_BAD_MAP},
      {"infinite hexagonal map whose chunks reach beyond an int of pixels",
       {{"level.tmx", R"(<map orientation="hexagonal" staggeraxis="x" hexsidelength="16384" )"
                      R"(width="4" height="3" tilewidth="8" tileheight="8" infinite="1">)" +
                          kSheet + layer("<data encoding=\"csv\">" + longChunk(0) +
                                         longChunk(200000) + "</data>") +
                          "</map>"}},
       TMX_BAD_MAP},
      {"infinite map with chunks far apart",
       {{"level.tmx", R"(<map orientation="orthogonal" width="4" height="3" tilewidth="8" )"
                      R"(tileheight="8" infinite="1">)" +
                          kSheet +
                          layer(R"(<data encoding="csv"><chunk x="0" y="0" width="1" )"
                                R"(height="1">1</chunk><chunk x="3000" y="3000" )"
                                R"(width="1" height="1">1</chunk></data>)") +
                          "</map>"}},
       TMX_TOO_MANY_CELLS},
      {"infinite map claiming a large size and holding no chunk",
       {{"level.tmx", R"(<map orientation="orthogonal" width="4000" height="4000" tilewidth="8" )"
                      R"(tileheight="8" infinite="1">)" +
                          kSheet + layer(R"(<data encoding="csv"/>)") + "</map>"}},
       TMX_TOO_MANY_CELLS},
      {"chunk of absurd size",
       {{"level.tmx", R"(<map orientation="orthogonal" width="4" height="3" tilewidth="8" )"
                      R"(tileheight="8" infinite="1">)" +
                          kSheet +
                          layer(R"(<data encoding="csv"><chunk x="0" y="0" )"
                                R"(width="100000" height="1">1</chunk></data>)") +
                          "</map>"}},
       TMX_BAD_LAYER},
      {"chunk shorter than it claims",
       {{"level.tmx", R"(<map orientation="orthogonal" width="4" height="3" tilewidth="8" )"
                      R"(tileheight="8" infinite="1">)" +
                          kSheet +
                          layer(R"(<data encoding="csv"><chunk x="0" y="0" )"
                                R"(width="4" height="4">1,2,3</chunk></data>)") +
                          "</map>"}},
       TMX_DATA_SIZE_MISMATCH},
      {"chunks in a finite map",
       {{"level.tmx", map(kSheet + layer(R"(<data encoding="csv"><chunk x="0" y="0" width="4" )"
                                         R"(height="3">1,2,3,4,1,2,3,4,1,2,3,4</chunk></data>)"))}},
       TMX_BAD_TILE_DATA},
      {"negative map width",
       {{"level.tmx",
         R"(<map orientation="orthogonal" width="-4" height="3" tilewidth="8" tileheight="8"/>)"}},
       TMX_BAD_MAP},
      {"absurd tile width",
       {{"level.tmx",
         R"(<map orientation="orthogonal" width="4" height="3" tilewidth="100000" tileheight="8"/>)"}},
       TMX_BAD_MAP},
      {"no map size", {{"level.tmx", R"(<map tilewidth="8" tileheight="8"/>)"}}, TMX_BAD_MAP},
      {"billions of cells",
       {{"level.tmx", R"(<map orientation="orthogonal" width="100000" height="100000" )"
                      R"(tilewidth="8" tileheight="8">)" +
                          kSheet + layer(kGoodCells) + "</map>"}},
       TMX_TOO_MANY_CELLS},
      {"a layer of billions of cells",
       {{"level.tmx", map(kSheet + layer(kGoodCells, R"(width="70000" height="70000")"))}},
       TMX_TOO_MANY_CELLS},
      {"gid beyond every tile set",
       {{"level.tmx", map(kSheet + layer(csv("1,2,3,4,5,6,7,8,9,1,1,1")))}},
       TMX_UNKNOWN_GID},
      {"gid with flips beyond every tile set",
       {{"level.tmx", map(kSheet + layer(csv("1,2,3,4,5,6,7,8,2147483657,1,1,1")))}},
       TMX_UNKNOWN_GID},
      {"gid and no tile set", {{"level.tmx", map(layer(kGoodCells))}}, TMX_UNKNOWN_GID},
      {"tile object of no tile set",
       {{"level.tmx",
         map(kSheet + R"(<objectgroup><object gid="77" x="0" y="0"/></objectgroup>)")}},
       TMX_UNKNOWN_GID},
      {"CSV shorter than a large layer",
       {{"level.tmx", map(kSheet + layer(kGoodCells, R"(width="1000" height="1000")"))}},
       TMX_DATA_SIZE_MISMATCH},
      {"CSV longer than the layer",
       {{"level.tmx", map(kSheet + layer(csv("1,2,3,4,5,6,7,8,1,2,3,4,5")))}},
       TMX_DATA_SIZE_MISMATCH},
      {"base64 shorter than a large layer",
       {{"level.tmx", map(kSheet + layer(R"(<data encoding="base64">)" +
                                             base64(cellBytes({1, 2, 3})) + "</data>",
                                         R"(width="1000" height="1000")"))}},
       TMX_DATA_SIZE_MISMATCH},
      {"zlib data inflating far beyond the layer",
       {{"level.tmx", map(kSheet + layer(packed("zlib", bomb), R"(width="128" height="128")"))}},
       TMX_DATA_SIZE_MISMATCH},
      {"gzip data inflating far beyond the layer",
       {{"level.tmx", map(kSheet + layer(packed("gzip", bomb), R"(width="128" height="128")"))}},
       TMX_DATA_SIZE_MISMATCH},
      {"zstd data far beyond the layer",
       {{"level.tmx", map(kSheet + layer(packed("zstd", bomb), R"(width="128" height="128")"))}},
       TMX_DATA_SIZE_MISMATCH},
      {"zstd data with bytes after its frame",
       {{"level.tmx",
         map(kSheet + layer(R"(<data encoding="base64" compression="zstd">)" +
                            base64(zstd(cellBytes({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4})) + "junk") +
                            "</data>"))}},
       TMX_BAD_TILE_DATA},
      {"zstd data cut short",
       {{"level.tmx",
         map(kSheet + layer(R"(<data encoding="base64" compression="zstd">)" +
                            base64(zstd(cellBytes({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4})).substr(0, 12)) +
                            "</data>"))}},
       TMX_BAD_TILE_DATA},
      {"zlib data shorter than the layer",
       {{"level.tmx", map(kSheet + layer(packed("zlib", cellBytes({1, 2, 3}))))}},
       TMX_DATA_SIZE_MISMATCH},
      {"zlib data cut short",
       {{"level.tmx",
         map(kSheet + layer(R"(<data encoding="base64" compression="zlib">)" +
                            base64(compress(cellBytes({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}), false)
                                       .substr(0, 10)) +
                            "</data>"))}},
       TMX_BAD_TILE_DATA},
      {"not base64",
       {{"level.tmx", map(kSheet + layer(R"(<data encoding="base64">)" + std::string(32, 'A') +
                                         "*" + std::string(63, 'A') + "</data>"))}},
       TMX_BAD_TILE_DATA},
      {"unknown compression",
       {{"level.tmx",
         map(kSheet + layer(R"(<data encoding="base64" compression="lzma">AAAA</data>)"))}},
       TMX_BAD_TILE_DATA},
      {"CSV with a word",
       {{"level.tmx", map(kSheet + layer(csv("1,2,three,4,5,6,7,8,1,2,3,4")))}},
       TMX_BAD_TILE_DATA},
      {"CSV number overflowing",
       {{"level.tmx", map(kSheet + layer(csv("1,2,3,4,5,6,7,8,1,2,3,99999999999")))}},
       TMX_BAD_TILE_DATA},
      {"missing tile set image",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="8" tileheight="8">)"
                          R"(<image source="nowhere.png"/></tileset>)")}},
       TMX_BAD_IMAGE},
      {"broken tile set image",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="8" tileheight="8">)"
                          R"(<image source="broken.png"/></tileset>)")}},
       TMX_BAD_IMAGE},
      {"image claiming billions of pixels",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="8" tileheight="8">)"
                          R"(<image source="huge.png"/></tileset>)")},
        {"huge.png", pngClaiming(100000, 100000)}},
       TMX_BAD_IMAGE},
      {"missing image layer image",
       {{"level.tmx", map(R"(<imagelayer><image source="nowhere.png"/></imagelayer>)")}},
       TMX_BAD_IMAGE},
      {"missing TSX",
       {{"level.tmx", map(R"(<tileset firstgid="1" source="nowhere.tsx"/>)")}},
       TMX_FILE_UNREADABLE},
      {"TSX naming itself",
       {{"level.tmx", map(R"(<tileset firstgid="1" source="self.tsx"/>)")},
        {"self.tsx", R"(<tileset source="self.tsx"/>)"}},
       TMX_REFERENCE_LOOP},
      {"TSX cycle",
       {{"level.tmx", map(R"(<tileset firstgid="1" source="a.tsx"/>)")},
        {"a.tsx", R"(<tileset source="sub/b.tsx"/>)"},
        {"sub/b.tsx", R"(<tileset source="../a.tsx"/>)"}},
       TMX_REFERENCE_LOOP},
      {"template cycle",
       {{"level.tmx", map(R"(<objectgroup><object template="t1.tx"/></objectgroup>)")},
        {"t1.tx", R"(<template><object template="t2.tx"/></template>)"},
        {"t2.tx", R"(<template><object template="t1.tx"/></template>)"}},
       TMX_REFERENCE_LOOP},
      {"missing template",
       {{"level.tmx", map(R"(<objectgroup><object template="none.tx"/></objectgroup>)")}},
       TMX_FILE_UNREADABLE},
      {"tile size of zero",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="0" tileheight="8">)"
                          R"(<image source="tiles.png"/></tileset>)")}},
       TMX_BAD_TILESET},
      {"negative margin", {{"level.tmx", map(kSheet)}, {"t.tsx", ""}}, 0},  // replaced below
      {"more columns than the image holds",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="8" tileheight="8" columns="1000">)"
                          R"(<image source="tiles.png"/></tileset>)")}},
       TMX_BAD_TILESET},
      {"more tiles than the image holds",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="8" tileheight="8" tilecount="9">)"
                          R"(<image source="tiles.png"/></tileset>)")}},
       TMX_BAD_TILESET},
      {"tile larger than the image",
       {{"level.tmx", map(R"(<tileset firstgid="1" tilewidth="64" tileheight="8">)"
                          R"(<image source="tiles.png"/></tileset>)")}},
       TMX_BAD_TILESET},
      {"first global id running past the last",
       {{"level.tmx", map(R"(<tileset firstgid="268435455" tilewidth="8" tileheight="8" )"
                          R"(tilecount="8"><image source="tiles.png"/></tileset>)")}},
       TMX_BAD_TILESET},
      {"huge first global id",
       {{"level.tmx", map(R"(<tileset firstgid="4294967295" tilewidth="8" tileheight="8">)"
                          R"(<image source="tiles.png"/></tileset>)")}},
       TMX_BAD_TILESET},
      {"two tile sets at one first global id",
       {{"level.tmx", map(kSheet + kSheet)}},
       TMX_BAD_TILESET},
      {"animation of a missing tile",
       {{"level.tmx",
         map(R"(<tileset firstgid="1" tilewidth="8" tileheight="8"><image source="tiles.png"/>)"
             R"(<tile id="0"><animation><frame tileid="99" duration="10"/></animation></tile>)"
             R"(</tileset>)")}},
       TMX_BAD_TILESET},
      {"polygon without points",
       {{"level.tmx",
         map(R"(<objectgroup><object><polygon points="1,2 x"/></object></objectgroup>)")}},
       TMX_BAD_OBJECT},
      {"groups nested too deep", {{"level.tmx", map(kSheet + nested)}}, TMX_BAD_LAYER},
      {"groups nested deeper than the XML parser goes",
       {{"level.tmx", map(kSheet + deepGroups(150))}},
       TMX_BAD_LAYER},
      {"groups nested 5000 deep", {{"level.tmx", map(kSheet + deepGroups(5000))}}, TMX_BAD_LAYER},
      {"zlib data with bytes after its stream",
       {{"level.tmx", map(kSheet + layer(packedWith("zlib", "garbage")))}},
       TMX_BAD_TILE_DATA},
      {"gzip data with bytes after its stream",
       {{"level.tmx", map(kSheet + layer(packedWith("gzip", "garbage")))}},
       TMX_BAD_TILE_DATA},
      {"CSV without commas",
       {{"level.tmx", map(kSheet + layer(csv("1 2 3 4 5 6 7 8 1 2 3 4")))}},
       TMX_BAD_TILE_DATA},
      {"half a megabyte of layer name with a bad attribute",
       {{"level.tmx", map(kSheet + R"(<layer width="4" height="3" opacity="half" name=")" +
                          std::string(1 << 19, 'n') + "\">" + kGoodCells + "</layer>")}},
       TMX_BAD_LAYER},
      {"half a megabyte of encoding name",
       {{"level.tmx", map(kSheet + layer(R"(<data encoding=")" + std::string(1 << 19, 'e') +
                                         "\">1</data>"))}},
       TMX_BAD_TILE_DATA},
      {"opacity that is no number",
       {{"level.tmx",
         map(kSheet + R"(<layer width="4" height="3" opacity="half">)" + kGoodCells + "</layer>")}},
       TMX_BAD_LAYER},
      {"gzip level cut short",
       {{"level.tmx", compress(map(kSheet), true).substr(0, 30)}},
       TMX_FILE_UNREADABLE},
  };
  // The placeholder is found by its label. If the label changed, the case would run with code 0
  // and expect load to return 0.
  for (Case& c : cases) {
    if (std::string(c.what) == "negative margin") {
      // The margin fault lives in an external TSX, so the level only names t.tsx. The tile set
      // itself is valid apart from margin="-1".
      c.files = {{"level.tmx", map(R"(<tileset firstgid="1" source="t.tsx"/>)")},
                 {"t.tsx", tsx(R"(margin="-1")", R"(<image source="tiles.png"/>)")}};
      c.code = TMX_BAD_TILESET;
    }
  }
  // The cases are rebuilt on every call, including the 8 MiB bomb and the 5000-deep groups, so
  // each call costs that much memory and time.
  return cases;
}

// The same faults in levels saved as JSON. The loader tells them by their
// first byte, whatever their name.
const std::string kJsonSheet =
    R"({"firstgid":1,"name":"s","tilewidth":8,"tileheight":8,"tilecount":8,"columns":4,)"
    R"("image":"tiles.png","imagewidth":32,"imageheight":16})";
// The JSON counterpart of kGoodCells: twelve gids within the sheet, written as a member ready to
// go into jsonLayer.
const std::string kJsonCells = R"("data":[1,2,3,4,5,6,7,8,1,2,3,4])";

// A 4x3 JSON level with the sheet, `layers` (the members of its layer array)
// and the members `extra` before them.
std::string jsonMap(const std::string& layers, const std::string& extra = "") {
  // `extra` goes straight before "tilesets", so it must end with a comma, as every caller's does.
  // An empty `layers` gives an empty layer array, and the sheet is always present.
  return R"({"type":"map","orientation":"orthogonal","width":4,"height":3,"tilewidth":8,)"
         R"("tileheight":8,)" +
         extra + R"("tilesets":[)" + kJsonSheet + R"(],"layers":[)" + layers + "]}";
}

std::string jsonLayer(const std::string& members) {
  // The prefix already ends with a comma, so `members` must not start with one. Extra members may
  // repeat "name" after this one, as the half-megabyte case does.
  return R"({"type":"tilelayer","name":"l","width":4,"height":3,)" + members + "}";
}

// A tile layer inside `depth` nested JSON groups.
std::string jsonGroups(int depth) {
  // Built from the inside out: the layer first, then each pass wraps the whole string in one more
  // nameless group. jsonGroups(1) is one group holding the layer.
  std::string nested = jsonLayer(kJsonCells);
  for (int i = 0; i < depth; ++i) nested = R"({"type":"group","layers":[)" + nested + "]}";
  return nested;
}

// A property whose class value nests `depth` members deep.
std::string jsonClassValue(int depth) {
  std::string value = "1";
  // For example, depth 2 turns "1" into {"m":{"m":1}}, and depth 0 leaves the bare 1.
  for (int i = 0; i < depth; ++i) value = R"({"m":)" + value + "}";
  // The trailing comma fits jsonMap's `extra`, which precedes "tilesets". The warning test uses
  // depth 17 against the stated limit of 16; the refusal case uses 40.
  return R"("properties":[{"name":"c","type":"class","value":)" + value + "}],";
}

std::vector<Case> jsonHostileCases() {
  // A separate 8 MiB of zeros for the JSON inflation case, compressed as zlib for a 128x128 layer,
  // the same 128-fold overrun as the XML bomb.
  const std::string bomb(8u << 20, '\0');
  // Every level is written as level.tmx whatever its content, so each case also checks that JSON
  // is recognised by its bytes rather than by its extension.
  return {
      {"JSON cut short", {{"level.tmx", jsonMap(jsonLayer(kJsonCells)).substr(0, 60)}},
       TMX_MALFORMED_XML},
      {"a JSON tile set as the level", {{"level.tmx", R"({"type":"tileset","name":"t"})"}},
       TMX_MALFORMED_XML},
      {"a JSON array as the level", {{"level.tmx", "[1,2,3]"}}, TMX_MALFORMED_XML},
      {"JSON arrays nested half a million deep",
       {{"level.tmx", R"({"type":"map","layers":)" + std::string(1 << 19, '[')}},
       TMX_MALFORMED_XML},
      {"JSON groups just past the limit", {{"level.tmx", jsonMap(jsonGroups(91))}},
       TMX_BAD_LAYER},
      {"JSON groups nested 5000 deep", {{"level.tmx", jsonMap(jsonGroups(5000))}}, TMX_BAD_LAYER},
      {"class property values nested 40 deep",
       {{"level.tmx", jsonMap(jsonLayer(kJsonCells), jsonClassValue(40))}},
       TMX_MALFORMED_XML},
      {"JSON layer data of strings",
       {{"level.tmx", jsonMap(jsonLayer(R"("data":["1",2,3,4,5,6,7,8,1,2,3,4])"))}},
       TMX_BAD_TILE_DATA},
      {"JSON layer data of negative ids",
       {{"level.tmx", jsonMap(jsonLayer(R"("data":[-1,2,3,4,5,6,7,8,1,2,3,4])"))}},
       TMX_BAD_TILE_DATA},
      {"JSON layer data that is a number", {{"level.tmx", jsonMap(jsonLayer(R"("data":5)"))}},
       TMX_MALFORMED_XML},
      {"JSON layer data short", {{"level.tmx", jsonMap(jsonLayer(R"("data":[1,2,3])"))}},
       TMX_DATA_SIZE_MISMATCH},
      {"JSON zlib data inflating far beyond the layer",
       {{"level.tmx",
         jsonMap(R"({"type":"tilelayer","width":128,"height":128,"encoding":"base64",)"
                 R"("compression":"zlib","data":")" +
                 base64(compress(bomb, false)) + "\"}")}},
       TMX_DATA_SIZE_MISMATCH},
      {"JSON gid beyond every tile set",
       {{"level.tmx", jsonMap(jsonLayer(R"("data":[1,2,3,4,5,6,7,8,9,1,1,1])"))}},
       TMX_UNKNOWN_GID},
      {"JSON layer of unknown type", {{"level.tmx", jsonMap(R"({"type":"tilelayr"})")}},
       TMX_BAD_LAYER},
      {"JSON layers that are no array",
       {{"level.tmx", R"({"type":"map","width":4,"height":3,"tilewidth":8,"tileheight":8,)"
                      R"("layers":5})"}},
       TMX_MALFORMED_XML},
      {"JSON map width that is a word",
       {{"level.tmx", R"({"type":"map","width":"four","height":3,"tilewidth":8,"tileheight":8})"}},
       TMX_BAD_MAP},
      {"JSON number beyond any float",
       {{"level.tmx", jsonMap(jsonLayer(kJsonCells + R"(,"opacity":1e999)"))}},
       TMX_MALFORMED_XML},
      {"JSON property name that is a number",
       {{"level.tmx", jsonMap(jsonLayer(kJsonCells), R"("properties":[{"name":5}],)")}},
       TMX_MALFORMED_XML},
      {"JSON string of broken UTF-8",
       {{"level.tmx", jsonMap(jsonLayer(kJsonCells), "\"class\":\"\xC3\x28\",")}},
       TMX_MALFORMED_XML},
      {"JSON polygon point without y",
       {{"level.tmx", jsonMap(R"({"type":"objectgroup","objects":[{"polygon":[{"x":1}]}]})")}},
       TMX_BAD_OBJECT},
      {"half a megabyte of JSON layer name with a bad opacity",
       {{"level.tmx", jsonMap(jsonLayer(kJsonCells + R"(,"opacity":"half","name":")" +
                                        std::string(1 << 19, 'n') + "\""))}},
       TMX_BAD_LAYER},
      {"JSON tile set naming itself",
       {{"level.tmx", jsonMap("", "").replace(jsonMap("", "").find(kJsonSheet), kJsonSheet.size(),
                                              R"({"firstgid":1,"source":"self.tsj"})")},
        {"self.tsj", R"({"type":"tileset","source":"self.tsj"})"}},
       TMX_REFERENCE_LOOP},
      {"JSON template cycle",
       {{"level.tmx", jsonMap(R"({"type":"objectgroup","objects":[{"template":"t1.tj"}]})")},
        {"t1.tj", R"({"type":"template","object":{"template":"t2.tj"}})"},
        {"t2.tj", R"({"type":"template","object":{"template":"t1.tj"}})"}},
       TMX_REFERENCE_LOOP},
      {"JSON template that is a map",
       {{"level.tmx", jsonMap(R"({"type":"objectgroup","objects":[{"template":"t.tj"}]})")},
        {"t.tj", jsonMap("")}},
       TMX_MALFORMED_XML},
  };
}

// Every test runs against files in a scratch folder that is created before each test and removed
// with everything in it afterwards.
class TmxHostileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(scratch_); }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  void write(const std::string& name, const std::string& bytes) {
    // Nested names such as "sub/b.tsx" need their folders created first. The temporary ofstream is
    // flushed and closed at the end of the statement, before any load reads the file.
    const std::filesystem::path path = std::filesystem::path(scratch_) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Loads level.tmx from the scratch folder and checks the refusal: its code,
  // one warning, nothing left, no request above 1 MiB.
  void expectRefused(const Case& c) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for every case, so files written for an earlier case, such as t.tsx or
    // a.tsx, cannot satisfy a later one.
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    // Both pictures are copied before the case's files are written, so a case could replace either
    // of them by name.
    std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
    std::filesystem::copy_file(kLevels + "broken.png", scratch_ + "/broken.png");
    for (const auto& file : c.files) write(file.first, file.second);
    const std::string path = scratch_ + "/level.tmx";
    // Clearing the captured log makes the text checks below see only this load's output.
    kit.clear();
    // The previous tracking level is saved and restored afterwards, so the raised level applies
    // only to this one load.
    const int previous = memGetTrackingLevel();
    memSetTrackingLevel(8);
    std::vector<MemSizeHistogram> before;
    // A snapshot of all 16 categories before the load, so the comparison counts only requests the
    // load itself made.
    for (unsigned category = 0; category < 16; ++category) {
      before.push_back(memGetSizeHistogram(category));
    }
    EXPECT_EQ(engines()->load(String(path.c_str())), c.code);
    // Only buckets from kLargeBucket upward are compared. Smaller requests may come and go freely,
    // but one request above 1 MiB in any category moves a count here.
    for (unsigned category = 0; category < 16; ++category) {
      const MemSizeHistogram after = memGetSizeHistogram(category);
      for (unsigned bucket = kLargeBucket; bucket < kMemHistogramBuckets; ++bucket) {
        EXPECT_EQ(after.counts[bucket], before[category].counts[bucket])
            << "category " << category << " asked for more than "
            << memHistogramBucketLimit(kLargeBucket - 1) << " bytes";
      }
    }
    memSetTrackingLevel(previous);
    const std::string text = kit.text();
    // The prefix is built from the exact path, so a warning about some other file does not match
    // it.
    const std::string warning = "[TileEngineMgr] Warning: couldn't load level '" + path + "': ";
    EXPECT_TRUE(contains(text, warning)) << text.substr(0, 2000);
    // That one line is all that is said, and it quotes outside text only in part.
    EXPECT_EQ(text.rfind(warning), 0u) << text.substr(0, 2000);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text.substr(0, 2000);
    // Cases that carry half a megabyte of name must therefore be quoted cut short, within 400
    // bytes after the prefix.
    EXPECT_LT(text.size(), warning.size() + 400) << text.substr(0, 2000);
    // A refused load must release every engine, picture, tile and XML document it made along the
    // way.
    EXPECT_EQ(engines()->getCount(), 0);
    EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getTileMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getXMLMgr()->getCount(), 0);
  }
  TileEngineMgr* engines() { return kit.main()->getTileEngineMgr(); }

  // Requests in this histogram bucket and above are larger than 1 MiB.
  static constexpr unsigned kLargeBucket = 18;
  KitSession kit;
  // Each fixture instance gets this folder path, which SetUp creates and TearDown removes.
  std::string scratch_ = testing::scratchPath("tmx_hostile");
};

TEST_F(TmxHostileTest, EachIsRefusedWithItsCodeAndLeavesNothing) {
  // The check fails the build if the histogram's buckets ever shift, so expectRefused cannot
  // silently start watching a different size.
  static_assert(memHistogramBucketLimit(kLargeBucket - 1) == 1u << 20);
  for (const Case& c : hostileCases()) expectRefused(c);
}

TEST_F(TmxHostileTest, JsonLevelsAreRefusedLikeTheirXmlForms) {
  // The JSON cases run through the same checks: exact code, one warning line, no request above 1
  // MiB and nothing left behind.
  for (const Case& c : jsonHostileCases()) expectRefused(c);
}

TEST_F(TmxHostileTest, WarningsSayWhatWentWrong) {
  // 12 cells of 4 bytes make 48 bytes. Cutting to 46 leaves 11 whole cells (44 bytes) and 2 bytes
  // over. Adding "xy" makes 50, beyond 48, and cutting to 44 gives exactly 11 cells.
  const std::string twelve = cellBytes({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4});
  const struct {
    const char* what;
    std::string level;
    const char* says;
  } cases[] = {
      {"base64 half a cell short",
       map(kSheet + layer(R"(<data encoding="base64">)" + base64(twelve.substr(0, 46)) + "</data>")),
       "layer data holds 46 bytes, 11 cells and 2 bytes more, where 12 cells are expected"},
      {"zlib half a cell long", map(kSheet + layer(packed("zlib", twelve + "xy"))),
       "layer data inflates beyond the layer's 12 cells"},
      {"zlib a cell short", map(kSheet + layer(packed("zlib", twelve.substr(0, 44)))),
       "layer data holds 11 cells where 12 are expected"},
      {"CSV short", map(kSheet + layer(csv("1,2,3"))),
       "layer data holds 3 cells where 12 are expected"},
      {"CSV without commas", map(kSheet + layer(csv("1,2,3 4,5,6,7,8,1,2,3,4"))),
       "CSV layer data lacks a comma after cell 3"},
      {"groups just past the limit", map(kSheet + deepGroups(91)),
       "group layers are nested more than 90 deep"},
      {"groups far past the limit", map(kSheet + deepGroups(5000)),
       "group layers are nested more than 90 deep"},
      {"a long layer name",
       map(kSheet + R"(<layer width="4" height="3" opacity="half" name=")" +
           std::string(70, 'n') + "\">" + kGoodCells + "</layer>"),
       "layer 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn... (70 bytes)' has "
       "an attribute that is not a number"},
      {"malformed XML", "<map width=\"4\" <layer", "is not well-formed XML (line 1)"},
      // JSON files are named in what is said of them, and malformed JSON by
      // the line and byte where the parser stopped.
      {"JSON: a missing comma", "{\"type\":\"map\",\n\"width\":4\n\"height\":3}",
       "level.tmx' is not well-formed JSON (line 3, byte 32)"},
      {"JSON cut short", "{\"type\":\"map\",\n\"width\":", "is not well-formed JSON (line 2, byte 23)"},
      {"JSON arrays nested half a million deep", "{\"layers\":" + std::string(1 << 19, '['),
       "level.tmx' nests JSON values more than 65536 deep (line 1, byte 65545)"},
      {"a JSON tile set", R"({"type":"tileset"})",
       "level.tmx' holds a JSON tileset where a map is expected"},
      {"a JSON array", "[]", "level.tmx' holds no JSON object"},
      {"JSON layers that are no array", R"({"type":"map","layers":{}})",
       "level.tmx' has a JSON member 'layers' that is not an array"},
      {"JSON data that are no global ids", jsonMap(jsonLayer(R"("data":[1.5])")),
       "level.tmx' has layer data that are not all global ids"},
      {"JSON class values too deep", jsonMap("", jsonClassValue(17)),
       "level.tmx' nests class property values more than 16 deep"},
      {"JSON groups too deep", jsonMap(jsonGroups(91)), "group layers are nested more than 90 deep"},
      {"a JSON layer of unknown type", jsonMap(R"({"type":"tilelayr"})"),
       "level.tmx' has a layer of unknown type 'tilelayr'"},
      {"JSON data short", jsonMap(jsonLayer(R"("data":[1,2,3])")),
       "layer data holds 3 cells where 12 are expected"},
  };
  // The picture is copied once. Only level.tmx changes between cases and it is overwritten each
  // time, so no per-case reset is needed.
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("level.tmx", c.level);
    kit.clear();
    // Only the sign of the result is checked here, since the exact codes are covered elsewhere.
    // What matters is that the message holds its phrase.
    EXPECT_LT(engines()->load(String((scratch_ + "/level.tmx").c_str())), 0);
    EXPECT_TRUE(contains(kit.text(), c.says)) << kit.text().substr(0, 2000);
  }
  // Groups nested as deep as the limit still load.
  for (const std::string& level : {map(kSheet + deepGroups(90)), jsonMap(jsonGroups(90))}) {
    // Exactly 90 groups, in both the XML and the JSON form, must load, so the limit is inclusive.
    write("level.tmx", level);
    const int id = engines()->load(String((scratch_ + "/level.tmx").c_str()));
    EXPECT_GT(id, 0) << kit.text();
    engines()->close(id);
  }
}

// A directory, a device or a FIFO named as a level, a tile set or a picture
// is refused at once and said to be what it is.
TEST_F(TmxHostileTest, PathsThatAreNoFilesAreRefused) {
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  std::filesystem::create_directories(scratch_ + "/folder");
  const std::string fifo = scratch_ + "/pipe";
  // mkfifo with mode 0600 makes a named pipe in the scratch folder. If it cannot be made, the test
  // stops here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The flag is shared by every case. Once one load has had to be released, the text checks are
  // skipped for that case and all that follow, and the final check reports it.
  bool waitedOnFifo = false;
  const struct {
    const char* what;
    std::string level;  // written to level.tmx unless it names another path
    std::string path;
    const char* says;
  } cases[] = {
      {"a directory as the level", "", scratch_ + "/folder", "is not a regular file"},
      {"a device as the level", "", "/dev/zero", "is not a regular file"},
      {"a directory as a tile set", map(R"(<tileset firstgid="1" source="folder"/>)"),
       scratch_ + "/level.tmx", "is not a regular file"},
      {"a device as a picture",
       map(R"(<imagelayer><image source="/dev/zero"/></imagelayer>)"), scratch_ + "/level.tmx",
       "is not a regular file"},
      {"a FIFO as the level", "", fifo, "is not a regular file"},
      {"a FIFO as a tile set", map(R"(<tileset firstgid="1" source="pipe"/>)"),
       scratch_ + "/level.tmx", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty level means the path names something other than level.tmx, so the level from a
    // previous case is left as it was.
    if (!c.level.empty()) write("level.tmx", c.level);
    kit.clear();
    // A load that waited for a FIFO's writer would hang the test: the load
    // runs on its own thread, and a writer that comes and goes frees it.
    auto loading = std::async(std::launch::async,
                              [&] { return engines()->load(String(c.path.c_str())); });
    // Five seconds separates a load that returned from one blocked opening the FIFO for reading.
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      waitedOnFifo = true;
      // A non-blocking open for writing succeeds only while a reader waits. Closing it at once
      // gives that reader end of file, so the stuck load returns. With no reader the open fails,
      // and nothing is closed.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    const int id = loading.get();
    EXPECT_LT(id, 0);
    // A load that had to be released returns no trustworthy log, so only its negative result is
    // checked.
    if (waitedOnFifo) continue;
    const std::string text = kit.text();
    EXPECT_TRUE(contains(text, c.says)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(engines()->getCount(), 0);
  }
  EXPECT_FALSE(waitedOnFifo) << "a load waited for a FIFO's writer";
}

TEST_F(TmxHostileTest, ZstdLayersLoadLikeTheOthers) {
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  // The last cell is tile 4 with the top bit set. The comparison shows getCell returns the flag
  // bits along with the id.
  const std::vector<uint32_t> cells = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 0x80000004u};
  write("level.tmx", map(kSheet + layer(packed("zstd", cellBytes({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3,
                                                                  0x80000004u})))));
  const int id = engines()->load(String((scratch_ + "/level.tmx").c_str()));
  ASSERT_GT(id, 0) << kit.text();
  TileEngine* engine = engines()->get(id);
  std::vector<uint32_t> loaded;
  // Row by row, x inside y, the same order in which cellBytes wrote the values into the stream.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) loaded.push_back(engine->getCell(1, x, y));
  }
  EXPECT_EQ(loaded, cells);
  engines()->close(id);
}

TEST_F(TmxHostileTest, LoadLimitsAreHonoured) {
  struct LimitCase {
    const char* what;
    std::function<void(TileEngineMgr::LoadLimits&)> set;
    std::string level;
    int code;
  };
  // The baseline level: 12 cells, one layer, the embedded sheet. It loads under the default
  // limits.
  const std::string good = map(kSheet + layer(kGoodCells));
  // The level's tile set is reached through t0.tsx to t5.tsx, six files deep below the level.
  std::string chain = map(R"(<tileset firstgid="1" source="t0.tsx"/>)");
  // Each limit sits just under what its level needs. 11 < 12 cells; 20 < 24 cells across two
  // layers; 511 < the sheet's 32x16 = 512 pixels; 1023 < the 1024 of the two image layers alone.
  // 10000 bytes is below the 100x100 layer's 40000 inflated bytes. An include depth of 3 is below
  // the six-file chain.
  const LimitCase cases[] = {
      {"file bytes", [](auto& l) { l.maxFileBytes = 100; }, good, TMX_FILE_TOO_LARGE},
      {"cells", [](auto& l) { l.maxCells = 11; }, good, TMX_TOO_MANY_CELLS},
      {"bytes of one layer", [](auto& l) { l.maxFileBytes = 10000; },
       map(kSheet + layer(packed("zlib", std::string(40000, '\0')), R"(width="100" height="100")")),
       TMX_TOO_MANY_CELLS},
      {"total cells", [](auto& l) { l.maxTotalCells = 20; },
       map(kSheet + layer(kGoodCells) + layer(kGoodCells)), TMX_TOO_MANY_CELLS},
      {"image pixels", [](auto& l) { l.maxImagePixels = 511; }, good, TMX_BAD_IMAGE},
      {"pixels of all images", [](auto& l) { l.maxTotalPixels = 1023; },
       map(kSheet + R"(<imagelayer><image source="tiles.png"/></imagelayer>)" +
           R"(<imagelayer><image source="tiles.png"/></imagelayer>)"),
       TMX_BAD_IMAGE},
      {"include depth", [](auto& l) { l.maxIncludeDepth = 3; }, chain, TMX_REFERENCE_LOOP},
  };
  // t0.tsx names t1.tsx, and so on; t5.tsx is the tile set.
  const std::string names[] = {"t0.tsx", "t1.tsx", "t2.tsx", "t3.tsx", "t4.tsx", "t5.tsx"};
  // t0 to t4 each only name the next file, so the tile set is found only after following every
  // link.
  for (int i = 0; i < 5; ++i) write(names[i], "<tileset source=\"" + names[i + 1] + "\"/>");
  write(names[5], tsx("", R"(<image source="tiles.png"/>)"));
  std::filesystem::copy_file(kLevels + "tiles.png", scratch_ + "/tiles.png");
  // Every case first loads with default limits, which shows that only the one changed limit causes
  // the refusal.
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    write("level.tmx", c.level);
    const String path = String(scratch_.c_str()) + "/level.tmx";
    // Within the default limits the level loads.
    engines()->setLoadLimits(TileEngineMgr::LoadLimits());
    const int id = engines()->load(path);
    EXPECT_GT(id, 0) << kit.text();
    engines()->close(id);
    // A default-constructed set of limits with one field changed by the case, so each refusal has
    // exactly one cause.
    TileEngineMgr::LoadLimits limits;
    c.set(limits);
    engines()->setLoadLimits(limits);
    EXPECT_EQ(engines()->load(path), c.code);
    // Even a load refused by a limit must release the tiles and pictures it had already made.
    EXPECT_EQ(kit.main()->getTileMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
  }
}

TEST_F(TmxHostileTest, ANameInUseIsRefusedBeforeReading) {
  // The file is not XML at all. Reading it would give a parse refusal, so TMX_NAME_IN_USE together
  // with an XML count of 0 shows the name is checked before the file is opened.
  write("level.tmx", "not even XML");
  const int first = engines()->create("taken", 0);
  ASSERT_GT(first, 0);
  kit.clear();
  // The second argument asks for the name "taken", which the engine created just above already
  // holds.
  EXPECT_EQ(engines()->load(String((scratch_ + "/level.tmx").c_str()), "taken"), TMX_NAME_IN_USE);
  EXPECT_TRUE(contains(kit.text(), "the name 'taken' is already in use.\n")) << kit.text();
  EXPECT_EQ(kit.main()->getXMLMgr()->getCount(), 0);
  engines()->close(first);
}

// Inputs the fuzzer once broke the loader with: each now loads or is refused,
// and nothing of it stays behind.
TEST_F(TmxHostileTest, FuzzFindingsReplay) {
  // The same sheet the fuzz target loads at start-up, so a saved input replays against the picture
  // it was found with.
  std::ifstream in(kLevels + "tiles.png", std::ios::binary);
  const std::string picture(std::istreambuf_iterator<char>(in), {});
  int replayed = 0;
  // Every file in fuzz_inputs is replayed. If the folder does not exist, the directory iterator
  // throws and the test errors.
  for (const auto& entry : std::filesystem::directory_iterator(TMX_LEVELS_DIR "/../fuzz_inputs")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    testing::PackedLevel level(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               picture);
    const int id = engines()->loadFromSource(level, "level.tmx", "replay");
    // Zero is neither an engine nor a refusal, the same outcome on which the fuzz target aborts.
    EXPECT_NE(id, 0);
    // A level that loads is drawn and converted exactly as the fuzzer does it before it is closed.
    if (id > 0) testing::exerciseLevel(*engines()->get(id), *kit.main()->getImageMgr());
    if (id > 0) engines()->close(id);
    EXPECT_EQ(engines()->getCount(), 0);
    EXPECT_EQ(kit.main()->getImageMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getTileMgr()->getCount(), 0);
    EXPECT_EQ(kit.main()->getXMLMgr()->getCount(), 0);
    ++replayed;
  }
  // Requiring at least one replay keeps an empty folder from letting the test pass without
  // checking anything.
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace Halvex
