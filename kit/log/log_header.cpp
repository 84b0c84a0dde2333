/*
 * Writes the block that Log::setup puts at the top of a log file: the kit banner, the
 * application's details, and a system section with date, CPU, instruction sets and memory, all at
 * LL_INFO through the log's own msg. The system section is written under the prefix "|" and an
 * indentation of 2, so its lines read "|  Date: ...". Also keeps the processor's brand string for
 * the life of the process.
 */
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/main.h"
#include "core/version.h"
#include "log/cpu_name.h"
#include "log/log_pimpl.h"
#include "platform/system_info.h"

namespace Halvex {

namespace {
// Strips blanks and line ends from both ends; an all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The "Instructions:" line, written into a fixed buffer (the longest line fits).
void instructionWords(char (&words)[128]) {
  // All eight words together make 64 characters, well inside the 128-byte buffer.
  std::snprintf(words, sizeof words, "Instructions:%s%s%s%s%s%s%s%s", SDL_HasSSE3() ? " SSE3" : "",
                SDL_HasSSE41() ? " SSE4.1" : "", SDL_HasSSE42() ? " SSE4.2" : "",
                SDL_HasAVX() ? " AVX" : "", SDL_HasAVX2() ? " AVX2" : "",
                SDL_HasAVX512F() ? " AVX-512F" : "", SDL_HasARMSIMD() ? " ARM-SIMD" : "",
                SDL_HasNEON() ? " NEON" : "");
  if (std::strcmp(words, "Instructions:") == 0) std::strcat(words, " None detected");
}

struct CpuName {
  CpuName() { platform::cpuBrandString(text); }
  char text[platform::kCpuBrandSize];
};
}  // namespace

std::string_view cachedCpuName() {
  // A function-local static is initialised once even with concurrent callers, so the brand string
  // is read a single time; the view points into it.
  static const CpuName name;
  return name.text;
}

void writeLogHeader(Log& log, const String& appName, const String& author, const String& email,
                    const String& website) {
  Main* main = Main::Current();
  const char* banner = main ? main->getVersion().c_str() : kVersionBanner;
  const char* notice = main ? main->getNotice().c_str() : kNoticeLine;
  log.msg(LL_INFO, "==============================================================\n");
  log.msg(LL_INFO, "  %s\n", banner);
  log.msg(LL_INFO, "  %s\n", notice);
  log.msg(LL_INFO, "  %s\n", kHomePage);
  log.msg(LL_INFO, "==============================================================\n");
  log.msg(LL_INFO, "\n");
  log.msg(LL_INFO, "Application: %s\n", appName.c_str());
  if (!author.empty()) {
    // The author line is built from up to three calls and is ended by its own newline.
    log.msg(LL_INFO, "Author:      %s", author.c_str());
    if (!email.empty()) log.msg(LL_INFO, " <%s>", email.c_str());
    log.msg(LL_INFO, "\n");
  }
  if (!website.empty()) log.msg(LL_INFO, "Website:     %s\n", website.c_str());
  log.msg(LL_INFO, "\n");
  log.msg(LL_INFO, "System Information:\n");
  log.setPrefix("|");
  // The pop below runs only when this push worked, so it never removes an indentation that was
  // pushed before the header.
  const bool indented = log.pushIndent(2);
  log.msg(LL_INFO, "Date: %s\n", platform::asctimeText(std::time(nullptr)).c_str());
  const std::string_view cpu = trimmed(cachedCpuName());
  log.msg(LL_INFO, "CPU: %.*s (%d cores)\n", static_cast<int>(cpu.size()), cpu.data(),
          SDL_GetNumLogicalCPUCores());
  char instructions[128];
  instructionWords(instructions);
  log.msg(LL_INFO, "%s\n", instructions);
  log.msg(LL_INFO, "Memory: %d MB\n", SDL_GetSystemRAM());
  if (indented) log.popIndent();
  log.clearPrefix();
  log.msg(LL_INFO, "\n");
}

}  // namespace Halvex
