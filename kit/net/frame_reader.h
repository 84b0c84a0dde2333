#pragma once
// FrameReader: turns the byte stream of one connection back into whole DataNet
// frames, however the bytes were split by the network. Frames are decoded (XOR
// undone) but not yet checked. A frame's buffer grows with the bytes that actually
// arrived, so a peer that announces a large DataNet and stalls holds little memory.
#include <cstdint>

#include "core/cmem_allocator.h"

namespace Halvex {

class Tool;

// A received frame: `block` holds the 16 decoded header bytes followed by `size`
// payload bytes; it comes from the kit allocator and belongs to whoever takes it.
struct ReceivedFrame {
  uint8_t* block = nullptr;
  uint32_t size = 0;
};

class FrameReader : public CMemAllocator {
 public:
  enum Status {
    FR_MORE,       // the frame is not complete yet
    FR_FRAME,      // a frame is complete: take() it before feeding more bytes
    FR_OVERSIZE,   // the header announced more than the size limit: the stream is lost
    FR_NO_MEMORY,  // the frame's buffer could not be had
  };

  explicit FrameReader(Tool* tool);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Largest payload accepted from now on (at most the DataNet limit); a peer that
  // has not logged in yet only gets room for a login.
  void setSizeLimit(uint32_t limit);
  uint32_t sizeLimit() const { return limit_; }

  // While a payload is being read: where its next bytes can be received directly,
  // and how many fit (*room). Null while a header is being read (then use feed),
  // or when the buffer cannot grow.
  uint8_t* payloadSpace(uint64_t* room);
  // Accounts for `count` bytes received into payloadSpace().
  Status commitPayload(uint64_t count);

  // Takes bytes from `data` until a frame completes, the stream fails or the bytes
  // run out; *used tells how many were taken.
  Status feed(const uint8_t* data, uint64_t count, uint64_t* used);

  // Hands over the completed frame and starts on the next one.
  ReceivedFrame take();

  // Whether the header is complete and payload bytes are awaited.
  bool readingPayload() const { return inPayload_ && !complete_; }
  // Whether part of a frame has arrived, and how much of it (for messages).
  bool midFrame() const { return headerFill_ > 0; }
  uint64_t bytesSeen() const { return headerFill_ + payloadFill_; }
  uint64_t bytesExpected() const { return kHeader + (inPayload_ ? size_ : 0); }
  // The last header read, decoded (also when its Size was too large).
  const uint8_t* header() const { return header_; }
  uint32_t announcedSize() const { return size_; }

 private:
  static constexpr uint32_t kHeader = 16;

  Status headerComplete();
  Status payloadComplete();
  bool ensureRoom();

  Tool* tool_;
  uint8_t header_[kHeader] = {};
  uint32_t headerFill_ = 0;
  bool inPayload_ = false;
  bool complete_ = false;
  uint32_t size_ = 0;
  uint32_t payloadFill_ = 0;
  uint8_t* block_ = nullptr;
  uint64_t capacity_ = 0;
  uint32_t limit_;
};

}  // namespace Halvex
