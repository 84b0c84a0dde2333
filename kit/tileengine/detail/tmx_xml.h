#pragma once
// Reading level attributes strictly: a number that is present must be a whole
// number (or a finite float) in range, or the level is refused; an absent one
// takes its default.
#include <cstdint>

#include "core/stl_allocator.h"
#include "tileengine/layer.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Halvex::tmx {

using Element = tinyxml2::XMLElement;

// A piece of outside text for a message: at most a bounded prefix, so that a
// hostile attribute or path never turns into a huge warning line.
String quoted(const char* text);
String quoted(const String& text);

// The attribute as text, or null when it is absent.
const char* text(const Element* element, const char* name);
// Whether the attribute is present.
bool has(const Element* element, const char* name);

// An integer attribute in [low, high]; false when present but not such a number.
bool readInt(const Element* element, const char* name, int64_t low, int64_t high, int64_t fallback,
             int64_t& value);
// A finite float attribute; false when present but not such a number.
bool readFloat(const Element* element, const char* name, float fallback, float& value);
// A 0/1 (or true/false) attribute.
bool readBool(const Element* element, const char* name, bool fallback, bool& value);

// A colour "#RRGGBB", "#AARRGGBB" or without '#', as RGBA (alpha 255 when not
// given). False for anything else.
bool parseColor(const char* text, uint32_t& rgba);

// Appends the element's <properties> to `out`. False for a property without
// a name.
bool readProperties(const Element* element, Properties& out);
// `overrides` laid over `base`: a property of the same name is replaced, a new
// one appended.
void mergeProperties(Properties& base, const Properties& overrides);

}  // namespace Halvex::tmx
