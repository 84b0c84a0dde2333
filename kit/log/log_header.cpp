#include <SDL3/SDL.h>

#include <ctime>
#include <string>

#include "core/main.h"
#include "core/version.h"
#include "log/cpu_name.h"
#include "log/log_pimpl.h"
#include "platform/system_info.h"

namespace Halvex {

namespace {
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string instructionWords() {
  std::string words = "Instructions:";
  const std::size_t bare = words.size();
  if (SDL_HasSSE3()) words += " SSE3";
  if (SDL_HasSSE41()) words += " SSE4.1";
  if (SDL_HasSSE42()) words += " SSE4.2";
  if (SDL_HasAVX()) words += " AVX";
  if (SDL_HasAVX2()) words += " AVX2";
  if (SDL_HasAVX512F()) words += " AVX-512F";
  if (SDL_HasARMSIMD()) words += " ARM-SIMD";
  if (SDL_HasNEON()) words += " NEON";
  if (words.size() == bare) words += " None detected";
  return words;
}
}  // namespace

const std::string& cachedCpuName() {
  static const std::string name = platform::cpuBrandString();
  return name;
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
    log.msg(LL_INFO, "Author:      %s", author.c_str());
    if (!email.empty()) log.msg(LL_INFO, " <%s>", email.c_str());
    log.msg(LL_INFO, "\n");
  }
  if (!website.empty()) log.msg(LL_INFO, "Website:     %s\n", website.c_str());
  log.msg(LL_INFO, "\n");
  log.msg(LL_INFO, "System Information:\n");
  log.setPrefix("|");
  log.pushIndent(2);
  log.msg(LL_INFO, "Date: %s\n", platform::asctimeText(std::time(nullptr)).c_str());
  log.msg(LL_INFO, "CPU: %s (%d cores)\n", trimmed(cachedCpuName()).c_str(),
          SDL_GetNumLogicalCPUCores());
  log.msg(LL_INFO, "%s\n", instructionWords().c_str());
  log.msg(LL_INFO, "Memory: %d MB\n", SDL_GetSystemRAM());
  log.popIndent();
  log.clearPrefix();
  log.msg(LL_INFO, "\n");
}

}  // namespace Halvex
