#pragma once
// UTF-8 decoding shared by fonts and the GUI: one character at a time, strict
// (no overlong forms, no surrogates, nothing above U+10FFFF), so that text
// from outside never makes a reader step into the middle of a character.
// Every call may come from any thread.
#include <cstddef>
#include <string_view>

namespace Halvex {

// Bytes of the valid UTF-8 sequence that starts at text[pos], with its code
// point in `codePoint`; 0 (and U+FFFD) when no valid sequence starts there or
// pos is at or past the end.
inline std::size_t utf8Decode(std::string_view text, std::size_t pos, char32_t& codePoint) {
  codePoint = 0xFFFD;
  if (pos >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[pos + k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  codePoint = value;
  return length;
}

// Bytes of the character at text[pos] for stepping through a text: the valid
// sequence's length, or 1 for a byte that starts none (shown as one
// placeholder); 0 only at or past the end.
inline std::size_t utf8Step(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  char32_t ignored;
  const std::size_t length = utf8Decode(text, pos, ignored);
  return length ? length : 1;
}

}  // namespace Halvex
