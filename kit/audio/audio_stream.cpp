#include "audio/audio_stream.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <new>

#include "audio/ogg_decoder.h"
#include "core/memory.h"

namespace Halvex {

namespace {
// Source frames decoded at a time: at most one such chunk waits in the
// converter.
constexpr int kChunkFrames = 1024;
// How long the decoder thread sleeps when it has nothing to do and nobody
// wakes it.
constexpr Sint32 kIdleWaitMs = 20;
}  // namespace

class AudioStream::PIMPL : public CMemAllocator {
 public:
  ~PIMPL() {
    shutDown();
    if (wake) SDL_DestroySemaphore(wake);
    memFree(ring);
    memFree(chunk);
    delete decoder;
  }

  // Stops the decoder thread and lets go of SDL's converter; the stream
  // then reads as ended.
  void shutDown();

  // One step of the decoder: handles a seek, moves converted frames into the
  // ring, or decodes a chunk. False when there is nothing it can do now.
  // Decoder thread (or the starting thread before it runs).
  bool pump();
  // Moves up to `frames` converted frames into the ring; how many it moved.
  uint32_t fillRing(uint32_t frames);
  // Without a converter: decodes up to `room` frames straight into the ring.
  bool decodeIntoRing(uint32_t room);
  // The decoder gave `got` (0 or less): loops back, or the decoding ends.
  void endOfSound(long got);
  static int SDLCALL run(void* state);

  // Every stream alive, so the converters can go before SDL's audio does.
  PIMPL* previous = nullptr;
  PIMPL* next = nullptr;
  OggDecoder* decoder = nullptr;
  // Null when the sound already has the output's rate and channel count: the
  // decoder then writes straight into the ring.
  SDL_AudioStream* converter = nullptr;
  bool closed = false;  // released by releaseConverters
  SDL_Semaphore* wake = nullptr;
  SDL_Thread* thread = nullptr;
  float* ring = nullptr;   // kBufferFrames frames of `channels` floats
  float* chunk = nullptr;  // kChunkFrames source frames
  int channels = 0;
  int sourceChannels = 0;
  int64_t sourceFrames = -1;
  int loops = 0;
  bool started = false;
  // Decoder-thread state.
  bool decodeEnded = false;
  bool flushed = false;
  uint64_t handledSeek = 0;
  // Audio-thread state.
  std::atomic<uint64_t> seenSeek{0};  // written by the audio thread only
  // Shared: frames written into and read from the ring since the start.
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> consumed{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> quit{false};
  // A seek: the application raises `seekRequested`; the decoder moves, notes
  // in `flushTo` where the frames from the new place begin and raises
  // `seekDone` to match.
  std::atomic<uint64_t> seekTarget{0};
  std::atomic<uint64_t> seekRequested{0};
  std::atomic<uint64_t> seekDone{0};
  std::atomic<uint64_t> flushTo{0};
  std::atomic<uint64_t> underruns{0};
  std::atomic<uint64_t> underrunFrames{0};
};

namespace {
// The streams alive; touched by the application thread only.
AudioStream::PIMPL* gStreams = nullptr;
}  // namespace

void AudioStream::PIMPL::shutDown() {
  if (thread) {
    quit.store(true, std::memory_order_release);
    SDL_SignalSemaphore(wake);
    SDL_WaitThread(thread, nullptr);
    thread = nullptr;
  }
  if (converter) SDL_DestroyAudioStream(converter);
  converter = nullptr;
  closed = true;
  started = true;  // cannot start any more
  ended.store(true, std::memory_order_release);
}

void AudioStream::releaseConverters() {
  for (PIMPL* s = gStreams; s; s = s->next) s->shutDown();
}

uint32_t AudioStream::PIMPL::fillRing(uint32_t frames) {
  const uint64_t at = written.load(std::memory_order_relaxed);
  const auto slot = static_cast<uint32_t>(at % kBufferFrames);
  const uint32_t count = std::min(frames, kBufferFrames - slot);  // up to the ring's end
  const int frameBytes = static_cast<int>(sizeof(float)) * channels;
  const int got = SDL_GetAudioStreamData(
      converter, ring + static_cast<size_t>(slot) * static_cast<size_t>(channels),
      static_cast<int>(count) * frameBytes);
  if (got <= 0) return 0;
  const auto moved = static_cast<uint32_t>(got / frameBytes);
  written.store(at + moved, std::memory_order_release);
  return moved;
}

bool AudioStream::PIMPL::pump() {
  const uint64_t requested = seekRequested.load(std::memory_order_acquire);
  if (requested != handledSeek) {
    const uint64_t target = seekTarget.load(std::memory_order_relaxed);
    if (converter) SDL_ClearAudioStream(converter);
    // A seek that fails leaves the decoder where it was; it then plays on.
    decoder->seek(static_cast<int64_t>(target));
    decodeEnded = false;
    flushed = false;
    ended.store(false, std::memory_order_relaxed);
    handledSeek = requested;
    flushTo.store(written.load(std::memory_order_relaxed), std::memory_order_relaxed);
    seekDone.store(requested, std::memory_order_release);
    return true;
  }
  const uint64_t held =
      written.load(std::memory_order_relaxed) - consumed.load(std::memory_order_acquire);
  const auto room = static_cast<uint32_t>(kBufferFrames - std::min<uint64_t>(held, kBufferFrames));
  if (!converter) return decodeIntoRing(room);
  const int frameBytes = static_cast<int>(sizeof(float)) * channels;
  const int available = SDL_GetAudioStreamAvailable(converter);
  if (available >= frameBytes) {
    if (room == 0) return false;
    return fillRing(std::min(room, static_cast<uint32_t>(available / frameBytes))) > 0;
  }
  if (decodeEnded) {
    if (!flushed) {
      SDL_FlushAudioStream(converter);
      flushed = true;
      return true;
    }
    if (!ended.load(std::memory_order_relaxed)) ended.store(true, std::memory_order_release);
    return false;
  }
  String why;
  const long got = decoder->read(chunk, kChunkFrames, why);
  if (got > 0) {
    SDL_PutAudioStreamData(
        converter, chunk, static_cast<int>(got) * sourceChannels * static_cast<int>(sizeof(float)));
    return true;
  }
  endOfSound(got);
  return true;
}

void AudioStream::PIMPL::endOfSound(long got) {
  // The end (or damage the decoder cannot pass): loop, or finish.
  if (got == 0 && loops != 0 && decoder->seek(0)) {
    if (loops > 0) --loops;
    return;
  }
  decodeEnded = true;
}

bool AudioStream::PIMPL::decodeIntoRing(uint32_t room) {
  if (decodeEnded) {
    if (!ended.load(std::memory_order_relaxed)) ended.store(true, std::memory_order_release);
    return false;
  }
  if (room == 0) return false;
  const uint64_t at = written.load(std::memory_order_relaxed);
  const auto slot = static_cast<uint32_t>(at % kBufferFrames);
  const uint32_t count =
      std::min({room, kBufferFrames - slot, static_cast<uint32_t>(kChunkFrames)});
  String why;
  const long got = decoder->read(ring + static_cast<size_t>(slot) * static_cast<size_t>(channels),
                                 static_cast<int>(count), why);
  if (got > 0) {
    written.store(at + static_cast<uint64_t>(got), std::memory_order_release);
  } else {
    endOfSound(got);
  }
  return true;
}

int SDLCALL AudioStream::PIMPL::run(void* state) {
  auto* s = static_cast<PIMPL*>(state);
  while (!s->quit.load(std::memory_order_acquire)) {
    if (!s->pump()) SDL_WaitSemaphoreTimeout(s->wake, kIdleWaitMs);
  }
  return 0;
}

AudioStream* AudioStream::create(OggDecoder* decoder, int frequency, int channels) {
  auto* state = new (std::nothrow) PIMPL();
  if (!state) {
    delete decoder;
    SDL_OutOfMemory();
    return nullptr;
  }
  state->decoder = decoder;
  if (!decoder || channels < 1 || channels > Mixer::kMaxChannels || frequency < 1) {
    delete state;
    SDL_SetError("no decoder, or no output format for the stream");
    return nullptr;
  }
  state->channels = channels;
  state->sourceChannels = decoder->getChannels();
  state->sourceFrames = decoder->getFrames();
  const SDL_AudioSpec source{SDL_AUDIO_F32, decoder->getChannels(), decoder->getFrequency()};
  const SDL_AudioSpec target{SDL_AUDIO_F32, channels, frequency};
  const bool converts = source.channels != channels || source.freq != frequency;
  if (converts) state->converter = SDL_CreateAudioStream(&source, &target);
  state->wake = SDL_CreateSemaphore(0);
  state->ring = static_cast<float*>(
      memAlloc(sizeof(float) * kBufferFrames * static_cast<uint64_t>(channels), MC_AUDIO));
  state->chunk = static_cast<float*>(memAlloc(
      sizeof(float) * kChunkFrames * static_cast<uint64_t>(state->sourceChannels), MC_AUDIO));
  const bool ready = (state->converter || !converts) && state->wake;
  auto* stream =
      ready && state->ring && state->chunk ? new (std::nothrow) AudioStream(state) : nullptr;
  if (!stream) {
    if (ready) SDL_OutOfMemory();
    delete state;
    return nullptr;
  }
  state->next = gStreams;
  if (gStreams) gStreams->previous = state;
  gStreams = state;
  return stream;
}

AudioStream::~AudioStream() {
  if (pimpl->previous) pimpl->previous->next = pimpl->next;
  if (pimpl->next) pimpl->next->previous = pimpl->previous;
  if (gStreams == pimpl) gStreams = pimpl->next;
  delete pimpl;
}

bool AudioStream::start(int loops) {
  PIMPL* s = pimpl;
  if (s->started) {
    SDL_SetError(s->closed ? "audio output has closed" : "the stream has already started");
    return false;
  }
  s->started = true;
  s->loops = loops < 0 ? -1 : loops;
  while (s->pump()) {
  }
  s->thread = SDL_CreateThread(PIMPL::run, "halvex-audio-stream", s);
  return s->thread != nullptr;
}

bool AudioStream::seek(uint64_t frame) {
  PIMPL* s = pimpl;
  if (!s->started || (s->sourceFrames >= 0 && frame >= static_cast<uint64_t>(s->sourceFrames))) {
    return false;
  }
  s->seekTarget.store(frame, std::memory_order_relaxed);
  s->seekRequested.fetch_add(1, std::memory_order_release);
  SDL_SignalSemaphore(s->wake);
  return true;
}

uint64_t AudioStream::getReadyFrames() const {
  // Once a seek is done the frames before its mark no longer count.
  const uint64_t read = std::max(pimpl->consumed.load(std::memory_order_acquire),
                                 pimpl->seekDone.load(std::memory_order_acquire) !=
                                         pimpl->seenSeek.load(std::memory_order_relaxed)
                                     ? pimpl->flushTo.load(std::memory_order_relaxed)
                                     : 0);
  const uint64_t written = pimpl->written.load(std::memory_order_acquire);
  return written > read ? written - read : 0;
}

bool AudioStream::isSeeking() const {
  return pimpl->seekDone.load(std::memory_order_acquire) !=
         pimpl->seekRequested.load(std::memory_order_acquire);
}

uint64_t AudioStream::getUnderruns() const {
  return pimpl->underruns.load(std::memory_order_relaxed);
}
uint64_t AudioStream::getUnderrunFrames() const {
  return pimpl->underrunFrames.load(std::memory_order_relaxed);
}
bool AudioStream::isDecodeDone() const {
  return pimpl->ended.load(std::memory_order_acquire);
}

uint64_t AudioStream::bufferBytes(int channels) {
  // The ring, one chunk of source frames (at most 8 channels), and what SDL's
  // converter keeps: one chunk on the way in and its conversion out, at most
  // eight times as many frames for the largest rate ratio it meets.
  const uint64_t ring = sizeof(float) * kBufferFrames * static_cast<uint64_t>(channels);
  const uint64_t chunk = sizeof(float) * kChunkFrames * OggDecoder::kMaxChannels;
  return ring + chunk + chunk + 8 * sizeof(float) * kChunkFrames * static_cast<uint64_t>(channels);
}

uint32_t AudioStream::read(float* out, uint32_t frames) {
  PIMPL* s = pimpl;
  const size_t channels = static_cast<size_t>(s->channels);
  const uint64_t done = s->seekDone.load(std::memory_order_acquire);
  if (done != s->seekRequested.load(std::memory_order_acquire)) {
    std::fill_n(out, frames * channels, 0.0f);  // moving: silence, not an underrun
    return frames;
  }
  uint64_t at = s->consumed.load(std::memory_order_relaxed);
  if (done != s->seenSeek.load(std::memory_order_relaxed)) {
    s->seenSeek.store(done, std::memory_order_relaxed);
    at = std::max(at, s->flushTo.load(std::memory_order_relaxed));
  }
  const bool ended = s->ended.load(std::memory_order_acquire);
  const uint64_t ready = s->written.load(std::memory_order_acquire) - at;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(ready, frames));
  for (uint32_t copied = 0; copied < count;) {
    const auto slot = static_cast<uint32_t>((at + copied) % kBufferFrames);
    const uint32_t run = std::min(count - copied, kBufferFrames - slot);
    std::copy_n(s->ring + slot * channels, run * channels, out + copied * channels);
    copied += run;
  }
  s->consumed.store(at + count, std::memory_order_release);
  // The decoder is woken once half the ring is free, and refills it in one go.
  if (ready - count < kBufferFrames / 2) SDL_SignalSemaphore(s->wake);
  if (count == frames || (ended && ready == count)) return count;
  std::fill_n(out + count * channels, (frames - count) * channels, 0.0f);
  s->underruns.fetch_add(1, std::memory_order_relaxed);
  s->underrunFrames.fetch_add(frames - count, std::memory_order_relaxed);
  return frames;
}

}  // namespace Halvex
