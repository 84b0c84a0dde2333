#include "platform/system_info.h"

#include <unistd.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Halvex::platform {

std::string cpuBrandString() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
  if (highest < 0x80000004u) return "Unknown";
  unsigned int words[12] = {};
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    unsigned int* w = words + leaf * 4;
    __get_cpuid(0x80000002u + leaf, &w[0], &w[1], &w[2], &w[3]);
  }
  char brand[49] = {};
  std::memcpy(brand, words, 48);
  return std::string(brand);
#else
  return "Unknown";
#endif
}

std::tm localTime(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  return parts;
}

std::string asctimeText(std::time_t when) {
  const std::tm parts = localTime(when);
  char buffer[32] = {};
  // The asctime layout, written out since asctime itself is not thread-safe.
  std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &parts);
  return std::string(buffer);
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace Halvex::platform
