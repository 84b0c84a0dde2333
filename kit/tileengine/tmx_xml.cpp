/*
 * Helpers that read attributes of tinyxml2 elements into checked values, quote outside text for
 * messages, parse colours, and read and merge custom properties. The readers return true with the
 * caller's fallback when the attribute is absent. They return false when the text is malformed or
 * out of range, and callers turn that false into their own failure. Properties are read
 * recursively so that class properties carry their members, and mergeProperties lays one list over
 * another by name.
 */
#include "tileengine/detail/tmx_xml.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/format.h"

namespace Halvex::tmx {

namespace {

// Value of one hexadecimal digit, or -1 for any other character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Outside text quoted in a message is cut to this many bytes.
constexpr std::size_t kQuoteBytes = 64;

}  // namespace

// Text of up to 64 bytes is returned whole and null gives an empty string. Longer text is cut and
// followed by its full byte length.
String quoted(const char* text) {
  if (!text) return String();
  std::size_t length = std::strlen(text);
  if (length <= kQuoteBytes) return String(text, length);
  // Cut at a character boundary of UTF-8 text.
  length = kQuoteBytes;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return formatText("%.*s... (%zu bytes)", static_cast<int>(length), text, std::strlen(text));
}

String quoted(const String& text) {
  return quoted(text.c_str());
}

const char* text(const Element* element, const char* name) {
  return element->Attribute(name);
}

bool has(const Element* element, const char* name) {
  return element->Attribute(name) != nullptr;
}

// The fallback is returned unchecked against low and high, so callers can pass one outside the
// range (such as -1) to detect absence. Parsing is base 10: leading whitespace is accepted,
// trailing spaces are allowed and anything else fails.
bool readInt(const Element* element, const char* name, int64_t low, int64_t high, int64_t fallback,
             int64_t& value) {
  const char* raw = element->Attribute(name);
  if (!raw) {
    value = fallback;
    return true;
  }
  // Cleared so that ERANGE can only come from this strtoll.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(raw, &end, 10);
  if (end == raw || errno == ERANGE) return false;
  while (*end == ' ') ++end;
  if (*end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool readFloat(const Element* element, const char* name, float fallback, float& value) {
  const char* raw = element->Attribute(name);
  if (!raw) {
    value = fallback;
    return true;
  }
  char* end = nullptr;
  const double parsed = std::strtod(raw, &end);
  if (end == raw) return false;
  while (*end == ' ') ++end;
  // Rejecting infinities, NaN and magnitudes above 1e30 keeps the conversion to float finite.
  if (*end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 1e30) return false;
  value = static_cast<float>(parsed);
  return true;
}

bool readBool(const Element* element, const char* name, bool fallback, bool& value) {
  const char* raw = element->Attribute(name);
  if (!raw) {
    value = fallback;
    return true;
  }
  // Only these exact spellings count; "True" or "yes" fail.
  if (!std::strcmp(raw, "1") || !std::strcmp(raw, "true")) {
    value = true;
    return true;
  }
  if (!std::strcmp(raw, "0") || !std::strcmp(raw, "false")) {
    value = false;
    return true;
  }
  return false;
}

// Takes an optional '#' and then 6 or 8 hex digits, and yields RGBA with full alpha when alpha is
// not given.
bool parseColor(const char* text, uint32_t& rgba) {
  if (!text) return false;
  if (*text == '#') ++text;
  const std::size_t length = std::strlen(text);
  if (length != 6 && length != 8) return false;
  uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  // #AARRGGBB keeps its alpha in front; RGBA puts it last.
  rgba = length == 6 ? (value << 8 | 0xFFu) : (value << 8 | value >> 24);
  return true;
}

namespace {

// Class properties nest their members; nesting deeper than this is refused.
constexpr int kMaxPropertyDepth = 16;

// depth counts the nesting of class members, and passing kMaxPropertyDepth fails the whole read.
bool readPropertiesAt(const Element* element, Properties& out, int depth) {
  if (depth > kMaxPropertyDepth) return false;
  for (const Element* group = element->FirstChildElement("properties"); group;
       group = group->NextSiblingElement("properties")) {
    for (const Element* item = group->FirstChildElement("property"); item;
         item = item->NextSiblingElement("property")) {
      const char* name = item->Attribute("name");
      // A nameless property fails the read, but properties already pushed stay in out.
      if (!name || !*name) return false;
      Property property;
      property.name = name;
      if (const char* type = item->Attribute("type")) property.type = type;
      if (const char* custom = item->Attribute("propertytype")) property.propertyType = custom;
      if (const char* value = item->Attribute("value")) {
        property.value = value;
      } else if (const char* body = item->GetText()) {
        property.value = body;  // multi-line strings are kept as the element's text
      }
      // A class property's members are properties of their own.
      if (!readPropertiesAt(item, property.members, depth + 1)) return false;
      out.push_back(std::move(property));
    }
  }
  return true;
}

}  // namespace

bool readProperties(const Element* element, Properties& out) {
  return readPropertiesAt(element, out, 0);
}

// Overrides replace base entries of the same name in place and append new names in order. If base
// repeats a name, only its first entry is indexed and replaced; a name repeated in overrides ends
// with its last value.
void mergeProperties(Properties& base, const Properties& overrides) {
  if (overrides.empty()) return;
  HashMap<String, std::size_t, StringHash> index;
  for (std::size_t i = 0; i < base.size(); ++i) index.emplace(base[i].name, i);
  for (const Property& property : overrides) {
    auto held = index.find(property.name);
    if (held != index.end()) {
      base[held->second] = property;
    } else {
      index.emplace(property.name, base.size());
      base.push_back(property);
    }
  }
}

}  // namespace Halvex::tmx
