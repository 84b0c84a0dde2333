// Tool's CRC-32 and base64 operations, and the two tables they read.
#include <exception>

#include "core/memory.h"
#include "tool/tool.h"
#include "tool/tool_pimpl.h"

namespace Halvex {

namespace {
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr const char* kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xFF;
}  // namespace

void initToolUtilities(Tool::PIMPL& state) {
  state.base64Alphabet = kBase64Alphabet;
  // The table holds one entry per byte value. When allocation fails, crcTable stays null and crc32
  // then returns the crc passed in.
  state.crcTable = static_cast<uint32_t*>(memAlloc(256 * sizeof(uint32_t), MC_OBJECT));
  if (!state.crcTable) return;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int step = 0; step < 8; ++step)
      value = (value >> 1) ^ ((value & 1u) ? kCrcPolynomial : 0u);
    state.crcTable[i] = value;
  }
}

void releaseToolUtilities(Tool::PIMPL& state) {
  memFree(state.crcTable);
  state.crcTable = nullptr;
  // After release the alphabet is empty, so encode and decode fail their size-64 check instead of
  // reading a stale table.
  state.base64Alphabet.clear();
}

uint32_t Tool::crc32(const void* data, size_t length, uint32_t crc) {
  // A null state, a null table, or null data with a non-zero length returns crc unchanged; a
  // length of 0 also gives crc back through the double inversion.
  if (!pimpl || !pimpl->crcTable || (!data && length)) return crc;
  const uint32_t* table = pimpl->crcTable;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The inversions at both ends let a result be passed back in: crc32(b, n, crc32(a, m)) equals
  // the CRC of a followed by b.
  uint32_t value = ~crc;
  for (size_t i = 0; i < length; ++i) value = table[(value ^ bytes[i]) & 0xFFu] ^ (value >> 8);
  return ~value;
}

namespace {
bool encodeBase64(const String& alphabetText, const void* data, size_t length, String& text) {
  if (alphabetText.size() != 64 || (!data && length)) return false;
  // This bounds length so that the 4/3 growth of the output cannot exceed max_size.
  if (length > text.max_size() / 4 * 3) return false;
  const char* alphabet = alphabetText.data();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Example: 5 bytes reserve (5 + 2) / 3 * 4 = 8 characters, two full groups of four.
  text.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group =
        (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += alphabet[(group >> 6) & 63];
    text += alphabet[group & 63];
  }
  const size_t rest = length - i;
  if (rest > 0) {
    const uint32_t group =
        (uint32_t(bytes[i]) << 16) | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0u);
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return true;
}

bool decodeBase64(const String& alphabet, const String& text, Vector<uint8_t>& bytes) {
  if (alphabet.size() != 64 || text.size() % 4 != 0) return false;
  uint8_t value[256];
  for (uint8_t& v : value) v = kNotInAlphabet;
  // The reverse table is indexed by byte value, and characters outside the alphabet keep
  // kNotInAlphabet.
  for (uint8_t i = 0; i < 64; ++i) value[static_cast<uint8_t>(alphabet[i])] = i;

  // Padding may only close the last group: "xx==" or "xxx=".
  size_t padding = 0;
  // Only the last two characters count as padding; a '=' anywhere else is outside the alphabet and
  // is rejected in the loop. Any non-empty text holds at least 4 characters here, so size - 2 is
  // in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const size_t symbols = last ? 4 - padding : 4;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint8_t digit = 0;
      // Padded positions of the last group take digit 0, so the group always holds 24 bits.
      if (k < symbols) {
        digit = value[static_cast<uint8_t>(text[i + k])];
        if (digit == kNotInAlphabet) {
          bytes.clear();
          return false;
        }
      }
      group = (group << 6) | digit;
    }
    // A group yields symbols - 1 bytes, so "TQ==" with 2 symbols gives the single byte 0x4D.
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (symbols > 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (symbols > 3) bytes.push_back(static_cast<uint8_t>(group));
  }
  return true;
}
}  // namespace

bool Tool::base64Encode(const void* data, size_t length, String& text) {
  // The text is cleared first so every failure leaves it empty.
  text.clear();
  try {
    return pimpl && encodeBase64(pimpl->base64Alphabet, data, length, text);
  } catch (const std::exception&) {
    // Too long for the memory at hand (or for a string at all).
    String().swap(text);
    return false;
  }
}

bool Tool::base64Decode(const String& text, Vector<uint8_t>& bytes) {
  bytes.clear();
  try {
    return pimpl && decodeBase64(pimpl->base64Alphabet, text, bytes);
  } catch (const std::exception&) {
    // Swapping with an empty vector also frees the capacity reserved before the exception.
    Vector<uint8_t>().swap(bytes);
    return false;
  }
}

}  // namespace Halvex
