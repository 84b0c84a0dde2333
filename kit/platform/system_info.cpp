/*
 * Reads the processor brand through the x86 extended identification leaves, breaks down and
 * formats local time with the reentrant localtime_r and strftime, and asks whether standard error
 * is a terminal.
 */
#include "platform/system_info.h"

#include <unistd.h>

#include <cstring>
#include <exception>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Halvex::platform {

void cpuBrandString(char (&out)[kCpuBrandSize]) {
  std::memset(out, 0, sizeof out);
#if defined(__x86_64__) || defined(__i386__)
  unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
  if (highest >= 0x80000004u) {
    unsigned int words[12] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
      unsigned int* w = words + leaf * 4;
      __get_cpuid(0x80000002u + leaf, &w[0], &w[1], &w[2], &w[3]);
    }
    // Three leaves of four 32-bit registers give the 48 brand bytes; the 49th stays zero from the
    // memset.
    std::memcpy(out, words, 48);
    return;
  }
#endif
  // Eight bytes copies "Unknown" together with its terminating zero.
  std::memcpy(out, "Unknown", 8);
}

std::tm localTime(std::time_t when) {
  std::tm parts{};
  // If the conversion fails, the zeroed parts are returned.
  localtime_r(&when, &parts);
  return parts;
}

String asctimeText(std::time_t when) {
  const std::tm parts = localTime(when);
  char buffer[64] = {};
  // The asctime layout, written out since asctime itself is not thread-safe.
  std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &parts);
  // Building the String may throw when memory runs out; that case gives an empty result.
  try {
    return String(buffer);
  } catch (const std::exception&) {
    return {};
  }
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace Halvex::platform
