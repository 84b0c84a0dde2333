#pragma once
// Test helper: PCM WAV files built in memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace Halvex::testing {

// The value of frame `frame`, channel `channel` of the generated sound, in
// [-1, 1]: a sine tone, or a constant level when `toneHz` is 0.
inline double wavSample(int frame, int channel, int frequency, double toneHz, double level) {
  if (toneHz == 0.0) return level;
  const double phase = 2.0 * std::numbers::pi * toneHz * frame / frequency + channel;
  return level * std::sin(phase);
}

// A WAV file: `frames` frames of `channels` channels of 8-bit unsigned or
// 16-bit signed samples at `frequency` Hz.
inline std::vector<uint8_t> makeWav(int frequency, int channels, int bits, int frames,
                                    double toneHz = 440.0, double level = 0.5) {
  const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
  const uint32_t dataSize = blockAlign * static_cast<uint32_t>(frames);
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  auto u32 = [&put](uint32_t v) { put(&v, 4); };
  auto u16 = [&put](uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  u32(36 + dataSize);
  put("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(frequency));
  u32(static_cast<uint32_t>(frequency) * blockAlign);
  u16(static_cast<uint16_t>(blockAlign));
  u16(static_cast<uint16_t>(bits));
  put("data", 4);
  u32(dataSize);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const double v = wavSample(f, c, frequency, toneHz, level);
      if (bits == 8) {
        out.push_back(static_cast<uint8_t>(std::lround(v * 127.0 + 128.0)));
      } else {
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
      }
    }
  }
  return out;
}

}  // namespace Halvex::testing
