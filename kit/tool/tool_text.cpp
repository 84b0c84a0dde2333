// Tool's string utilities.
#include <cctype>
#include <cstring>

#include "tool/tool.h"

namespace Halvex {

bool Tool::toUpper(String& text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

bool Tool::copyString(char* destination, const char* source, size_t size) {
  if (!destination || !source || source[0] == '\0' || size == 0) return false;
  const size_t length = strnlen(source, size);
  // A source of `size` bytes or more is cut to size - 1 bytes plus the terminator: size 4 with
  // "hello" gives "hel".
  if (length >= size) {
    std::memcpy(destination, source, size - 1);
    destination[size - 1] = '\0';
    return true;
  }
  std::memcpy(destination, source, length);
  // A shorter source gets the rest of the buffer zero-filled, terminator included.
  std::memset(destination + length, 0, size - length);
  return true;
}

}  // namespace Halvex
