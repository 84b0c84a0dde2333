#pragma once
// printf-style formatting into kit strings: measure once, then format in place.
#include <cstdarg>

#include "core/stl_allocator.h"

namespace Halvex {

// Appends the formatted text to `out`. False, with `out` unchanged, when the
// format fails or the memory cannot be had. `args` is left for the caller to end.
bool appendFormatV(String& out, const char* format, va_list args) noexcept;

// The formatted text (empty when it cannot be formatted).
String formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Halvex
