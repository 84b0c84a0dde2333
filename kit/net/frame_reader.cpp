/*
 * Rebuilds DataNet frames from a byte stream in two phases: the 16 header bytes collect in
 * header_, then the payload goes into a kit-allocated block that starts with a copy of the decoded
 * header. Bytes arrive either through feed, which copies them, or by being written straight into
 * payloadSpace and reported with commitPayload. When the last payload byte arrives the payload is
 * XOR-decoded, and the frame waits until take hands its block to the caller and resets the reader
 * for the next frame.
 */
#include "net/frame_reader.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "net/datanet.h"
#include "tool/tool.h"

namespace Halvex {

namespace {
// First allocation for a payload; larger payloads grow by doubling as they arrive.
constexpr uint64_t kFirstChunk = 64 * 1024;
}  // namespace

FrameReader::FrameReader(Tool* tool) : tool_(tool), limit_(kDataNetMaxPayload) {}

FrameReader::~FrameReader() { memFree(block_); }

void FrameReader::setSizeLimit(uint32_t limit) { limit_ = std::min(limit, kDataNetMaxPayload); }

FrameReader::Status FrameReader::headerComplete() {
  // Decoded in place, so header() gives plain values even when the frame is refused as oversize.
  tool_->xorBuffer(header_, kHeader, kDataNetXorKey);
  size_ = getLE32(header_ + 8);
  if (size_ > limit_) return FR_OVERSIZE;
  // A 200000-byte payload starts at 65552 bytes of capacity, grows to 131104, then to 200016,
  // header included.
  capacity_ = kHeader + std::min<uint64_t>(size_, kFirstChunk);
  block_ = static_cast<uint8_t*>(memAlloc(capacity_, MC_NET));
  if (!block_) return FR_NO_MEMORY;
  std::memcpy(block_, header_, kHeader);
  payloadFill_ = 0;
  inPayload_ = true;
  // An empty payload completes the frame here, with a block that holds only the header.
  return size_ == 0 ? payloadComplete() : FR_MORE;
}

FrameReader::Status FrameReader::payloadComplete() {
  if (size_ > 0) tool_->xorBuffer(block_ + kHeader, size_, kDataNetXorKey);
  complete_ = true;
  return FR_FRAME;
}

bool FrameReader::ensureRoom() {
  // Room is added only once the block is full, and doubling is capped at header plus Size.
  if (kHeader + payloadFill_ < capacity_) return true;
  const uint64_t wanted = std::min<uint64_t>(kHeader + size_, capacity_ * 2);
  void* grown = memRealloc(block_, wanted, MC_NET);
  if (!grown) return false;
  block_ = static_cast<uint8_t*>(grown);
  capacity_ = wanted;
  return true;
}

uint8_t* FrameReader::payloadSpace(uint64_t* room) {
  *room = 0;
  if (!inPayload_ || complete_ || !ensureRoom()) return nullptr;
  *room = capacity_ - kHeader - payloadFill_;
  return block_ + kHeader + payloadFill_;
}

FrameReader::Status FrameReader::commitPayload(uint64_t count) {
  payloadFill_ += static_cast<uint32_t>(count);
  return payloadFill_ == size_ ? payloadComplete() : FR_MORE;
}

FrameReader::Status FrameReader::feed(const uint8_t* data, uint64_t count, uint64_t* used) {
  *used = 0;
  // A completed frame that was not taken consumes nothing: *used stays 0.
  if (complete_) return FR_FRAME;
  while (*used < count) {
    if (!inPayload_) {
      const uint64_t n = std::min<uint64_t>(kHeader - headerFill_, count - *used);
      std::memcpy(header_ + headerFill_, data + *used, n);
      headerFill_ += static_cast<uint32_t>(n);
      *used += n;
      if (headerFill_ < kHeader) return FR_MORE;
      const Status status = headerComplete();
      if (status != FR_MORE) return status;
      continue;
    }
    uint64_t room = 0;
    uint8_t* space = payloadSpace(&room);
    if (!space) return FR_NO_MEMORY;
    // Capped at the bytes this frame still needs, so bytes of the following frame stay in `data`
    // for the next call.
    const uint64_t n = std::min<uint64_t>({room, count - *used, size_ - payloadFill_});
    std::memcpy(space, data + *used, n);
    *used += n;
    const Status status = commitPayload(n);
    if (status != FR_MORE) return status;
  }
  return FR_MORE;
}

ReceivedFrame FrameReader::take() {
  ReceivedFrame frame;
  // Without a complete frame the returned frame is empty and the reader is unchanged.
  if (!complete_) return frame;
  frame.block = block_;
  frame.size = size_;
  // The block now belongs to the caller; the reader forgets it so its destructor does not free it.
  block_ = nullptr;
  capacity_ = 0;
  headerFill_ = 0;
  payloadFill_ = 0;
  inPayload_ = false;
  complete_ = false;
  return frame;
}

}  // namespace Halvex
