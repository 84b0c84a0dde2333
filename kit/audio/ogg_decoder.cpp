/*
 * Decodes Ogg Vorbis through vorbisfile, reading either from a caller's span of bytes or from an
 * open file descriptor through the same three callbacks, which move one shared Input cursor.
 * openMemory and openFile each check the stream's first page, fill a PIMPL's Input, and hand it to
 * open, which reads the headers and takes the PIMPL over. Once open, read turns vorbisfile's
 * per-channel arrays into interleaved frames, and seek moves by frame. OggSource keeps either a
 * copied byte block or a path and opens a fresh decoder on it each time.
 */
#include "audio/ogg_decoder.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/memory.h"
#include "platform/file_io.h"

namespace Halvex {

namespace {

// Where vorbisfile reads from: a span of memory or an open file.
struct Input {
  // Memory input: the span and the cursor `at`, which also tracks the file position when `fd` is
  // set.
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  int64_t at = 0;
  // A descriptor of 0 or more selects the file path in every callback.
  int fd = -1;
  int64_t fileSize = 0;
};

size_t inputRead(void* out, size_t size, size_t count, void* source) {
  auto* in = static_cast<Input*>(source);
  // Widened to 64 bits so that size times count cannot overflow.
  const uint64_t wanted = static_cast<uint64_t>(size) * count;
  if (wanted == 0) return 0;
  uint64_t got = 0;
  if (in->fd >= 0) {
    got = platform::readFile(in->fd, out, wanted);
  } else {
    // Seeks never set `at` past `size`, so `left` cannot wrap.
    const uint64_t left = in->size - static_cast<size_t>(in->at);
    got = wanted < left ? wanted : left;
    std::memcpy(out, in->bytes + in->at, static_cast<size_t>(got));
  }
  in->at += static_cast<int64_t>(got);
  // The answer is in whole items of `size` bytes, as fread gives it; a partial item at the end is
  // not counted.
  return static_cast<size_t>(got / size);
}

int inputSeek(void* source, ogg_int64_t offset, int whence) {
  auto* in = static_cast<Input*>(source);
  const int64_t length = in->fd >= 0 ? in->fileSize : static_cast<int64_t>(in->size);
  int64_t target = offset;
  if (whence == SEEK_CUR) target += in->at;
  if (whence == SEEK_END) target += length;
  // Targets outside [0, length] fail. Seeking exactly to the end is allowed, so a later read there
  // returns 0.
  if (target < 0 || target > length) return -1;
  if (in->fd >= 0 && platform::seekFile(in->fd, target) != target) return -1;
  in->at = target;
  return 0;
}

long inputTell(void* source) {
  return static_cast<long>(static_cast<Input*>(source)->at);
}

const char* openErrorText(int code) {
  switch (code) {
    case OV_ENOTVORBIS:
      return "it is not an Ogg Vorbis stream";
    case OV_EBADHEADER:
      return "its Vorbis headers are damaged";
    case OV_EVERSION:
      return "its Vorbis version is not supported";
    case OV_EREAD:
      return "it could not be read";
    default:
      return "its Vorbis headers could not be read";
  }
}

}  // namespace

// Owns the decoder state and the input. vorbisfile is given no close callback, so the descriptor
// is closed only here, after ov_clear.
class OggDecoder::PIMPL : public CMemAllocator {
 public:
  ~PIMPL() {
    if (opened) ov_clear(&file);
    if (input.fd >= 0) platform::closeFile(input.fd);
  }

  Input input;
  OggVorbis_File file{};
  bool opened = false;
  int channels = 0;
  int frequency = 0;
  // -1 until the headers show a length that can be read.
  int64_t frames = -1;
  int bitrate = 0;
};

bool isOggVorbis(const void* bytes, size_t size) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  // The first page's header is 27 bytes plus one lacing value per segment;
  // the identification packet follows: type 1, then "vorbis".
  if (size < 28 || std::memcmp(b, "OggS", 4) != 0) return false;
  // For example, a first page with one segment has b[26] = 1, so the packet starts at byte 28 and
  // at least 35 bytes are needed.
  const size_t packet = 27 + b[26];
  return size >= packet + 7 && b[packet] == 1 && std::memcmp(b + packet + 1, "vorbis", 6) == 0;
}

namespace {
OggDecoder::PIMPL* openInput(OggDecoder::PIMPL* state, String& why) {
  static const ov_callbacks kCallbacks = {inputRead, inputSeek, nullptr, inputTell};
  // When this fails, `opened` stays false, so the PIMPL's destructor does not call ov_clear on a
  // file that never opened.
  const int code = ov_open_callbacks(&state->input, &state->file, nullptr, 0, kCallbacks);
  if (code != 0) {
    why = openErrorText(code);
    delete state;
    return nullptr;
  }
  state->opened = true;
  const vorbis_info* info = ov_info(&state->file, -1);
  if (!info || info->channels < 1 || info->channels > OggDecoder::kMaxChannels || info->rate < 1) {
    why = info ? "it has more channels than the mixer plays" : "its Vorbis headers are damaged";
    delete state;
    return nullptr;
  }
  state->channels = info->channels;
  state->frequency = static_cast<int>(info->rate);
  state->frames =
      ov_seekable(&state->file) ? static_cast<int64_t>(ov_pcm_total(&state->file, -1)) : -1;
  // ov_pcm_total returns a negative error code for some inputs; all of them become -1.
  if (state->frames < 0) state->frames = -1;
  long bitrate = ov_bitrate(&state->file, -1);
  if (bitrate <= 0) bitrate = info->bitrate_nominal;
  // Bits per second become kbit/s. For example, 128000 gives 128. Values of 0 or below, from both
  // sources, give 0.
  state->bitrate = bitrate > 0 ? static_cast<int>(bitrate / 1000) : 0;
  return state;
}
}  // namespace

// Owns `state` in every outcome: it is freed on each failure, either inside openInput or here.
OggDecoder* OggDecoder::open(PIMPL* state, String& why) {
  state = openInput(state, why);
  if (!state) return nullptr;
  auto* decoder = new (std::nothrow) OggDecoder(state);
  if (!decoder) {
    why = "out of memory";
    delete state;
  }
  return decoder;
}

OggDecoder* OggDecoder::openMemory(const void* bytes, size_t size, String& why) {
  if (!bytes || !isOggVorbis(bytes, size)) {
    why = "it is not an Ogg Vorbis stream";
    return nullptr;
  }
  auto* state = new (std::nothrow) PIMPL();
  if (!state) {
    why = "out of memory";
    return nullptr;
  }
  state->input.bytes = static_cast<const uint8_t*>(bytes);
  state->input.size = size;
  return open(state, why);
}

OggDecoder* OggDecoder::openFile(const String& path, String& why) {
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::openFile(std::string(path.c_str()), false, &error);
  if (fd < 0) {
    why = platform::openErrorText(error);
    return nullptr;
  }
  auto* state = new (std::nothrow) PIMPL();
  if (!state) {
    platform::closeFile(fd);
    why = "out of memory";
    return nullptr;
  }
  state->input.fd = fd;
  state->input.fileSize = platform::fileSize(fd);
  uint8_t head[64] = {};
  const uint64_t got = platform::readFile(fd, head, sizeof(head));
  // The 64-byte probe bypasses inputRead, so `at` stays 0. Seeking the descriptor back to 0 keeps
  // it in step with `at` before vorbisfile reads.
  if (state->input.fileSize < 0 || !isOggVorbis(head, got) || platform::seekFile(fd, 0) != 0) {
    why = state->input.fileSize < 0 ? "its size cannot be read" : "it is not an Ogg Vorbis stream";
    delete state;
    return nullptr;
  }
  return open(state, why);
}

OggDecoder::~OggDecoder() {
  delete pimpl;
}

int OggDecoder::getChannels() const {
  return pimpl->channels;
}
int OggDecoder::getFrequency() const {
  return pimpl->frequency;
}
int64_t OggDecoder::getFrames() const {
  return pimpl->frames;
}
int OggDecoder::getBitrate() const {
  return pimpl->bitrate;
}

long OggDecoder::read(float* out, int frames, String& why) {
  // Gaps are passed over, but a stream made only of gaps ends.
  for (int gaps = 0; gaps < 64; ++gaps) {
    float** pcm = nullptr;
    int link = 0;
    // vorbisfile returns planar arrays, one per channel, valid until its next call. `frames` caps
    // the count per channel.
    const long got = ov_read_float(&pimpl->file, &pcm, frames, &link);
    if (got == OV_HOLE) continue;
    if (got < 0) {
      why = got == OV_EBADLINK ? "a link of the stream is damaged" : "the stream is damaged";
      return -1;
    }
    if (got == 0) return 0;
    const vorbis_info* info = ov_info(&pimpl->file, link);
    // Another link of a chained stream may use a different rate or channel count. The read then
    // reports the end, because the layout of `out` would no longer fit.
    if (!info || info->channels != pimpl->channels || info->rate != pimpl->frequency) return 0;
    const int channels = pimpl->channels;
    for (long f = 0; f < got; ++f) {
      for (int c = 0; c < channels; ++c) out[f * channels + c] = pcm[c][f];
    }
    return got;
  }
  why = "the stream holds only gaps";
  return -1;
}

bool OggDecoder::seek(int64_t frame) {
  return ov_pcm_seek(&pimpl->file, static_cast<ogg_int64_t>(frame)) == 0;
}

OggSource* OggSource::fromBytes(const void* bytes, size_t size) {
  auto* source = new (std::nothrow) OggSource();
  if (!source) return nullptr;
  // Taking at least one byte keeps bytes_ non-null for an empty input, so open still uses the
  // memory path. That path then rejects the empty input.
  source->bytes_ = static_cast<uint8_t*>(memAlloc(size ? size : 1, MC_AUDIO));
  if (!source->bytes_) {
    delete source;
    return nullptr;
  }
  std::memcpy(source->bytes_, bytes, size);
  source->size_ = size;
  return source;
}

OggSource* OggSource::fromFile(const String& path) {
  auto* source = new (std::nothrow) OggSource();
  if (source) source->path_ = path;
  return source;
}

OggSource::~OggSource() {
  memFree(bytes_);
}

OggDecoder* OggSource::open(String& why) const {
  // Each call yields an independent decoder with its own cursor over the shared bytes or the same
  // path.
  return bytes_ ? OggDecoder::openMemory(bytes_, size_, why) : OggDecoder::openFile(path_, why);
}

}  // namespace Halvex
