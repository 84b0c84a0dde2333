#pragma once
// The kit's identity: version banner, notice line and home page.

namespace Halvex {

#if defined(_WIN64)
#define HALVEX_PLATFORM_WORD "Win64"
#elif defined(__linux__) && defined(__x86_64__)
#define HALVEX_PLATFORM_WORD "Linux64"
#elif defined(__linux__)
#define HALVEX_PLATFORM_WORD "Linux"
#else
#define HALVEX_PLATFORM_WORD "Unknown"
#endif

// The last word names the platform the kit was built for.
inline constexpr const char* kVersionBanner = "Halvex GDK v0.15.0 (build 2018) " HALVEX_PLATFORM_WORD;
inline constexpr const char* kNoticeLine = "A game development kit for C++ programs. Free to use and modify.";
inline constexpr const char* kHomePage = "https://halvex-gdk.example/";

}  // namespace Halvex
