/*
 * Decodes base64 layer data and decompresses bytes without ever producing more than a caller's
 * limit. decodeBase64 maps each character through a lookup table built at compile time and skips
 * white space. inflateBounded (zlib or gzip) and unzstdBounded (zstd) grow their output through
 * the caller's grow callback, in steps that start at 64 KiB, then double, and never pass the
 * limit. Once the output reaches the limit, each asks for one extra byte, which tells a stream
 * that ends exactly there from one that holds more. Results tell apart a good stream, one beyond
 * the limit, input left after the end, and data that is broken or cut short.
 */
#include "tileengine/detail/tmx_inflate.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace Halvex::tmx {

namespace {

// Value of a base64 character; 64 for white space, 65 for '=', 66 otherwise.
constexpr uint8_t kSpace = 64, kPad = 65, kBad = 66;

// Every byte starts as kBad. The 64 alphabet characters then get 0 to 63, the four white-space
// characters get kSpace, and '=' gets kPad.
struct Base64Table {
  uint8_t value[256];
  constexpr Base64Table() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kBad;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
    value[static_cast<uint8_t>(' ')] = value[static_cast<uint8_t>('\n')] = kSpace;
    value[static_cast<uint8_t>('\r')] = value[static_cast<uint8_t>('\t')] = kSpace;
    value[static_cast<uint8_t>('=')] = kPad;
  }
};
constexpr Base64Table kBase64;

// Output grows in steps of at least this much, and at most doubles.
constexpr std::size_t kFirstStep = 64 * 1024;

}  // namespace

bool isGzip(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// Packs six bits per character into group and writes three bytes for every four characters, so out
// needs room for three bytes per four characters of text. Returns the byte count, or -1 for a
// character outside the alphabet, for data after '=', or for a lone leftover character.
int64_t decodeBase64(const char* text, std::size_t length, uint8_t* out) {
  uint32_t group = 0;
  int held = 0;
  int64_t written = 0;
  bool padded = false;
  for (std::size_t i = 0; i < length; ++i) {
    const uint8_t value = kBase64.value[static_cast<uint8_t>(text[i])];
    if (value == kSpace) continue;
    if (value == kPad) {
      padded = true;
      continue;
    }
    if (value == kBad || padded) return -1;
    group = group << 6 | value;
    if (++held == 4) {
      out[written++] = static_cast<uint8_t>(group >> 16);
      out[written++] = static_cast<uint8_t>(group >> 8);
      out[written++] = static_cast<uint8_t>(group);
      group = 0;
      held = 0;
    }
  }
  // One leftover character holds only six bits, which is not a whole byte. Two hold twelve bits,
  // whose top eight make one byte; three hold eighteen bits, whose top sixteen make two bytes; the
  // low bits are padding.
  if (held == 1) return -1;
  if (held == 2) out[written++] = static_cast<uint8_t>(group >> 4);
  if (held == 3) {
    out[written++] = static_cast<uint8_t>(group >> 10);
    out[written++] = static_cast<uint8_t>(group >> 2);
  }
  return written;
}

// grow must resize the buffer to the given byte count, keep the bytes already written and return
// the buffer's start, or return null, which ends the call as TooLarge. Capacity goes 0, 65536,
// 131072, 262144 and so on, capped at limit: with limit 100000 it goes 0, 65536, 100000.
InflateResult inflateBounded(const uint8_t* data, std::size_t size, uint64_t limit,
                             uint8_t* (*grow)(void* buffer, std::size_t bytes), void* buffer,
                             std::size_t& produced) {
  produced = 0;
  z_stream stream{};
  // 15 + 32: a zlib or a gzip header, whichever the stream starts with.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return InflateResult::Broken;
  stream.next_in = const_cast<Bytef*>(data);
  InflateResult result = InflateResult::Broken;
  std::size_t capacity = 0;
  std::size_t remainingIn = size;
  for (;;) {
    if (produced == capacity) {
      if (capacity >= limit) {
        // Full: one byte more means the stream holds more than allowed.
        uint8_t probe = 0;
        stream.next_out = &probe;
        stream.avail_out = 1;
        const int status = inflate(&stream, Z_NO_FLUSH);
        // The result is Ok only if the stream ends without filling the probe. A probe byte written
        // means TooLarge, and anything else leaves Broken.
        if (status == Z_STREAM_END && stream.avail_out == 1)
          result = InflateResult::Ok;
        else if (stream.avail_out == 0)
          result = InflateResult::TooLarge;
        break;
      }
      const std::size_t step = std::max(kFirstStep, capacity);
      const std::size_t next = static_cast<std::size_t>(std::min<uint64_t>(capacity + step, limit));
      uint8_t* start = grow(buffer, next);
      if (!start) {
        result = InflateResult::TooLarge;
        break;
      }
      capacity = next;
      stream.next_out = start + produced;
      // avail_out and avail_in are 32-bit, so each window is capped at 2^30 bytes and refilled as
      // it drains. zlib moves next_in on by itself, so only the count is supplied again at each
      // chunk.
      stream.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity - produced, 1u << 30));
    }
    if (stream.avail_in == 0 && remainingIn > 0) {
      const std::size_t chunk = std::min<std::size_t>(remainingIn, 1u << 30);
      stream.avail_in = static_cast<uInt>(chunk);
      remainingIn -= chunk;
    }
    const uInt before = stream.avail_out;
    const int status = inflate(&stream, Z_NO_FLUSH);
    produced += before - stream.avail_out;
    if (status == Z_STREAM_END) {
      result = InflateResult::Ok;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && remainingIn == 0) break;  // truncated
    if (stream.avail_out == 0 && produced < capacity) {
      stream.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity - produced, 1u << 30));
    }
  }
  // A stream that ends while input remains becomes Trailing, so extra bytes after the compressed
  // data are reported rather than ignored.
  if (result == InflateResult::Ok && (stream.avail_in != 0 || remainingIn != 0)) {
    result = InflateResult::Trailing;
  }
  inflateEnd(&stream);
  return result;
}

// Grows and probes like inflateBounded, but zstd takes all the input at once, and the output
// window is rebuilt from start and produced on every pass. A return of 0 marks a complete frame.
// Input left after that frame, such as a second frame, turns Ok into Trailing.
InflateResult unzstdBounded(const uint8_t* data, std::size_t size, uint64_t limit,
                            uint8_t* (*grow)(void* buffer, std::size_t bytes), void* buffer,
                            std::size_t& produced) {
  produced = 0;
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (!stream) return InflateResult::Broken;
  ZSTD_inBuffer in{data, size, 0};
  std::size_t capacity = 0;
  uint8_t* start = nullptr;
  InflateResult result = InflateResult::Broken;
  for (;;) {
    if (produced == capacity) {
      if (capacity >= limit) {
        // Full: one byte more means the frame holds more than allowed.
        uint8_t probe = 0;
        ZSTD_outBuffer out{&probe, 1, 0};
        const std::size_t status = ZSTD_decompressStream(stream, &out, &in);
        if (ZSTD_isError(status)) break;
        if (out.pos != 0) {
          result = InflateResult::TooLarge;
        } else if (status == 0) {
          result = InflateResult::Ok;
        }
        break;
      }
      const std::size_t step = std::max(kFirstStep, capacity);
      const std::size_t next = static_cast<std::size_t>(std::min<uint64_t>(capacity + step, limit));
      start = grow(buffer, next);
      if (!start) {
        result = InflateResult::TooLarge;
        break;
      }
      capacity = next;
    }
    ZSTD_outBuffer out{start + produced, capacity - produced, 0};
    const std::size_t status = ZSTD_decompressStream(stream, &out, &in);
    produced += out.pos;
    if (ZSTD_isError(status)) break;
    if (status == 0) {
      result = InflateResult::Ok;  // the frame is complete
      break;
    }
    if (in.pos == in.size && out.pos < out.size) break;  // cut short
  }
  ZSTD_freeDStream(stream);
  if (result == InflateResult::Ok && in.pos != in.size) result = InflateResult::Trailing;
  return result;
}

}  // namespace Halvex::tmx
