/*
 * Formats printf-style text straight into a String: appendFormatV measures with a null buffer,
 * grows the string once, formats into the new tail and trims the terminator; formatText wraps it
 * for variadic callers and ignores failure.
 */
#include "core/format.h"

#include <cstdio>
#include <new>

namespace Halvex {

bool appendFormatV(String& out, const char* format, va_list args) noexcept {
  va_list measure;
  // Each vsnprintf pass uses up its va_list, so each pass works on its own copy.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return false;
  const std::size_t start = out.size();
  try {
    // One more for the terminating zero vsnprintf writes; trimmed afterwards.
    out.resize(start + static_cast<std::size_t>(length) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, copy);
  va_end(copy);
  out.resize(start + static_cast<std::size_t>(length));
  return true;
}

String formatText(const char* format, ...) {
  String out;
  va_list args;
  va_start(args, format);
  appendFormatV(out, format, args);
  va_end(args);
  return out;
}

}  // namespace Halvex
