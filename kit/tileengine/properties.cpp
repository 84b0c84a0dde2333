// Typed reading of the properties levels carry.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tileengine/layer.h"
#include "tileengine/detail/tmx_xml.h"

namespace Halvex {

// The first property with that exact name, found by a linear scan, so a repeated name yields its
// first entry; null for a null name or no match.
const Property* findProperty(const Properties& properties, const char* name) {
  if (!name) return nullptr;
  for (const Property& property : properties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

// A null fallback gives an empty string; a property that is present returns its value as stored.
String propertyString(const Properties& properties, const char* name, const char* fallback) {
  const Property* property = findProperty(properties, name);
  return property ? property->value : String(fallback ? fallback : "");
}

int64_t propertyInt(const Properties& properties, const char* name, int64_t fallback) {
  const Property* property = findProperty(properties, name);
  if (!property) return fallback;
  const char* text = property->value.c_str();
  char* end = nullptr;
  errno = 0;
  const long long whole = std::strtoll(text, &end, 10);
  // Text read wholly as a base-10 integer returns here; anything else, an overflow included, goes
  // on to the float reading.
  if (end != text && errno == 0 && (*end == '\0' || *end == '.')) {
    if (*end == '\0') return whole;
  }
  // A float's text gives its whole part.
  const double value = std::strtod(text, &end);
  // Only finite text with nothing after the number passes, and it must be under 9e18 so the cast
  // fits int64_t. The cast drops the fraction toward zero: "12.7" gives 12, "-3.9" gives -3, "1e3"
  // gives 1000.
  if (end == text || *end != '\0' || !std::isfinite(value) || std::fabs(value) >= 9.0e18) {
    return fallback;
  }
  return static_cast<int64_t>(value);
}

double propertyFloat(const Properties& properties, const char* name, double fallback) {
  const Property* property = findProperty(properties, name);
  if (!property) return fallback;
  const char* text = property->value.c_str();
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Trailing text, infinities and NaN give the fallback.
  return end != text && *end == '\0' && std::isfinite(value) ? value : fallback;
}

bool propertyBool(const Properties& properties, const char* name, bool fallback) {
  const Property* property = findProperty(properties, name);
  if (!property) return fallback;
  // Only these exact spellings count; "True" or "yes" gives the fallback.
  if (property->value == "true" || property->value == "1") return true;
  if (property->value == "false" || property->value == "0") return false;
  return fallback;
}

uint32_t propertyColor(const Properties& properties, const char* name, uint32_t fallback) {
  const Property* property = findProperty(properties, name);
  if (!property) return fallback;
  uint32_t rgba = 0;
  return tmx::parseColor(property->value.c_str(), rgba) ? rgba : fallback;
}

}  // namespace Halvex
