#pragma once
// Test helper: Ogg Vorbis files made at test time with the command-line
// encoder from generated WAVs, and their reference decoding by the
// command-line decoder (both from vorbis-tools).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wav_fixture.h"
#include "support/log_capture.h"

namespace Halvex::testing {

inline bool haveVorbisTools() {
  return std::system("command -v oggenc >/dev/null 2>&1 && command -v oggdec >/dev/null 2>&1") == 0;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Encodes `frames` frames of a tone (see makeWav) into an Ogg Vorbis file at
// `quality` (-1 to 10) and returns its path, or "" when the encoder failed.
inline std::string makeOggFile(const std::string& stem, int frequency, int channels, int frames,
                               double toneHz = 440.0, double level = 0.5, int quality = 3) {
  const std::string base = scratchPath(stem);
  writeBytes(base + ".wav", makeWav(frequency, channels, 16, frames, toneHz, level));
  const std::string command =
      "oggenc -Q -q " + std::to_string(quality) + " -o '" + base + ".ogg' '" + base + ".wav'";
  const bool encoded = std::system(command.c_str()) == 0;
  std::filesystem::remove(base + ".wav");
  return encoded ? base + ".ogg" : std::string();
}

// The 16-bit samples the reference decoder writes for the file (interleaved).
inline std::vector<int16_t> oggdecSamples(const std::string& ogg) {
  const std::string wav = ogg + ".ref.wav";
  const std::string command = "oggdec -Q -o '" + wav + "' '" + ogg + "'";
  std::vector<int16_t> samples;
  if (std::system(command.c_str()) != 0) return samples;
  const std::vector<uint8_t> bytes = readBytes(wav);
  std::filesystem::remove(wav);
  // Walk the chunks to "data".
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      const size_t held = std::min<size_t>(length, bytes.size() - at - 8);
      samples.resize(held / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      break;
    }
    at += 8 + length + (length & 1);
  }
  return samples;
}

// A float sample as a 16-bit output writes it: scaled by 32768, rounded to
// nearest (ties to even) and clipped.
inline int16_t toS16(float v) {
  const double scaled = std::nearbyint(static_cast<double>(v) * 32768.0);
  return static_cast<int16_t>(scaled > 32767.0 ? 32767.0 : scaled < -32768.0 ? -32768.0 : scaled);
}

}  // namespace Halvex::testing
