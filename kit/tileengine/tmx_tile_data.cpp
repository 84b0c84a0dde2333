// Tile layer data: CSV, base64 (raw, zlib, gzip or zstd) or one element per tile,
// decoded straight into the layer's cells. Nothing is allocated beyond the
// layer's cells and what the data really holds: the text is measured before
// the cells are reserved, and compressed data is inflated with the layer's
// size as its bound.
#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "tileengine/tmx_codes.h"
#include "tileengine/detail/tmx_inflate.h"
#include "tileengine/detail/tmx_level.h"

namespace Halvex::tmx {

namespace {

int mismatch(LevelBuilder& level, uint64_t found, uint64_t cells) {
  return level.fail(TMX_DATA_SIZE_MISMATCH, "layer data holds %llu cells where %llu are expected",
                    static_cast<unsigned long long>(found), static_cast<unsigned long long>(cells));
}

// Binary cell data of `bytes` bytes for a layer of `cells` cells: bytes that
// are no whole number of cells are said as they are.
int byteMismatch(LevelBuilder& level, uint64_t bytes, uint64_t cells) {
  if (bytes % 4 == 0) return mismatch(level, bytes / 4, cells);
  return level.fail(TMX_DATA_SIZE_MISMATCH,
                    "layer data holds %llu bytes, %llu cells and %llu bytes more, where %llu cells "
                    "are expected",
                    static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bytes / 4),
                    static_cast<unsigned long long>(bytes % 4),
                    static_cast<unsigned long long>(cells));
}

// The bytes base64 text decodes to, counted without decoding: three for every
// four characters of the alphabet (white space, padding and anything else are
// left to the decoder).
uint64_t base64Bytes(const char* text, std::size_t length) {
  uint64_t characters = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    characters += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/';
  }
  return characters * 6 / 8;
}

int decodeCsv(LevelBuilder& level, const char* text, uint64_t cells, Vector<uint32_t>& out) {
  const std::size_t length = std::strlen(text);
  // Every cell takes at least one digit: text too short is refused before
  // the cells are reserved, with the cells it does hold counted.
  if (length < cells) {
    uint64_t runs = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const bool digit = text[i] >= '0' && text[i] <= '9';
      runs += digit && (i == 0 || text[i - 1] < '0' || text[i - 1] > '9');
    }
    return mismatch(level, runs, cells);
  }
  out.reserve(static_cast<std::size_t>(cells));
  const char* p = text;
  const char* end = text + length;
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    if (p == end) break;
    if (*p < '0' || *p > '9') {
      return level.fail(TMX_BAD_TILE_DATA, "CSV layer data holds '%c'", *p);
    }
    uint64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<uint64_t>(*p - '0');
      if (value > UINT32_MAX) return level.fail(TMX_BAD_TILE_DATA, "CSV layer data overflows");
      ++p;
    }
    if (out.size() == cells) return mismatch(level, cells + 1, cells);
    out.push_back(static_cast<uint32_t>(value));
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    if (p == end) break;
    // Cells are separated by commas; white space alone runs two cells together.
    if (*p != ',') {
      return level.fail(TMX_BAD_TILE_DATA, "CSV layer data lacks a comma after cell %llu",
                        static_cast<unsigned long long>(out.size()));
    }
    ++p;
  }
  if (out.size() != cells) return mismatch(level, out.size(), cells);
  return 0;
}

// Little-endian cells as read on any host.
void fromLittleEndian(Vector<uint32_t>& cells) {
  if constexpr (std::endian::native == std::endian::big) {
    for (uint32_t& cell : cells) cell = __builtin_bswap32(cell);
  }
}

int decodeBase64Cells(LevelBuilder& level, const char* text, const char* compression,
                      uint64_t cells, Vector<uint32_t>& out) {
  const std::size_t length = std::strlen(text);
  const uint64_t bytes = cells * 4;
  if (!compression || !*compression) {
    // The text must be long enough before the cells are reserved.
    if (base64Capacity(length) < bytes) return byteMismatch(level, base64Bytes(text, length), cells);
    out.resize(static_cast<std::size_t>(base64Capacity(length) + 3) / 4);
    const int64_t decoded = decodeBase64(text, length, reinterpret_cast<uint8_t*>(out.data()));
    if (decoded < 0) return level.fail(TMX_BAD_TILE_DATA, "layer data is not base64");
    if (static_cast<uint64_t>(decoded) != bytes) {
      return byteMismatch(level, static_cast<uint64_t>(decoded), cells);
    }
    out.resize(static_cast<std::size_t>(cells));
    fromLittleEndian(out);
    return 0;
  }
  const bool zstd = !std::strcmp(compression, "zstd");
  if (std::strcmp(compression, "zlib") != 0 && std::strcmp(compression, "gzip") != 0 && !zstd) {
    return level.fail(TMX_BAD_TILE_DATA, "layer data compression '%s' is not supported",
                      quoted(compression).c_str());
  }
  Vector<uint8_t> packed(base64Capacity(length));
  const int64_t decoded = decodeBase64(text, length, packed.data());
  if (decoded < 0) return level.fail(TMX_BAD_TILE_DATA, "layer data is not base64");
  std::size_t produced = 0;
  switch (inflateInto(packed.data(), static_cast<std::size_t>(decoded), bytes, out, produced, zstd)) {
    case InflateResult::Ok:
      break;
    case InflateResult::TooLarge:
      return level.fail(TMX_DATA_SIZE_MISMATCH, "layer data inflates beyond the layer's %llu cells",
                        static_cast<unsigned long long>(cells));
    case InflateResult::Trailing:
      return level.fail(TMX_BAD_TILE_DATA, "%s layer data has bytes after its stream",
                        quoted(compression).c_str());
    case InflateResult::Broken:
      return level.fail(TMX_BAD_TILE_DATA, "%s layer data does not inflate",
                        quoted(compression).c_str());
  }
  if (produced != bytes) return byteMismatch(level, produced, cells);
  fromLittleEndian(out);
  return 0;
}

int decodeElements(LevelBuilder& level, const Element* data, uint64_t cells,
                   Vector<uint32_t>& out) {
  for (const Element* tile = data->FirstChildElement("tile"); tile;
       tile = tile->NextSiblingElement("tile")) {
    int64_t gid = 0;
    if (!readInt(tile, "gid", 0, UINT32_MAX, 0, gid)) {
      return level.fail(TMX_BAD_TILE_DATA, "a tile element has a bad gid");
    }
    if (out.size() == cells) return mismatch(level, cells + 1, cells);
    out.push_back(static_cast<uint32_t>(gid));
  }
  if (out.size() != cells) return mismatch(level, out.size(), cells);
  return 0;
}

}  // namespace

namespace {

// Decodes the cells `holder` carries (its text, or its <tile> elements) in
// the encoding and compression of the layer's <data>.
int decodeCells(LevelBuilder& level, const Element* data, const Element* holder, uint64_t count,
                Vector<uint32_t>& cells) {
  const char* encoding = text(data, "encoding");
  const char* body = holder->GetText();
  if (!body) body = "";
  try {
    if (!encoding) return decodeElements(level, holder, count, cells);
    if (!std::strcmp(encoding, "csv")) return decodeCsv(level, body, count, cells);
    if (!std::strcmp(encoding, "base64")) {
      return decodeBase64Cells(level, body, text(data, "compression"), count, cells);
    }
  } catch (const std::bad_alloc&) {
    return level.fail(TMX_NO_MEMORY, "no memory for %llu cells",
                      static_cast<unsigned long long>(count));
  }
  return level.fail(TMX_BAD_TILE_DATA, "layer data encoding '%s' is not supported",
                    quoted(encoding).c_str());
}

}  // namespace

int readChunk(LevelBuilder& level, const Element* chunk, Chunk& out) {
  if (!readInt(chunk, "x", -kMaxChunkCoordinate, kMaxChunkCoordinate, 0, out.x) ||
      !readInt(chunk, "y", -kMaxChunkCoordinate, kMaxChunkCoordinate, 0, out.y) ||
      !readInt(chunk, "width", 1, kMaxChunkSide, 0, out.width) || out.width < 1 ||
      !readInt(chunk, "height", 1, kMaxChunkSide, 0, out.height) || out.height < 1) {
    return level.fail(TMX_BAD_LAYER, "a chunk has a position or size out of range");
  }
  return 0;
}

int decodeTileData(LevelBuilder& level, const Element* data, int32_t width, int32_t height,
                   Vector<uint32_t>& cells) {
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (!level.infinite) {
    if (data->FirstChildElement("chunk")) {
      return level.fail(TMX_BAD_TILE_DATA, "a finite map's layer data comes in chunks");
    }
    return decodeCells(level, data, data, count, cells);
  }
  // The chunks are laid into the cells of the level's box, which
  // measureChunks found to be held mostly by chunks.
  try {
    cells.assign(static_cast<std::size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return level.fail(TMX_NO_MEMORY, "no memory for %llu cells",
                      static_cast<unsigned long long>(count));
  }
  Vector<uint32_t> part;
  for (const Element* element = data->FirstChildElement("chunk"); element;
       element = element->NextSiblingElement("chunk")) {
    Chunk chunk;
    if (int code = readChunk(level, element, chunk)) return code;
    part.clear();
    const auto chunkCells = static_cast<uint64_t>(chunk.width * chunk.height);
    if (int code = decodeCells(level, data, element, chunkCells, part)) return code;
    const int64_t left = chunk.x - level.originX, top = chunk.y - level.originY;
    for (int64_t row = 0; row < chunk.height; ++row) {
      const auto* from = part.data() + row * chunk.width;
      std::copy(from, from + chunk.width,
                cells.begin() + static_cast<std::ptrdiff_t>((top + row) * width + left));
    }
  }
  return 0;
}

}  // namespace Halvex::tmx
