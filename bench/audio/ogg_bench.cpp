// Ogg Vorbis through the kit against vorbisfile alone, and the memory of a
// long track streaming.
//  1. Decoding a 30-second stereo track whole: AudioData::decode against
//     ov_read_float into one interleaved float buffer allocated for it,
//     processor time of the thread (page faults included), best of
//     interleaved rounds. The vorbisfile side runs with its buffer from the C
//     heap and from the kit allocator, which maps blocks above 512 KiB fresh
//     from the system each time; the second ratio is the kit's own cost.
//  2. The same track streamed: an AudioStream read through as fast as its
//     decoder thread fills it, against the same direct decoding, processor
//     time of the whole process (the decoding runs on the stream's thread).
//  3. A 10-minute track streamed from its file and read through to the end,
//     as a playback would (faster than real time): the most memory held at
//     once beyond what was held before (kit allocator: audio and SDL; the C
//     heap, where vorbisfile allocates), against what decoding it whole takes.
// Run: bench_ogg [rounds, default 5] [long-track seconds, default 600]
#include <SDL3/SDL.h>
#include <malloc.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_data.h"
#include "audio/audio_stream.h"
#include "audio/ogg_decoder.h"
#include "core/main.h"
#include "core/memory.h"
#include "thread_clock.h"

namespace {

using namespace Halvex;

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A stereo 16-bit WAV of a few moving tones (music-like enough for the
// encoder to spend bits), encoded with oggenc at quality 3; its path.
std::string encodeTrack(const std::string& stem, int seconds) {
  constexpr int kRate = 44100;
  const std::string wav = "/tmp/" + stem + ".wav";
  const std::string ogg = "/tmp/" + stem + ".ogg";
  {
    std::ofstream out(wav, std::ios::binary);
    const uint32_t frames = static_cast<uint32_t>(kRate) * static_cast<uint32_t>(seconds);
    const uint32_t dataBytes = frames * 4;
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    std::vector<int16_t> block(2 * 4096);
    for (uint32_t f = 0; f < frames;) {
      const uint32_t n = std::min<uint32_t>(4096, frames - f);
      for (uint32_t i = 0; i < n; ++i, ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double note = 220.0 * std::pow(2.0, static_cast<int>(t * 2) % 12 / 12.0);
        block[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * note * t) +
                                            3000 * std::sin(2 * M_PI * note * 3.01 * t));
        block[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * note * 1.5 * t) +
                                                2000 * std::sin(2 * M_PI * 97.0 * t));
      }
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n * 4));
    }
  }
  const std::string command = "oggenc -Q -q 3 -o " + ogg + " " + wav;
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(wav.c_str());
  return ok ? ogg : std::string();
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// vorbisfile alone: the whole track into one interleaved float buffer.
struct Memory {
  const uint8_t* data;
  size_t size;
  size_t at;
};
size_t memoryRead(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  const size_t n = std::min(size * count, m->size - m->at);
  std::memcpy(out, m->data + m->at, n);
  m->at += n;
  return n / size;
}
int memorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(m->at)
                                            : static_cast<int64_t>(m->size);
  const int64_t to = base + offset;
  if (to < 0 || to > static_cast<int64_t>(m->size)) return -1;
  m->at = static_cast<size_t>(to);
  return 0;
}
long memoryTell(void* source) {
  return static_cast<long>(static_cast<Memory*>(source)->at);
}

// The buffer is allocated for each decoding, as a loader must, by `allocate`.
uint64_t decodeDirect(const std::vector<uint8_t>& bytes, void* (*allocate)(size_t),
                      void (*release)(void*)) {
  Memory memory{bytes.data(), bytes.size(), 0};
  OggVorbis_File file;
  const ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
  if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return 0;
  const int channels = ov_info(&file, -1)->channels;
  const auto total = static_cast<uint64_t>(ov_pcm_total(&file, -1));
  auto* out =
      static_cast<float*>(allocate(total * static_cast<uint64_t>(channels) * sizeof(float)));
  uint64_t frames = 0;
  for (;;) {
    float** pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&file, &pcm, 4096, &link);
    if (got <= 0) break;
    if (frames + static_cast<uint64_t>(got) > total) break;
    for (long f = 0; f < got; ++f) {
      for (int c = 0; c < channels; ++c) out[(frames + f) * channels + c] = pcm[c][f];
    }
    frames += static_cast<uint64_t>(got);
  }
  ov_clear(&file);
  release(out);
  return frames;
}

void* systemAllocate(size_t size) {
  return std::malloc(size);
}
void systemRelease(void* p) {
  std::free(p);
}
void* kitAllocate(size_t size) {
  return memAlloc(size, MC_AUDIO);
}
void kitRelease(void* p) {
  memFree(p);
}

// Reads a stream through to its end, waiting (asleep) whenever its decoder is
// behind, so only real work is counted. The frames read.
uint64_t drain(AudioStream& stream, int channels, void (*sample)() = nullptr) {
  std::vector<float> block(1024 * static_cast<size_t>(channels));
  uint64_t frames = 0;
  for (;;) {
    while (stream.getReadyFrames() < 1024 && !stream.isDecodeDone()) SDL_Delay(1);
    const uint32_t got = stream.read(block.data(), 1024);
    frames += got;
    if (sample) sample();
    if (got < 1024) return frames;
  }
}

int64_t gBaseline = 0;
int64_t gPeak = 0;
int64_t heldNow() {
  return static_cast<int64_t>(mallinfo2().uordblks) + memGetCategoryStats(MC_AUDIO).netBytes +
         memGetCategoryStats(MC_SDL).netBytes;
}
void samplePeak() {
  gPeak = std::max(gPeak, heldNow());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int longSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
  Main* kit = Main::Instance();
  (void)kit;
  const std::string track = encodeTrack("halvex_bench_ogg", 30);
  if (track.empty()) {
    std::fprintf(stderr, "oggenc (vorbis-tools) is needed to make the tracks\n");
    return 1;
  }
  const std::vector<uint8_t> bytes = readBytes(track);
  std::remove(track.c_str());

  double bestKit = 1e9, bestDirect = 1e9, bestStream = 1e9, bestDirectProcess = 1e9;
  double bestDirectKitMemory = 1e9;
  uint64_t frames = 0;
  for (int round = 0; round < rounds; ++round) {
    double start = threadSeconds();
    AudioData* data = AudioData::decode(bytes.data(), bytes.size(), 44100, 2, uint64_t{1} << 30);
    bestKit = std::min(bestKit, threadSeconds() - start);
    if (!data) {
      std::fprintf(stderr, "the kit refused the track: %s\n", SDL_GetError());
      return 1;
    }
    frames = data->getFrames();
    delete data;

    start = threadSeconds();
    double processStart = processSeconds();
    decodeDirect(bytes, systemAllocate, systemRelease);
    bestDirect = std::min(bestDirect, threadSeconds() - start);
    bestDirectProcess = std::min(bestDirectProcess, processSeconds() - processStart);
    start = threadSeconds();
    decodeDirect(bytes, kitAllocate, kitRelease);
    bestDirectKitMemory = std::min(bestDirectKitMemory, threadSeconds() - start);

    String why;
    std::unique_ptr<AudioStream> stream(
        AudioStream::create(OggDecoder::openMemory(bytes.data(), bytes.size(), why), 44100, 2));
    processStart = processSeconds();
    if (!stream || !stream->start(0) || drain(*stream, 2) != frames) {
      std::fprintf(stderr, "the stream did not give the whole track\n");
      return 1;
    }
    bestStream = std::min(bestStream, processSeconds() - processStart);
  }
  std::printf("Ogg 30 s stereo, %zu bytes, %llu frames\n", bytes.size(),
              static_cast<unsigned long long>(frames));
  std::printf("  decoded whole: kit %.1f ms, vorbisfile alone %.1f ms, kit / vorbisfile %.3f\n",
              bestKit * 1e3, bestDirect * 1e3, bestKit / bestDirect);
  std::printf(
      "                 vorbisfile alone into kit-allocator memory %.1f ms, kit / that %.3f\n",
      bestDirectKitMemory * 1e3, bestKit / bestDirectKitMemory);
  std::printf(
      "  streamed:      kit %.1f ms (process), vorbisfile alone %.1f ms, kit / vorbisfile %.3f\n",
      bestStream * 1e3, bestDirectProcess * 1e3, bestStream / bestDirectProcess);

  const std::string longTrack = encodeTrack("halvex_bench_ogg_long", longSeconds);
  if (longTrack.empty()) return 1;
  {
    std::unique_ptr<OggSource> source(OggSource::fromFile(longTrack.c_str()));
    memSetTrackingLevel(4);
    gBaseline = heldNow();
    gPeak = gBaseline;
    String why;
    std::unique_ptr<AudioStream> stream(AudioStream::create(source->open(why), 48000, 2));
    samplePeak();
    const uint64_t played = stream && stream->start(0) ? drain(*stream, 2, samplePeak) : 0;
    const uint64_t underruns = stream ? stream->getUnderruns() : 0;
    stream.reset();
    std::printf(
        "Ogg %d s stereo streamed from its file at 48 kHz: %llu frames, peak held %.1f KiB "
        "(stream buffers %.1f KiB of it by design), %llu underruns; decoded whole it "
        "would take %.1f MiB\n",
        longSeconds, static_cast<unsigned long long>(played),
        static_cast<double>(gPeak - gBaseline) / 1024.0,
        static_cast<double>(AudioStream::bufferBytes(2)) / 1024.0,
        static_cast<unsigned long long>(underruns),
        static_cast<double>(played) * 2 * sizeof(float) / (1024.0 * 1024.0));
  }
  std::remove(longTrack.c_str());
  Main::Terminate();
  return 0;
}
