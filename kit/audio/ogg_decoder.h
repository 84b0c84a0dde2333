#pragma once
// OggDecoder: one reader of an Ogg Vorbis stream through vorbisfile, from
// bytes in memory or from a file read as it goes, giving interleaved float
// frames at the stream's own rate and channel count. OggSource: where a
// streamed track's compressed bytes live, shared by the tracks that hold it;
// each playback opens its own decoder on it.
//
// Threads: a decoder belongs to one thread at a time (the one that opened it,
// or the stream thread it is handed to). An OggSource is read-only once made
// and may be opened from any thread.
#include <cstddef>
#include <cstdint>

#include "core/cmem_allocator.h"
#include "core/stl_allocator.h"

namespace Halvex {

// True when the bytes start an Ogg stream whose first packet is a Vorbis
// identification header.
bool isOggVorbis(const void* bytes, size_t size);

class OggDecoder final : public CMemAllocator {
 public:
  // Most channels a stream may have (Vorbis allows 255; the kit mixes 8).
  static constexpr int kMaxChannels = 8;

  // Opens the Vorbis stream in `bytes`, which must outlive the decoder. Null,
  // with `why` set, when the bytes are no Vorbis stream, its headers are
  // damaged or it has more than kMaxChannels channels.
  static OggDecoder* openMemory(const void* bytes, size_t size, String& why);
  // The same with the file at `path`, read as the decoder needs it.
  static OggDecoder* openFile(const String& path, String& why);
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  int getChannels() const;
  int getFrequency() const;
  // Length in frames as the stream's last page tells, or -1 when the input
  // cannot seek.
  int64_t getFrames() const;
  // Average kbit/s of the whole stream (or its nominal rate).
  int getBitrate() const;

  // Decodes up to `frames` frames into `out` (interleaved floats). The count
  // given, 0 at the end, or -1 on damage the decoder cannot step over (with
  // `why` set). A gap in the data is passed over; a chained stream that
  // changes its rate or channel count ends there.
  long read(float* out, int frames, String& why);
  // Continues from frame `frame` (0: the start). False when it cannot seek.
  bool seek(int64_t frame);

  class PIMPL;

 private:
  explicit OggDecoder(PIMPL* state) : pimpl(state) {}
  // Reads the headers of the input `state` holds; takes `state` over.
  static OggDecoder* open(PIMPL* state, String& why);
  PIMPL* pimpl;
};

// The bytes of a streamed Ogg Vorbis track: a kit-owned copy of bytes held in
// memory, or the path of a file read as it plays.
class OggSource final : public CMemAllocator {
 public:
  // A copy of `size` bytes; null without memory.
  static OggSource* fromBytes(const void* bytes, size_t size);
  static OggSource* fromFile(const String& path);
  ~OggSource();
  OggSource(const OggSource&) = delete;
  OggSource& operator=(const OggSource&) = delete;

  // A new decoder at the start of the stream, or null with `why` set.
  OggDecoder* open(String& why) const;
  // Bytes held in memory (0 for a file).
  size_t getHeldBytes() const { return size_; }

 private:
  OggSource() = default;
  String path_;
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

}  // namespace Halvex
